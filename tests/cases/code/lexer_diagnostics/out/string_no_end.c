/*1:*/
#line 1 "string_no_end.q"

s= "abc;
t;/*:1*/
