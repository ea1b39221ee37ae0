@ New style.
@c
int add(int a, int b)
{
  return a + b;
}

@ Old style.
@c
int sub(a, b)
int a; int b;
{
  return a - b;
}

@ A prototype and a function with an empty body.
@c
void done(void);
static void nothing() {}

@ Without a return type.
@c
main(argc, argv)
int argc; char **argv;
{
  return 0;
}
