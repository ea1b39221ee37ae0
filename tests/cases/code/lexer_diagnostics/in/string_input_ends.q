@ @c
s = "abc\
