/*1:*/
#line 2 "prog.q"

x#define A 1

#line 3 "prog.q"

/*:1*//*2:*/
#line 6 "prog.q"

y;
/*:2*/
