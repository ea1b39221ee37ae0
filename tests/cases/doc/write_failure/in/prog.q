@ One.
@c
x = 1;
