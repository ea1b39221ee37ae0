@ From the first include file, which includes the second.
@i "deep.q"
@c
int helper(void) { return DEEP; }
