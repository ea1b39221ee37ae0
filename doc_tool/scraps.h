// Tokens, texts and scraps: the stores of the pretty-printer, the math-mode
// bookkeeping of translations, and the builder that turns lexer tokens into
// scraps.
#pragma once

#include "doc_tool.h"

namespace doc_tool {

struct scrap {
  uint8_t category;
  uint8_t math_flags;    // 4 * (mode at the right end) + (mode at the left end)
  uint32_t translation;  // a text number
};

// Token memory, capacity[setting_token] tokens: position 0 is never used.
extern token *tok_mem;
extern int tok_ptr, max_tok_ptr;
// Text n is tok_mem[tok_start[n]] up to tok_mem[tok_start[n + 1]]; the text
// being built starts at tok_start[text_ptr] and ends at tok_ptr; there are
// capacity[setting_text] texts.
extern int *tok_start;
extern int text_ptr, max_text_ptr;
// Scraps, capacity[setting_scrap] of them: entry 0 is never used;
// last_scrap is the last one made.
extern scrap *scrap_info;
extern int last_scrap, max_scr_ptr, scrap_base;
// The math modes of the translation being built.
extern int left_math, right_math;

// Where each token of tok_mem came from: the line the lexer read it on, or
// no line for what the reduction engine adds, so that the TeX file's line
// map names the author's lines (tex_output.h).  Tokens take the place that
// appending_place points at: the reader's current_place, or a place without
// a line while scraps are reduced.
extern source_place *tok_place;
extern const source_place *appending_place;
extern const source_place no_place;

// Callers make sure there is room (the builders' and the engine's room
// checks); the test here only keeps a miscounted caller inside the array.
[[gnu::cold, gnu::noinline]] void append_token_after_growth(token t);
inline void append_token(token t) {
  if (uint32_t(tok_ptr) >= capacity[setting_token]) [[unlikely]] return append_token_after_growth(t);
  tok_place[tok_ptr] = *appending_place;
  tok_mem[tok_ptr++] = t;
}
// A reference to a text, which says nothing of where it came from (its
// tokens do): its place is left as it is.
[[gnu::cold, gnu::noinline]] void append_text_reference_after_growth(token t);
inline void append_text_reference(token t) {
  if (uint32_t(tok_ptr) >= capacity[setting_token]) [[unlikely]] return append_text_reference_after_growth(t);
  tok_mem[tok_ptr++] = t;
}
// Appends each character as a token, each after checking two free slots.
void append_string(const char *text);
// Makes room for two more tokens (a store that cannot grow stops the run
// with "token").
// Makes the room one more scrap needs; a store that cannot grow stops the
// run ("scrap/token/text" capacity, naming the store that is short).
void check_scrap_room();
void check_two_token_slots();
void close_text();
void new_scrap(int category, int mode);
void append_math_token(token t);
void append_scrap_text(int s);
void append_identifier(bool make_scrap);
// The same for the identifier of name entry p.
void append_name(name_index p, bool make_scrap);
void build_scraps(int stop_code);
void build_outer_scraps();
// Empties the token memory, the text table and the scrap array (high-water
// marks are kept).
void empty_stores();
// The stores reserved afresh at the sizes in force, empty, no high-water
// marks.
void reset_scraps();

}  // namespace doc_tool
