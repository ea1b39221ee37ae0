/*1:*/
#line 4 "only.q"

/* `B` stands as a plain name, with no definition before it. */
y= B;/*:1*/
