/*1:*/
#line 3 "prog.q"

/* Declares x, then b, whose initial value is written as A. */
int x;#define A 1

#line 4 "prog.q"

int b= A;/*:1*/
