@ The program.
@c
int x;
@i there.q
@ @(no/such/dir/out.h@>=
#define X 1
