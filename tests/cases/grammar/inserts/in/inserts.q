@ Inserted material.
@c
x = 1; /* set |x| */
@<Do the work@>@;
f(@[a, b@]);
y = 2; @/ z = 3;
if (x) @<Do the work@>@;

@ @<Do the work@>=
work(); // short comment
