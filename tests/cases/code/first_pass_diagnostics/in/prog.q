@ @d 5 x
@d ok 1
@c
a; @d b; @f c; @c d;
@<Named@>=
e;
f = "x@y";
@ @<Named@>=
g;
