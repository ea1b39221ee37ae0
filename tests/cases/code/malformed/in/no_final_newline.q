@ @c
x;