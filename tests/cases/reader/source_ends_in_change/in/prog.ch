@x
two
three
@y
@z
