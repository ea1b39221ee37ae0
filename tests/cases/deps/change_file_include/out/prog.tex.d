prog.tex: prog.q prog.ch added.q

prog.ch:

added.q:
