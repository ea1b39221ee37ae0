@ Macros.
@d N 10
@d g (x)
@d E
@d sq(x) ((x)*(x))
@d
K 3
@d V @=raw text@> done
@f type int
@d after_format 1
@d multi a +

  b
@c
int a=N;
@<Code@>
@ Second.
@d LATE 2 @f ignored x
@<Code@>=
b;
