@ Included.
@c
int y;
