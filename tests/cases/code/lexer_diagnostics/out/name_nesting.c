/*1:*/
#line 1 "name_nesting.q"

/* Begins an assignment to a whose semicolon comes only after two directives naming the same source
   line. */
a= 
#line 2 "name_nesting.q"

#line 2 "name_nesting.q"
;/*:1*/
