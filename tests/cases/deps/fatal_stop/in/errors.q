@ An error that is not fatal: a missing include file.
@c
int x;
@i there.q
@i missing.q
