Local changes to wordfreq.q for the demonstration: a shorter list by
default, and a heading above the report. Lines outside the blocks are
ignored, so this paragraph is a comment.

@x
@d DEFAULT_TOP 10 /* how many words are listed unless \.{-n} says otherwise */
@y
@d DEFAULT_TOP 5 /* the demonstration lists only five words */
@z

@x
printf("%lu words, %lu distinct\n", table.total_words, (unsigned long)n);
@y
printf("The most frequent words of the input\n");
printf("%lu words, %lu distinct\n", table.total_words, (unsigned long)n);
@z
