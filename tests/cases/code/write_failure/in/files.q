@ The main file is written; the second file takes no data, so the third
is never opened.
@c
int main(void) { return 0; }
@ @(/dev/full@>=
full_code;
@ @(after.c@>=
after_code;
