@x
int x;
@y
int x = 1;
@z
