@ Files: the header @(out.h@> is named here first.
@c
main_code;
@ Header.
@(out.h@>=
header_code;
@ Second file.
@(two.c@>=
two_code;
@<Shared@>
@ More header: @(out.h@>+=
more_header;
@ Shared.
@<Shared@>=
shared;
