@x
int y;
@y
@i added.q
@z
