@ @c
a;
@i sub.q
b;
