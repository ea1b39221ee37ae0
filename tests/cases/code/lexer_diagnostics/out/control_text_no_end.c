/*1:*/
#line 1 "control_text_no_end.q"

/* A lone identifier is all the text of section 1. */
x/*:1*/
