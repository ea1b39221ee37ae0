@ @c
v = @=verbatim;
