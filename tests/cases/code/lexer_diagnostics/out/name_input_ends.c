/*1:*/
#line 1 "name_input_ends.q"


#line 3 "name_input_ends.q"
/*:1*/
