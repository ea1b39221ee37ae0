/*1:*/
#line 1 "prog.q"

/* Sections 1 and 4 follow each other, each contributing one statement. */
first;
/*:1*//*4:*/
#line 7 "prog.q"

unnamed_too;/*:4*/
