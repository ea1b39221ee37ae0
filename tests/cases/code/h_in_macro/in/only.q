@ Only in a macro: no macro is written at all.
@d A 1 @h
@d B 2
@c
y=B;
