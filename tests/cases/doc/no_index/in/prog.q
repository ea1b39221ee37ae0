@* Without an index. |@<Part@>| is cited.
@c
int count;
@<Part@>@;
@ @<Part@>=
count++;
