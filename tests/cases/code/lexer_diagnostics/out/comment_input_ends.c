/*1:*/
#line 1 "comment_input_ends.q"

/* One statement, with the section's closing marker on the next line. */
a;
/*:1*/
