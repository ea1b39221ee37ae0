@ @c
v=@=abc