A program with deliberate mistakes: the compiler must put each one on the
literate source line where it stands (main file, include file, change file).
@ The main program.
@c
#include <stdio.h>
int main(void)
{
  @<Do the work@>@;
  return undeclared_after_use;
}
@ The work, with a string continued over two lines and a long comment.
@<Do the work@>=
int x = printf("a\
b\n"); /* a comment that
runs over two lines */
x += undeclared_in_fragment;
@i sub.q
@ A line that the change file replaces.
@<Do the work@>+=
x += original_line;
