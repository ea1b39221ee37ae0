@ Bad.
@d A 1 @h
@c
x @h
