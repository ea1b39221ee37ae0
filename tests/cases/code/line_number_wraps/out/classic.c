/*1:*/
#line 4464 "prog.q"

/* 4464 is 70000 - 65536, the line number wrapped at 16 bits. */
x;/*:1*/
