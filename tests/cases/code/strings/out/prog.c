#define MSG "one\
two"
#define LONG(a) f(a, \
b) 
/*1:*/
#line 6 "prog.q"

s= "ab\
cd";
t= 'x';
u= L"wide";
#define M "p\
q"
v= "tab\there";
w= "a@b";
z= '\\';/*:1*/
