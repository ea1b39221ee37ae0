/*1:*/
#line 2 "prog.q"

/* Runs through operators, numbers and names, with blanks only between some tokens. */
a= b;
x>>= 1;
/* Without the blank, the slash and star would open a comment. */
p/ *q;
r= s/t;
int x;
yz;
u7;
x->*y;x--> y;
f(.5,1.5e-3UL,.x);
a b;
c
e;
n= 0x1Fu+07+1e10+0x;
k= a::b!=c<=d>=e==f||g&&h++ +--i<<j;
g(x,...);a.*b;
a..b;
#define A  1
#x y
#if A \
  && B/*:1*/
