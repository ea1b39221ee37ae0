% wordfreq.q: count the words of a text and list the most frequent ones.
% This is the example program that comes with DRUX.

\font\bigbf=cmbx12 % for the title

\centerline{\bigbf WORDFREQ}
\centerline{a word-frequency counter}
\medskip
\noindent This little program reads a text from its standard input, counts how
often every word occurs, and prints the words that occur most often. It was
written as the example that shows what a literate program for DRUX looks like:
every part of it is explained in the order that makes it easiest to follow,
and \.{druxcode} puts the parts together into a C program.

@* Introduction.
A word is a maximal run of letters; an apostrophe between two letters belongs
to the word, so that \.{don't} and \.{o'clock} count as one word each. Case
does not matter: \.{The} and \.{the} are the same word. Everything that is not
a letter separates words.

The program keeps every distinct word in a hash table together with the number
of times it has been seen, then sorts the words by falling frequency (words of
equal frequency in alphabetical order) and prints the first $N$ of them, each
with its rank, its count and its share of all words.

The program has the usual shape. The declarations that several files might need
go into the header file \.{wordfreq.h}; everything else is in \.{wordfreq.c}.

@c
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "wordfreq.h"

@<Prototypes of internal functions@>@;
@<Global variables@>@;
@<Functions@>@;

int main(int argc, char *argv[])
{
  @<Local variables of |main|@>@;
  @<Scan the command line@>@;
  @<Read the input and count every word@>@;
  @<Sort the entries by frequency@>@;
  @<Print the report@>@;
  @<Release the memory@>@;
  return EXIT_SUCCESS;
}

@ Unless the command line asks for another number, the report lists this many
words. Words shorter than |min_length| letters are not counted at all; by
default every word is.

@d DEFAULT_TOP 10 /* how many words are listed unless \.{-n} says otherwise */
@d DEFAULT_MIN_LENGTH 1

@<Global variables@>=
static const char *program_name = "wordfreq"; /* used in messages */
static size_t top_count = DEFAULT_TOP; /* the number of words to list */
static size_t min_length = DEFAULT_MIN_LENGTH; /* shorter words are skipped */

@ When memory runs out there is nothing sensible left to do: the program says
so and stops. This fragment is used wherever memory is allocated.

@<Give up for lack of memory@>=
{
  fprintf(stderr, "%s: out of memory\n", program_name);
  exit(EXIT_FAILURE);
}

@* The word table.
Each distinct word has an entry that holds a copy of the word, its count, and
its hash value, which is kept so that the table can grow without hashing every
word again. Entries whose words fall into the same bucket are chained.

