Limbo only.
@ Commentary only.
@d M 1
