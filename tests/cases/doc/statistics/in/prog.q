@ Statistics.
@c
int main(void) { return f(1, 2) + g[3]; }
@ @<Unused@>=
x;
