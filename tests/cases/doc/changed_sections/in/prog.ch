@x
@c int b;
@y
@c int c;
@z
@x
@ Three, the old text.
@y
@ Three, the new text.
@z
