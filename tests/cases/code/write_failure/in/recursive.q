@ A run that stops for another reason while its C file cannot take the
text written so far.
@c
@<A@>
@ @<A@>=
a @<A@>
