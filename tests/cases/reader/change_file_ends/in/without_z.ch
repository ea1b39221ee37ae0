@x
one
@y
ONE
