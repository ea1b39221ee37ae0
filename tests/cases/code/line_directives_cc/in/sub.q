@ Included work.
@<Do the work@>+=
x += undeclared_in_include;
