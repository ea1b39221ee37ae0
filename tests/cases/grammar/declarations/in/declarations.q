@ Declarations.
@c
int count;
static char *name, buf[10];
unsigned long total = 0;
int (*handler)(int, char *);
struct point;
struct point { int x, y; };
union value { int i; double d; } v;
enum color { red, green = 2 };
typedef int length;
typedef struct point *point_ptr;
const char *const msg = "hi";
extern int table[];
int grid[2][3] = {{1, 2, 3}, {4, 5, 6}};

@ More declarations.
@c
struct { int a; } anon;
struct empty {};
typedef int length;
typedef int a_type, b_type;
typedef char **argv_type;
typedef int (*fn_type)(void);
int (*fp)(void);
char c, (*g)(int);
int primes[] = {2, 3, 5,};
