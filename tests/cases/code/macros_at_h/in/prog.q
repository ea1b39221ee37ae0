@ Macros here.
@d A 1
@c
int x; @h
int b=A;
