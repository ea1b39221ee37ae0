@* Sorting.
% wordfreq-sort.q: the sorting sections of wordfreq.q, which includes this file.
% Nothing may stand before the first section: it would belong to the code
% of the section that precedes the include line.
Once the whole input has been read, the entries are gathered into one array of
pointers and sorted there. The array has one element more than there are
entries, so that it is never empty, even for an input without words.

@<Sort the entries...@>=
sorted = malloc((table.entry_count + 1) * sizeof *sorted);
if (sorted == NULL) @<Give up...@>@;
n = 0;
for (i = 0; i < table.bucket_count; i++) {
  struct word_entry *e;
  for (e = table.buckets[i]; e != NULL; e = e->next)
    sorted[n++] = e;
}
qsort(sorted, n, sizeof *sorted, compare_entries);

@ @<Local variables of |main|@>+=
struct word_entry **sorted; /* the entries, most frequent first */
size_t n; /* the number of entries */

@ The more frequent word comes first; words of equal frequency are in the order
of |strcmp|, which for our lower-case words is alphabetical. No two entries
hold the same word, so the order is total and the report does not depend on
how the table happened to be laid out.

@<Prototypes of internal functions@>+=
static int compare_entries(const void *a, const void *b);

@ @<Functions@>=
static int compare_entries(const void *a, const void *b)
{
  const struct word_entry *x = *(const struct word_entry *const *)a;
  const struct word_entry *y = *(const struct word_entry *const *)b;
  if (x->count != y->count)
    return x->count > y->count ? -1 : 1;
  return strcmp(x->word, y->word);
}
