@x
a
b
@i
@y
@z
