/*1:*/
#line 2 "prog.q"

main_code;
/*:1*/
