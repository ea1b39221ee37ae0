@ A program whose C file is a device that takes no data.
@c
int main(void) { return 0; }
