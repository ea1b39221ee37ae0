@ Preprocessor lines.
@d N 10
@d max(a,b) ((a) > (b) ? (a) : (b))
@c
#include <stdio.h>
#define LIMIT 100
#define SQUARE(x) ((x) * (x))
#ifdef DEBUG
int debug = 1;
#else
int debug = 0;
#endif
#define nothing() {}
