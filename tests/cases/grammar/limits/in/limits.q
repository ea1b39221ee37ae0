@ Code that the grammar cannot reduce to one scrap, reported at trace level 1.
A base class with an access specifier.
@c @1
class d : public b { int n; };

@ A function-try-block.
@c
d::d() try : n(0) {} catch (...) {}

@ A section name used as a statement without a semicolon.
@c
if (x) @<Act@>

@ A named section's definition stays apart from its code.
@<Act@>=
act();
