/*1:*/
#line 1 "carriage_returns.q"

/* Three separate lines, counted as 2 to 4 after the directive. */
x;
y;
z w;/*:1*/
