/*1:*/
#line 1 "ascii_double_at.q"

/* Section 1 is one assignment of a decimal constant. */
w= 64;/*:1*/
