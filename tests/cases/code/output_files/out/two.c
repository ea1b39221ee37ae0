/*3:*/
#line 8 "prog.q"

/* Nests section 5 inside section 3, with directives switching the reported position there and
   back. */
two_code;
/*5:*/
#line 14 "prog.q"

shared;/*:5*/
#line 10 "prog.q"

/*:3*/
