prog.c: prog.q part.q lib/deep.q

part.q:

lib/deep.q:
