prog.tex prog.tex.lines prog.idx prog.scn: prog.q part.q lib/deep.q

part.q:

lib/deep.q:
