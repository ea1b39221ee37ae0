@ @c
main;
@ @(no/such/dir.c@>=
lost;
