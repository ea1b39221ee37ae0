/*1:*/
#line 2 "stray_code_bytes.q"


int x;

a b;/*:1*/
