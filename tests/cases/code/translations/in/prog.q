\def\x{Limbo}
@l 8a Ae
@l e9 e_acute
@l 7f x
@l 8
@l 90 abcdefghij
@l a0 abcdefghi
@L Ab	Foo
@q a comment @> fine
@^index@>
@d is doubled
@@ and @f and @s are fine
@ Code.
@c
int café = Šx + y +  z + ÿ + «w;
q @l 8a r;
