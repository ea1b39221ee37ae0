@ A section.
@c
int x;
