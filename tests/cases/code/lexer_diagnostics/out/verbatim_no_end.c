/*1:*/
#line 1 "verbatim_no_end.q"

/* The blank after the semicolon stays ahead of the closing marker. */
v= verbatim; /*:1*/
