errors.c: errors.q there.q

there.q:
