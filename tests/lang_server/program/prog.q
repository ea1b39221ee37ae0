\def\title{GREETER}
@*Introduction. A program that greets.

@c
#include <stdio.h>
@<Global variables@>@;
int main(void)
{
  @<Print the greeting@>;
  return 0;
}

@ The greeting goes through |@<Print the...@>|.
@<Print the greeting@>=
puts(greeting);

@*1 Storage. Where things live.

@<Global var...@>=
static const char *greeting = "hello";

@i part.q
