@y
@z stray
@i
@x
one
@x
@y
ONE
@y again
@x again
@z
@x
four
@y
@z
@x
never
@y
@z
