gen.c include/api.h table.dat: prog.q
