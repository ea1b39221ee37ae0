@x
two
@y
TWO
@z
