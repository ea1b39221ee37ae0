/*1:*/
#line 1 "ascii_at_end.q"

/* The constant is followed directly by the closing marker, without a semicolon. */
x= 32/*:1*/
