@x
static const char *greeting = "hello";
@y
static const char *greeting = "hello, world";
@z
