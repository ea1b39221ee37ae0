@x
one
two
