@ @c
a = @<Name
@ b;
