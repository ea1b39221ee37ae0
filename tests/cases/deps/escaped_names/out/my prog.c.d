my\ prog.c out\\\ x.h: my\ prog.q ch\ 1.ch a$$b\#c.q

ch\ 1.ch:

a$$b\#c.q:
