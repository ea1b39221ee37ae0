@ @c
a; /* open
comment
