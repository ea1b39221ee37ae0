@ More code: a counter.
@<Global variables@>+=
int counter;

@ @<Print the greeting@>+=
counter++;
@<Say goodbye@>;
