@ Level two for this part only.
@c
@2 x = y;
@ Level one: an irreducible sequence is reported.
@c @1
a ) b;
@ A long line before the next section starts, so the header shows its end.
@c @2
aaaaaaaaaa = bbbbbbbbbb + cccccccccc + dddddddddd + e; @ Back to none. @0
@c
z;
