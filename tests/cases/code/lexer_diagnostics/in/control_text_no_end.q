@ @c
x @^abc
