@ @(/dev/null@>=
x
@ @c
y
