\input mymacros
Limbo with an \undefinedlimbo here.

@ Commentary on two lines,
the second with \undefinedcommentary in it.
@i part.q

@ Code with a comment, and a section name with TeX in it.
@c
int main(void)
{
  int n = 0; /* a comment with \undefinedcomment inside */
  @<Count up to \undefinedname@>@;
  return n;
}

@ @<Count...@>=
n++;

@ A line the change file replaces.

@ A box too wide for the line: \hbox to 1pt{something much wider than a point}.
