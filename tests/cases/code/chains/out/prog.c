/*1:*/
#line 2 "prog.q"

/*2:*/
#line 6 "prog.q"

/* Sections 2, 4 and 5 are expanded in sequence, directly in section 1 and again within section 3. */
one;
/*:2*//*4:*/
#line 13 "prog.q"

two;
/*:4*//*5:*/
#line 16 "prog.q"

three;/*:5*/
#line 3 "prog.q"

/*3:*/
#line 9 "prog.q"

main_part;
/*2:*/
#line 6 "prog.q"

one;
/*:2*//*4:*/
#line 13 "prog.q"

two;
/*:4*//*5:*/
#line 16 "prog.q"

three;/*:5*/
#line 11 "prog.q"
;
/*:3*/
#line 4 "prog.q"

/*:1*/
