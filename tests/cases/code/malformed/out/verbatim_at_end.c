/*1:*/
#line 1 "verbatim_at_end.q"

/* The text ends in a blank, with no semicolon before the marker. */
v= abc /*:1*/
