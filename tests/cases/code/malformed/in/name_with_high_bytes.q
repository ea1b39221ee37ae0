@ @c
@<café@>
