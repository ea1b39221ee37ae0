@x
x += original_line;
@y
x += 1;
x += undeclared_in_change;
@z
