/*1:*/
#line 70000 "prog.q"

/* Here the line number 70000 is written in full, not wrapped. */
x;/*:1*/
