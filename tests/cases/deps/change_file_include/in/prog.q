@ The program.
@c
int x;
int y;
