/*1:*/
#line 1 "no_final_newline.q"

/* Section 1 is a single statement closed on its own line. */
x;/*:1*/
