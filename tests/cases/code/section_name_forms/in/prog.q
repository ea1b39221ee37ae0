@ @c
@<  Foo
   bar @>
@<...@>
@<a@@b@>
@ @<Foo bar@>=
x;
@ @<...@>=
dots;
