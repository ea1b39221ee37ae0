/*1:*/
#line 1 "name_too_long.q"

/*2:*/
#line 202 "name_too_long.q"

x;/*:2*/
#line 201 "name_too_long.q"
/* Section 2 already ends x with its own semicolon, so this one stands alone. */
;
/*:1*/
