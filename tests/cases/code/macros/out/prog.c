/* Definitions precede section 1; the space makes `g` object-like, whereas `sq` takes an argument. */
#define N 10
#define g (x) 
#define E 
#define sq(x) ((x) *(x) ) 
#define K 3
#define V raw textdone
#define after_format 1
#define multi a+ \
 \
b
#define LATE 2
/*1:*/
#line 14 "prog.q"

int a= N;
/*2:*/
#line 19 "prog.q"

b;/*:2*/
#line 16 "prog.q"

/*:1*/
