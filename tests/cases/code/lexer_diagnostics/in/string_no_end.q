@ @c
s = "abc;
t;
