@ Only files; @(never.h@> gets no code.
@d M 1
@(real.c@>=
real;
