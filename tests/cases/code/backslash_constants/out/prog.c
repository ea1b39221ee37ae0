/*1:*/
#line 1 "prog.q"

/* Assigns x the sum of two operands written with a leading backslash, the first suffixed L. */
x= \1L+\u;/*:1*/
