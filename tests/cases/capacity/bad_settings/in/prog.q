@ A small program.
@c
int x;
