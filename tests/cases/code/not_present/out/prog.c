/*1:*/
#line 2 "prog.q"

/* Repeated directives keep the numbering in step with prog.q across gaps. */
a;

#line 4 "prog.q"

b;

#line 6 "prog.q"


#line 7 "prog.q"
/*:1*/
