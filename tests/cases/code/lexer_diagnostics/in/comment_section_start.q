@ @c
a; /* comment
@ b */ c;
