/*1:*/
#line 1 "prog.q"

/* Section 1 holds one statement and closes on the next line. */
main;
/*:1*/
