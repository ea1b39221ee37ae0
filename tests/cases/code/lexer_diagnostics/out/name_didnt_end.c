/*1:*/
#line 1 "name_didnt_end.q"

a= 
#line 3 "name_didnt_end.q"
/*:1*/
