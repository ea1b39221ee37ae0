\def\title{Links (and {\it outline}) of \\{prog}}

@** Part one. The program has a main loop and helpers.
@c
@<Helpers@>@;
int main(void) { @<Main loop@>@; @<Second use@>; return 0; }

@* Tools (with |helper|) \TeX\ caf\'e. A helper, which section 6 will also
use; the main loop is |@<Main loop@>|.
@<Helpers@>=
static int helper(int x) { return x + 1; }

@*1 Small tools.
@<Helpers@>=
static int twice(int x) { return 2 * x; }

@*2 Tiny tools — über ⟨x⟩.
@<Main loop@>=
for (int i = 0; i < 3; i++) helper(i);

@ An ordinary section that uses the helpers again, and names one never
defined.
@<Second use@>=
twice(helper(1)); @<Never defined@>;

@** Part two.
@<Main loop@>=
twice(0); @<Second use@>;

@*1 Deeper, after a part.
@^index entry, with a comma@>
@c
int last(void) { @<Second use@>; return helper(2); }

@ A third definition of the helpers.
@<Helpers@>=
static int third(void) { return 3; }

@* Index.
