/*1:*/
#line 1 "prog.q"

/* `in;` is attributed to lib/sub.q, then numbering returns to prog.q. */
a;
#line 1 "lib/sub.q"
in;
#line 4 "prog.q"
b;/*:1*/
