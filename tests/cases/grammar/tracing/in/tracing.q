@ Traced at level 2: an assignment, a call and an if-else.
@c @2
x = y;
f(x);
if (a) b; else c;

@ A do-while loop and a template argument list.
@s vector int
@c
do i--; while (i);
vector<int> v;
