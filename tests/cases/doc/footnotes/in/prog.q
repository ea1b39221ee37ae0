@ Main, citing |@<Init the tables@>|.
@c
main() { @<Init...@>@; @<Use@>@; }
@ @<Init the tables@>=
i = 0;
@ One use of |@<Init...@>| in commentary.
@<Use@>+=
@<Init the tables@>@;
@ @<Init the tables@>+=
j = 0;
@ @<Use@>=
@<Init   the...@>@;
@ @<Init...@>=
k = 0;
@ @<Use@>=
u = 1;
@ @<Unused@>=
z
@ @(out.c@>=
o
@ @<Never written@>@;
