prog.c: prog.q prog.ch added.q

prog.ch:

added.q:
