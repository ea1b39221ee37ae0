@ @c
c = @'ab
