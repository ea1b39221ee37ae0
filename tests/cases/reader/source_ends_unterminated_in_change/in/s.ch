@x
a
b
c
@y
@z
