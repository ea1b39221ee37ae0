/*1:*/
#line 2 "prog.q"

/* Directives switch between four files, so each statement keeps its own source. */
a;
#line 1 "inc.q"
in1;
in2;
#line 5 "prog.q"
b;
/*2:*/
#line 7 "prog.q"

#line 4 "prog.ch"
new1;
#line 1 "inc2.q"
deep;
#line 6 "prog.ch"
new2;
#line 9 "prog.q"
c;/*:2*/
#line 6 "prog.q"

/*:1*/
