/*1:*/
#line 1 "string_input_ends.q"

s= "abc/*:1*/
