@ Missing.
@c
a;
@<Undefined@>
b;
@<Undefined@>
@<Never...@>
