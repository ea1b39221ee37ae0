@ Chains.
@c
@<Init@>@;
@<Main part@>@;
@ First piece.
@<Init@>=
one;
@ Abbreviated.
@<Main...@>=
main_part;
@<Init@>;
@ Second piece.
@<Init@>+=
two;
@ Mention of @<Init@> in commentary only.
@<Init@>==
three;
