/*1:*/
#line 3 "prog.q"

real;/*:1*/
