/*1:*/
#line 1 "comment_section_start.q"

/* Section 1 holds a single statement and closes below it. */
a;
/*:1*/
