@ @D A 1
@P
x@H
@ @F foo int
@S bar int
@C
@T text@>y;
@Q q@>
