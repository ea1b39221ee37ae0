@x
old;
@y
new1;
@i inc2.q
new2;
@z
