@ @c
x = \1L + \u;
