@ Commentary first.
@d N 10
@d SQ(x) ((x)*(x))
@d EMPTY (1)
@f my_type int
@s quiet int
@c
my_type v = SQ(N);
@ @d M 1 /* directly after the opening */
@s hidden int
@c
quiet w;
@ @s only_invisible int
@ @d@;
@ @d BAD(a,1) a
@ @f lonely
@c
x;