@(wordfreq.h@>=
#ifndef WORDFREQ_H
#define WORDFREQ_H
#include <stddef.h>

struct word_entry {
  char *word; /* the word, in lower case, ending with a null character */
  unsigned long count; /* how often it occurred */
  unsigned long hash; /* its hash value */
  struct word_entry *next; /* the next entry in the same bucket */
};

@<The table structure@>@;
@<Prototypes of the table functions@>@;

#endif

@ The table itself is an array of bucket heads. It also counts its entries, so
that it knows when to grow, and all the words it was given.

@<The table structure@>=
struct word_table {
  struct word_entry **buckets; /* the heads of the chains */
  size_t bucket_count; /* the number of buckets, a power of two */
  size_t entry_count; /* the number of distinct words */
  unsigned long total_words; /* the number of words, repetitions included */
};

@ The table starts small and doubles whenever its chains become longer than
|MAX_LOAD| entries on average.

@d INITIAL_BUCKETS 64
@d MAX_LOAD 3

@<Prototypes of the table functions@>=
void table_init(struct word_table *t, size_t buckets);
struct word_entry *table_insert(struct word_table *t, const char *word, size_t len);
void table_free(struct word_table *t);

@ @<Functions@>=
void table_init(struct word_table *t, size_t buckets)
{
  t->buckets = calloc(buckets, sizeof *t->buckets);
  if (t->buckets == NULL) @<Give up...@>@;
  t->bucket_count = buckets;
  t->entry_count = 0;
  t->total_words = 0;
}

@ Words are hashed with the 32-bit Fowler--Noll--Vo function, variant 1a: for
each byte, exclusive-or it into the hash, then multiply by a prime. The result
is reduced to 32 bits so that it does not depend on the width of |long|.

@d FNV_OFFSET 2166136261UL
@d FNV_PRIME 16777619UL
@d low_32_bits(x) ((x)&0xffffffffUL)

@<Prototypes of the table...@>=
unsigned long hash_word(const char *word, size_t len);

@ @<Functions@>=
unsigned long hash_word(const char *word, size_t len)
{
  unsigned long h = FNV_OFFSET;
  size_t i;
  for (i = 0; i < len; i++) {
    h ^= (unsigned char)word[i];
    h = low_32_bits(h * FNV_PRIME);
  }
  return h;
}

@ To insert a word we look for it in its bucket. If it is there, its count goes
up; otherwise it gets a new entry with count one. Either way the total grows.

@<Functions@>=
struct word_entry *table_insert(struct word_table *t, const char *word, size_t len)
{
  unsigned long h = hash_word(word, len);
  size_t b = h & (t->bucket_count - 1);
  struct word_entry *e;
  t->total_words++;
  for (e = t->buckets[b]; e != NULL; e = e->next)
    if (e->hash == h && strcmp(e->word, word) == 0) {
      e->count++;
      return e;
    }
  @<Make a new entry |e| for |word| in bucket |b|@>@;
  if (++t->entry_count > MAX_LOAD * t->bucket_count)
    table_grow(t);
  return e;
}

@ The new entry goes to the head of its chain.

@<Make a new entry...@>=
e = malloc(sizeof *e);
if (e == NULL) @<Give up...@>@;
e->word = malloc(len + 1);
if (e->word == NULL) @<Give up...@>@;
memcpy(e->word, word, len + 1);
e->count = 1;
e->hash = h;
e->next = t->buckets[b];
t->buckets[b] = e;

@ Growing the table means moving every entry into a bucket array of twice the
size. Since the number of buckets is a power of two, the bucket of an entry is
given by the low bits of its hash value.

@<Prototypes of internal functions@>=
static void table_grow(struct word_table *t);

@ @<Functions@>=
static void table_grow(struct word_table *t)
{
  size_t n = 2 * t->bucket_count;
  struct word_entry **nb = calloc(n, sizeof *nb);
  size_t i;
  if (nb == NULL) @<Give up...@>@;
  for (i = 0; i < t->bucket_count; i++) {
    struct word_entry *e, *next;
    for (e = t->buckets[i]; e != NULL; e = next) {
      next = e->next;
      e->next = nb[e->hash & (n - 1)];
      nb[e->hash & (n - 1)] = e;
    }
  }
  free(t->buckets);
  t->buckets = nb;
  t->bucket_count = n;
}

@ At the end every entry and its word are given back.

@<Functions@>=
void table_free(struct word_table *t)
{
  size_t i;
  for (i = 0; i < t->bucket_count; i++) {
    struct word_entry *e = t->buckets[i], *next;
    while (e != NULL) {
      next = e->next;
      free(e->word);
      free(e);
      e = next;
    }
  }
  free(t->buckets);
  t->buckets = NULL;
  t->bucket_count = t->entry_count = 0;
}

@* Reading the words.
The function |read_word| reads the next word from a stream into a buffer that
it enlarges as needed, folds it to lower case, and returns its length; at the
end of the stream it returns zero. The buffer starts with |WORD_CHUNK| bytes.

@d WORD_CHUNK 32
@d fold(c) ((char)tolower(c))

@<Prototypes of internal functions@>+=
static size_t read_word(FILE *in, char **buf, size_t *cap);

@ The apostrophe needs a look at the character after it: it belongs to the word
only when a letter follows. A letter is tested with |isalpha|, which sees only
the letters of the \.{C} locale; other bytes separate words.

@<Functions@>=
static size_t read_word(FILE *in, char **buf, size_t *cap)
{
  size_t len = 0;
  int c = getc(in);
  while (c != EOF && !isalpha(c))
    c = getc(in);
  while (c != EOF) {
    if (isalpha(c)) {
      @<Append |c| to the word@>@;
    } else if (c == '\'') {
      int d = getc(in);
      if (d == EOF || !isalpha(d))
        break;
      @<Append |c|...@>@;
      c = d;
      continue;
    } else
      break;
    c = getc(in);
  }
  (*buf)[len] = '\0';
  return len;
}

@ The buffer always keeps room for the null character at the end.

@<Append |c| to the word@>=
if (len + 1 >= *cap) {
  size_t new_cap = 2 * *cap;
  char *p = realloc(*buf, new_cap);
  if (p == NULL) @<Give up...@>@;
  *buf = p;
  *cap = new_cap;
}
(*buf)[len++] = fold(c);

@ Now the main loop is simple.

@<Read the input and count every word@>=
word_cap = WORD_CHUNK;
word = malloc(word_cap);
if (word == NULL) @<Give up...@>@;
table_init(&table, INITIAL_BUCKETS);
while ((len = read_word(stdin, &word, &word_cap)) > 0)
  if (len >= min_length)
    table_insert(&table, word, len);
if (ferror(stdin)) {
  fprintf(stderr, "%s: error while reading the input\n", program_name);
  return EXIT_FAILURE;
}

@ @<Local variables of |main|@>=
struct word_table table; /* all the words seen */
char *word; /* the word being read */
size_t word_cap; /* the size of its buffer */
size_t len; /* its length */

@i wordfreq-sort.q

@* The report.
The report begins with a line of totals and then lists the most frequent words,
one a line: the rank, the count, the share of all counted words in per cent,
and the word.

@<Print the report@>=
printf("%lu words, %lu distinct\n", table.total_words, (unsigned long)n);
for (i = 0; i < n && i < top_count; i++)
  printf("%3lu %6lu %5.1f%%  %s\n", (unsigned long)(i + 1), sorted[i]->count,
         100.0 * sorted[i]->count / table.total_words, sorted[i]->word);

@ @<Release the memory@>=
free(sorted);
free(word);
table_free(&table);

@* The command line.
The program takes two options: \.{-n} followed by the number of words to list,
and \.{-m} followed by the least length of a counted word. \.{-h} prints a short
help text. Anything else is a mistake, which is reported with the same help.

@<Scan the command line@>=
for (i = 1; i < (size_t)argc; i++) {
  if (strcmp(argv[i], "-n") == 0 && i + 1 < (size_t)argc)
    top_count = parse_count(argv[++i]);
  else if (strcmp(argv[i], "-m") == 0 && i + 1 < (size_t)argc)
    min_length = parse_count(argv[++i]);
  else if (strcmp(argv[i], "-h") == 0) {
    usage(stdout);
    return EXIT_SUCCESS;
  } else
    @<Complain about the command line@>@;
}

@ @<Local variables of |main|@>=
size_t i; /* an index into |argv|, later into |sorted| */

@ A number on the command line must be a positive decimal number.

@<Prototypes of internal functions@>+=
static size_t parse_count(const char *arg);

@ @<Functions@>=
static size_t parse_count(const char *arg)
{
  char *end;
  long value;
  errno = 0;
  value = strtol(arg, &end, 10);
  if (errno != 0 || end == arg || *end != '\0' || value <= 0) {
    fprintf(stderr, "%s: `%s' is not a positive number\n", program_name, arg);
    @<Complain about the command line@>@;
  }
  return (size_t)value;
}

@ A mistake on the command line ends the run after the help text.

@<Complain about the command line@>=
{
  usage(stderr);
  exit(EXIT_FAILURE);
}

@ The help text is one string that runs over several lines of the source.

@<Prototypes of internal functions@>+=
static void usage(FILE *f);

@ @<Functions@>=
static void usage(FILE *f)
{
  fprintf(f, "Usage: %s [-n N] [-m LEN] < text\n\
Lists the N most frequent words of the text (default %d),\n\
counting only words of at least LEN letters (default %d).\n",
          program_name, DEFAULT_TOP, DEFAULT_MIN_LENGTH);
}

@* Index.
