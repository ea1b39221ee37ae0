// The reduction engine: a bottom-up parser over the scraps of one piece of C
// text.  A window of four scraps is matched against the production rules;
// a matching rule replaces some of its scraps by one, and the window steps
// back so that the new scrap can take part in further matches.  What cannot
// be reduced is joined scrap by scrap at the end.
#include "reduction_engine.h"

#include "cross_references.h"
#include "driver.h"
#include "grammar_rules.h"
#include "lexer.h"
#include "scraps.h"

namespace doc_tool {

// The window starts at pos; scraps scrap_base..lo are the working sequence,
// hi..last_scrap are still to be loaded.  Slots after lo up to pos + 3 hold
// category zero while the end of the sequence is near.
int pos, lo, hi;

namespace {

// The trace header shows at most this many characters before scan_pos.
constexpr int trace_context = 50;
// Free slots required before each match attempt, so that any rule fits, and
// after each scrap of the final join.
constexpr int token_margin = 20;
constexpr int text_margin = 10;
constexpr int join_margin = 6;

int category_at(int s) { return s < int(capacity[setting_scrap]) ? int(scrap_info[s].category) : int(cat_zero); }

void print_mode(int mode) {
  if (mode == math_on)
    term_putc('+');
  else if (mode == math_off)
    term_putc('-');
}

// The state after a rule at trace level 2: the working sequence with the
// window position starred and the math modes of both ends.
void print_snapshot(int rule) {
  term_printf("\n%d:", rule);
  for (int s = scrap_base; s <= lo; ++s) {
    term_putc(s == pos ? '*' : ' ');
    print_mode(scrap_info[s].math_flags % 4);
    print_category(scrap_info[s].category);
    print_mode(scrap_info[s].math_flags / 4);
  }
  if (hi <= last_scrap) term_write("...");
}

// Moves the window after a rule, never before the scrap base, and steps
// back one so that the main loop's advance lands on pos + move.
void move_window(int move, int rule) {
  pos += move;
  if (pos < scrap_base) pos = scrap_base;
  if (trace_level == 2) print_snapshot(rule);
  --pos;
}

bool window_matches(const rule_row &r, const int cat[4]) {
  return r.window[0].admits(cat[0]) && r.window[1].admits(cat[1]) && r.window[2].admits(cat[2]) &&
         r.window[3].admits(cat[3]);
}

void apply_row(const rule_row &r, const int cat[4]) {
  for (const side_operation &op : r.also) {
    switch (op.kind) {
      case side_kind::none: break;
      case side_kind::underline: mark_underlined(pos + op.scrap); break;
      case side_kind::reserve: mark_reserved(pos + op.scrap); break;
      case side_kind::math_on: scrap_info[pos + op.scrap].math_flags = 5 * math_on; break;
    }
  }
  for (const translation_item &item : r.items) {
    if (item.kind == item_kind::end) break;
    switch (item.kind) {
      case item_kind::end: break;
      case item_kind::scrap: append_scrap_text(pos + item.value); break;
      case item_kind::math_token: append_math_token(item.value); break;
      case item_kind::plain_token: append_token(item.value); break;
      case item_kind::plain_string: append_string(rule_strings[item.value]); break;
      case item_kind::statement_break:
        append_math_token(option_flags['f'] ? force_tok : space_break_tok);
        break;
    }
  }
  int result = r.result;
  if (result == category_of_s0)
    result = cat[0];
  else if (result == category_of_s1)
    result = cat[1];
  else if (result == category_of_s2)
    result = cat[2];
  int first = pos + r.first;
  int k = r.last - r.first + 1;
  if (r.action == rule_action::combine)
    combine(first, k, result, r.move, r.rule);
  else
    collapse(first, k, result, r.move, r.rule);
}

// Tries the generic rules, then those of the first scrap's category; the
// first row that matches is applied, or ends the search if it has no rule.
void try_rules() {
  const int cat[4] = {category_at(pos), category_at(pos + 1), category_at(pos + 2),
                      category_at(pos + 3)};
  for (int i = 0; i < generic_rules.count; ++i) {
    const rule_row &r = generic_rules.rows[i];
    if (window_matches(r, cat)) {
      apply_row(r, cat);
      return;
    }
  }
  if (!classic_mode()) {
    const rule_table &modern = modern_rules_by_category[cat[0]];
    for (int i = 0; i < modern.count; ++i) {
      const rule_row &r = modern.rows[i];
      if (window_matches(r, cat)) {
        if (r.action != rule_action::no_rule) apply_row(r, cat);
        return;
      }
    }
  }
  const rule_table &table = rules_by_category[cat[0]];
  for (int i = 0; i < table.count; ++i) {
    const rule_row &r = table.rows[i];
    if (window_matches(r, cat)) {
      if (r.action != rule_action::no_rule) apply_row(r, cat);
      return;
    }
  }
}

// Loads scraps from hi until the window is full or none are left, then
// marks the slots past the end of the sequence as zero.
void fill_window() {
  int window_end = pos + 3;
  int last_slot = int(capacity[setting_scrap]) - 1;
  if (window_end > last_slot) window_end = last_slot;
  if (lo >= window_end) return;
  while (hi <= last_scrap && lo != window_end) {
    ++lo;
    scrap_info[lo] = scrap_info[hi];
    ++hi;
  }
  for (int j = lo + 1; j <= window_end; ++j) scrap_info[j].category = cat_zero;
}

void print_trace_header() {
  int line = include_level >= 0 && size_t(include_level) < line_numbers.size() ? line_numbers[include_level] : 0;
  diag_printf("\nTracing after l. %d:\n", line);
  raise_to_warning();
  term_flush();
  // scan_pos may lie in the scratch space behind the line, where the C text
  // of a section name is being read.
  if (scan_pos < line_buf || scan_pos > line_buf + line_buf_size) return;
  if (scan_pos > line_buf + trace_context) {
    term_write("...");
    term_write_bytes(scan_pos - (trace_context + 1), scan_pos);
  } else {
    term_write_bytes(line_buf, scan_pos);
  }
}

}  // namespace

void print_category(int category) { term_write(category_names[category & 0xff]); }

void combine(int first, int k, int category, int move, int rule) {
  scrap &s = scrap_info[first];
  s.category = uint8_t(category);
  s.translation = uint32_t(text_ptr);
  s.math_flags = uint8_t(4 * right_math + left_math);
  close_text();
  if (k > 1) {
    for (int j = first + k; j <= lo; ++j) scrap_info[j - (k - 1)] = scrap_info[j];
    lo -= k - 1;
  }
  move_window(move, rule);
}

void collapse(int first, int k, int category, int move, int rule) {
  if (k == 1) {
    scrap_info[first].category = uint8_t(category);
    move_window(move, rule);
    return;
  }
  for (int j = first; j < first + k; ++j) append_scrap_text(j);
  combine(first, k, category, move, rule);
}

int translate_scraps() {
  // What the rules add comes from no line of the author's.
  appending_place = &no_place;
  pos = hi = scrap_base;
  lo = scrap_base - 1;
  if (trace_level == 2) print_trace_header();
  for (;;) {
    fill_window();
    // After a store has grown the step starts again (filling the window
    // does nothing more), so that the fast path is as if the stores were
    // fixed.
    if (tok_ptr + token_margin > int(capacity[setting_token]) - 1) [[unlikely]] {
      if (tok_ptr > max_tok_ptr) max_tok_ptr = tok_ptr;
      store_full("token", setting_token, uint64_t(tok_ptr) + token_margin + 1);
      continue;
    }
    if (text_ptr + text_margin > int(capacity[setting_text]) - 1) [[unlikely]] {
      if (text_ptr > max_text_ptr) max_text_ptr = text_ptr;
      store_full("text", setting_text, uint64_t(text_ptr) + text_margin + 1);
      continue;
    }
    if (pos > lo) break;
    left_math = right_math = math_any;
    try_rules();
    ++pos;
  }
  if (lo > scrap_base && trace_level == 1) {
    diag_printf("\nIrreducible scrap sequence in section %d:", int(cur_section));
    raise_to_warning();
    for (int j = scrap_base; j <= lo; ++j) {
      term_putc(' ');
      print_category(scrap_info[j].category);
    }
  }
  for (int j = scrap_base; j <= lo; ++j) {
    if (j != scrap_base) append_token(' ');
    if (scrap_info[j].math_flags % 4 == math_on) append_token('$');
    append_token(token(text_ref + scrap_info[j].translation));
    if (scrap_info[j].math_flags / 4 == math_on) append_token('$');
    if (tok_ptr + join_margin > int(capacity[setting_token]) - 1) {
      store_full("token", setting_token, uint64_t(tok_ptr) + join_margin + 1);
    }
  }
  close_text();
  appending_place = &current_place;
  return text_ptr - 1;
}

void reset_reduction_engine() {
  pos = 0;
  lo = 0;
  hi = 0;
}

}  // namespace doc_tool
