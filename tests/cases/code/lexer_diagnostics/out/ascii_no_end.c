/*1:*/
#line 1 "ascii_no_end.q"

/* Section 1 closes straight after the constant, with no semicolon. */
c= 97/*:1*/
