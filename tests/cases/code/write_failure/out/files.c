/*1:*/
#line 3 "files.q"

/* A complete program that does nothing and returns 0 for success. */
int main(void){return 0;}
/*:1*/
