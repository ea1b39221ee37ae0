@ Conditionals.
@c
if (a) b = 1;
if (a) b = 1; else b = 2;
if (a) { b = 1; } else if (c) { b = 2; } else { b = 3; }

@ Loops.
@c
while (i < n) i++;
do i--; while (i > 0);
for (i = 0; i < n; i++) { s += i; }
for (;;) break;

@ Switch and labels.
@c
switch (c) {
case 'a': n++; break;
default: goto done;
}
done: return;

@ More conditionals and labels.
@c
if (a) x = 1; else if (b) x = 2;
if (a) { x = 1; } y = 2;
switch (k) { case 1: case 2: k = 0; }
