@ Main.
@c
a;
@i inc.q
b;
@<Changed@>
@ @<Changed@>=
old;
c;
