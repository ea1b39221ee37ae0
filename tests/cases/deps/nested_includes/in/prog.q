Limbo.
@ The program.
@c
int main(void) { return helper(); }
@i part.q
