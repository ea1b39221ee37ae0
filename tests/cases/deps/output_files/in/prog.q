@ The program and two more files.
@c
#include "include/api.h"
int main(void) { return API; }
@ @(include/api.h@>=
#define API 0
@ @(table.dat@>=
1 2 3
