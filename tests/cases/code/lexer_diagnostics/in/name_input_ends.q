@ @c
@<Unfinished
