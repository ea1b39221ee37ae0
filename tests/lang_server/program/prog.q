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

@ Repeating the greeting, at most |MAX_GREETINGS| times.
@d MAX_GREETINGS 3 /* how often |greet_all| greets */
@c
int @!greetings_made = 0;
void greet_all(void)
{
  while (greetings_made < MAX_GREETINGS) { puts(greeting); greetings_made++; } // |greeting| again
}
