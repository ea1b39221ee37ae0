prog.tex prog.tex.lines: prog.q prog.ch added.q

prog.ch:

added.q:
