@ Expressions and operators.
@c
a = -b;
c = !d && ~e;
i++; --j;
x = p ? q : r;
y = (int) z;
n = sizeof(int) + sizeof x;
f(a, b);
v[i] = w->m.k;
s = (a + b) * c;
p = *q & r;
e = a < b;
g = a > b;
h = x >= y;

@ Compound assignments, casts and qualified names.
@c
a /= 2;
b += 1;
n = sizeof(*(long));
m = sizeof(char *(int));
t = (unsigned);
x = @<Value@> + 1;
y = size_t:: ::z;
q = (char *)(p + 1);
fp = (void (*)(int)) handler;
a = -(int) x;
y = ((int) z);

@ @<Value@>=
42
