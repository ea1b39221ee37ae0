@x
@ A line the change file replaces.
@y
@ A line from the change file,
with \undefinedchange on it.
@z
