/*1:*/
#line 14 "prog.q"

int cafe_acute= Aex+X90y+abcdefghiz+XFF+Foow;
q 8a r;/*:1*/
