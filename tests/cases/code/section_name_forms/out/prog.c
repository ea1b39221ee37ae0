/*1:*/
#line 1 "prog.q"

/*2:*/
#line 6 "prog.q"

/* Section 1 encloses sections 2 and 3, and a directive after each restores its own numbering. */
x;
/*:2*/
#line 3 "prog.q"

/*3:*/
#line 8 "prog.q"

dots;/*:3*/
#line 4 "prog.q"


#line 5 "prog.q"

/*:1*/
