@ S.
@d N 1
@c
x=N;
@<A@>
@ @<A@>=
y;
