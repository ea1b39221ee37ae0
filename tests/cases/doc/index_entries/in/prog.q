@* Entries. Index entries @^roman entry@> @:wild}{card@> @.type_writer@>
and @^under_score \$@> @.at@@sign@>.
@c
int ab, Ab, a_b, AB, x, @!y, NULL_PTR, count, café;
void *p = NULL; /* custom */
TeX(make_pair(this, ab));
@ @<Uses@>=
count = count + ab;
@!i = @!NULL;
char c = '@@';
@ @c
@<Uses@>@;
