/*2:*/
#line 5 "prog.q"

/* Joins sections 2 and 4, each with its own line directive into prog.q. */
header_code;
/*:2*//*4:*/
#line 11 "prog.q"

more_header;
/*:4*/
