// UTF-8 as the programs recognise it, to keep its characters whole where
// they cut text into pieces: a well-formed sequence of two to four bytes (no
// overlong forms, no surrogates, nothing above U+10FFFF).  Any other byte of
// 0x80 or more stands for itself, as in a Latin-1 source.
#pragma once

// The length of the sequence that begins at p when the bytes before end
// are a well-formed sequence or, with `may_end_early`, the beginning of one
// that end cuts off; 0 otherwise.
inline int utf8_sequence_length(const unsigned char *p, const unsigned char *end, bool may_end_early = false) {
  if (p >= end) return 0;
  unsigned char c = p[0];
  int n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0) return 0;
  if (end - p < n && !may_end_early) return 0;
  for (int k = 1; k < n && p + k < end; k++) {
    unsigned char d = p[k];
    if ((d & 0xC0) != 0x80) return 0;
    if (k == 1) {
      if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0)) return 0;
      if ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90)) return 0;
    }
  }
  return n;
}
