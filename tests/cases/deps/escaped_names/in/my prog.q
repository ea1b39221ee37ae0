@ Names that make reads specially.
@c
int x;
@i a$b#c.q
@ @(out\ x.h@>=
#define X 1
