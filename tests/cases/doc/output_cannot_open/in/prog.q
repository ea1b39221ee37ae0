@ One |x|.
@c
x = 1;
