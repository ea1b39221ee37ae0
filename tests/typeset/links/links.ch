@x
static int twice(int x) { return 2 * x; }
@y
static int twice(int x) { return x + x; }
@z
