@ @c
first;
@ @<Alpha@>=
alpha;
@ @<Alpine@>=
alpine;
@ @<Alp...@>=
unnamed_too;
