/* The macro precedes section 1, which has section 2 expanded among its statements. */
#define ok 1
/*1:*/
#line 3 "prog.q"

a;b;c;d;
/*2:*/
#line 8 "prog.q"

g;/*:2*/
#line 5 "prog.q"
= 
e;
f= "x@y";
/*:1*/
