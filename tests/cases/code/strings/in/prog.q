@ Strings.
@d MSG "one\
two"
@d LONG(a) f(a,
  b)
@c
s = "ab\
cd";
t = 'x';
u = L"wide";
#define M "p\
q"
v = "tab\there";
w = "a@@b";
z = '\\';
