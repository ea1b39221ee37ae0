/*1:*/
#line 1 "at_last_byte.q"

/* One statement, with the closing marker on the same line. */
x;/*:1*/
