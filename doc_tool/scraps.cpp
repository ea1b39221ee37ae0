// Tokens, texts and scraps: the three stores of the pretty-printer, the
// bookkeeping that keeps TeX math mode consistent when translations are glued
// together, and the builder that turns the lexer's tokens into the initial
// sequence of categorised scraps.
#include "scraps.h"

#include <cstring>
#include <functional>

#include "copying.h"
#include "lexer.h"
#include "translation.h"
#include "utf8.h"

namespace doc_tool {

token *tok_mem;
int tok_ptr = 1, max_tok_ptr = 1;
int *tok_start;
int text_ptr = 1, max_text_ptr = 1;
scrap *scrap_info;
int last_scrap = 0, max_scr_ptr = 0, scrap_base = 1;
int left_math = math_any, right_math = math_any;

// Room a builder needs before it makes one more scrap.
constexpr int scrap_room = 10;
constexpr int token_room = 20;
constexpr int text_room = 10;
// A string literal is cut into groups of this many characters.
constexpr int string_group = 20;

namespace {

// The sizes are at most 10^8, so the sums stay within int.
inline bool scrap_room_short(int room) { return last_scrap + room > int(capacity[setting_scrap]) - 1; }
inline bool token_room_short(int room) { return tok_ptr + room > int(capacity[setting_token]) - 1; }
inline bool text_room_short(int room) { return text_ptr + room > int(capacity[setting_text]) - 1; }

// Records how far the stores went and stops the run: the store of `setting`
// is too full for another scrap.
[[noreturn]] void stores_exhausted(capacity_setting setting) {
  if (tok_ptr > max_tok_ptr) max_tok_ptr = tok_ptr;
  if (text_ptr > max_text_ptr) max_text_ptr = text_ptr;
  if (last_scrap > max_scr_ptr) max_scr_ptr = last_scrap;
  capacity_exceeded("scrap/token/text", setting);
}

void append_checked(token t) {
  check_two_token_slots();
  append_token(t);
}

// A byte of 128 or more always travels behind quoted_byte_tok, so that it is
// never taken for a special token.
void append_quoted_byte(unsigned char c) {
  append_checked(quoted_byte_tok);
  append_checked(c);
}

bool lies_in(const char *p, const char *array, int size) {
  std::less_equal<const char *> le;
  return le(array, p) && std::less<const char *>()(p, array + size);
}

// The end of the array that holds the current token's text: the lexer leaves
// constants and strings in name_buffer and everything else in line_buf.  The
// "@@" test looks one byte beyond the text, but never beyond this.
const char *token_array_end() {
  if (lies_in(token_first, name_buffer, name_buffer_size)) return name_buffer + name_buffer_size;
  if (lies_in(token_first, line_buf, line_buf_size)) return line_buf + line_buf_size;
  return token_end;
}

bool needs_escape(unsigned char c) {
  return c == ' ' || c == '\\' || (c != '\0' && std::strchr("#%$^{}~&_", c) != nullptr);
}

// Copies the text of a constant, string or verbatim text.  A positive group
// size cuts the text into groups of that many characters; -1 never cuts.
// Without the classic limits a cut waits for the end of a UTF-8 character.
void append_literal(int count) {
  const char *limit = token_array_end();
  const char *j = token_first;
  const bool whole_characters = !classic_mode();
  int sequence_left = 0;  // bytes of the current UTF-8 character still to come
  while (j < token_end) {
    if (count == 0 && sequence_left == 0) {
      append_string("}\\)\\.{");
      count = string_group;
    }
    unsigned char c = static_cast<unsigned char>(*j);
    if (c >= 128) {
      if (sequence_left > 0) {
        sequence_left--;
      } else if (whole_characters) {
        int n = utf8_sequence_length(reinterpret_cast<const unsigned char *>(j), reinterpret_cast<const unsigned char *>(token_end));
        if (n > 0) sequence_left = n - 1;
      }
      append_quoted_byte(c);
      j++;
    } else {
      if (needs_escape(c)) {
        append_token('\\');
      } else if (c == '@') {
        if (j + 1 < limit && j[1] == '@') {
          j++;
        } else {
          report_error("! Double @ should be used in strings");
        }
      }
      append_checked(static_cast<unsigned char>(*j));
      j++;
    }
    if (count != 0) count--;
  }
  append_token('}');
}

// The text of "@t ... @>": copied as it stands, except that an "@" passes on
// the character after it.
void append_tex_string() {
  append_string("\\hbox{");
  const char *j = token_first;
  while (j < token_end) {
    if (*j == '@' && j + 1 < token_end) j++;
    unsigned char c = static_cast<unsigned char>(*j++);
    if (c >= 128) {
      append_quoted_byte(c);
    } else {
      append_checked(c);
    }
  }
  append_token('}');
}

void make_scrap(const char *tex, int category, int mode) {
  append_string(tex);
  new_scrap(category, mode);
}

void make_char_scrap(int c, int category, int mode) {
  append_token(token(c));
  new_scrap(category, mode);
}

// The "<" not yet matched by a ">" since the last ";", "{" or "}".
int open_angles;

// Appends and makes scraps for one lexer token, as the scrap table says.
void append_code(int code) {
  if (code == '<') {
    open_angles++;
  } else if (code == '>' && open_angles > 0) {
    open_angles--;
  } else if (code == ';' || code == '{' || code == '}') {
    open_angles = 0;
  }
  switch (code) {
    case '!': make_scrap("\\R", cat_unop, math_on); break;
    case '~': make_scrap("\\CM", cat_unop, math_on); break;
    case op_increment: make_scrap("\\PP", cat_unop, math_on); break;
    case op_decrement: make_scrap("\\MM", cat_unop, math_on); break;
    case '+':
    case '-': make_char_scrap(code, cat_ubinop, math_on); break;
    case '#': make_scrap("\\#", cat_ubinop, math_on); break;
    case '*': make_char_scrap(code, cat_ubinop_maybe, math_on); break;
    case '&': make_scrap("\\AND", cat_ubinop_maybe, math_on); break;
    case '.':
      // Beyond classic C a "." after "{" or "," begins a designator.
      if (!classic_mode() && last_scrap >= scrap_base &&
          (scrap_info[last_scrap].category == cat_open_brace || scrap_info[last_scrap].category == cat_comma)) {
        make_char_scrap(code, cat_designator, math_on);
        break;
      }
      make_char_scrap(code, cat_binop, math_on);
      break;
    case '/': make_char_scrap(code, cat_binop, math_on); break;
    case '=': make_scrap("\\K", cat_binop, math_on); break;
    case '|': make_scrap("\\OR", cat_binop, math_on); break;
    case '^': make_scrap("\\XOR", cat_binop, math_on); break;
    case '%': make_scrap("\\MOD", cat_binop, math_on); break;
    case op_not_equal: make_scrap("\\I", cat_binop, math_on); break;
    case op_less_equal: make_scrap("\\Z", cat_binop, math_on); break;
    case op_greater_equal: make_scrap("\\G", cat_binop, math_on); break;
    case op_equal: make_scrap("\\E", cat_binop, math_on); break;
    case op_logical_and: make_scrap("\\W", cat_binop, math_on); break;
    case op_logical_or: make_scrap("\\V", cat_binop, math_on); break;
    case op_arrow: make_scrap("\\MG", cat_binop, math_on); break;
    case op_shift_right:
      // Beyond classic C a ">>" that closes two open "<" closes two
      // template argument lists.
      if (!classic_mode() && open_angles >= 2) {
        make_scrap("\\rangle", cat_gt, math_on);
        make_scrap("\\rangle", cat_gt, math_on);
        open_angles -= 2;
        break;
      }
      make_scrap("\\GG", cat_binop, math_on);
      break;
    case op_shift_left: make_scrap("\\LL", cat_binop, math_on); break;
    case op_dot_member_pointer: make_scrap("\\PA", cat_binop, math_on); break;
    case op_arrow_member_pointer: make_scrap("\\MGA", cat_binop, math_on); break;
    case op_ellipsis: make_scrap("\\,\\ldots\\,", cat_raw, math_on); break;
    case op_scope: make_scrap("\\DC", cat_scope, math_any); break;
    case '?': make_scrap("\\?", cat_question, math_on); break;
    case '<': make_scrap("\\langle", cat_lt, math_on); break;
    case '>': make_scrap("\\rangle", cat_gt, math_on); break;
    case '(':
    case '[': make_char_scrap(code, cat_open_paren, math_any); break;
    case ')':
    case ']': make_char_scrap(code, cat_close_paren, math_any); break;
    case '{': make_scrap("\\{", cat_open_brace, math_on); break;
    case '}': make_scrap("\\}", cat_close_brace, math_on); break;
    case ',': make_char_scrap(',', cat_comma, math_on); break;
    case ';': make_char_scrap(';', cat_semicolon, math_any); break;
    case ':': make_char_scrap(':', cat_colon, math_off); break;

    case tok_identifier: append_identifier(true); break;
    case tok_directive:
      if (directive_category == 0) {  // a stray control character, not a directive
        append_token(inserted_tok);
        make_char_scrap(code, cat_insert, math_any);
        break;
      }
      append_token(token(reserved_ref + lookup_identifier(token_first, token_end, kind_ordinary)));
      new_scrap(directive_category, math_any);
      break;
    case tok_constant:
      append_string("\\T{");
      append_literal(-1);
      new_scrap(cat_exp, math_any);
      break;
    case tok_string:
      append_string("\\.{");
      append_literal(string_group);
      new_scrap(cat_exp, math_any);
      break;
    case ctl_verbatim:
      append_string("\\vb{");
      append_literal(-1);
      new_scrap(cat_exp, math_any);
      break;
    case ctl_tex_string: append_tex_string(); break;  // joins the next scrap
    case ctl_section_name:
      append_token(token(section_ref + last_section_name));
      new_scrap(cat_section, math_any);
      new_scrap(cat_exp, math_on);
      break;
    case tok_preproc_begin:
      append_token(force_tok);
      append_token(preproc_tok);
      make_scrap("\\#", cat_preproc_open, math_off);
      break;
    case tok_preproc_end: make_char_scrap(force_tok, cat_preproc_close, math_off); break;
    case ctl_thin_space: make_scrap("\\,", cat_insert, math_any); break;
    case ctl_optional_break:
      append_token(opt_break_tok);
      make_char_scrap('0', cat_insert, math_any);
      break;
    case ctl_force_break: make_char_scrap(force_tok, cat_insert, math_off); break;
    case ctl_big_force_break: make_char_scrap(big_force_tok, cat_insert, math_off); break;
    case ctl_no_break:
      append_token(cancel_all_tok);
      append_token(null_tok);
      append_token(space_break_tok);
      append_token(null_tok);
      make_char_scrap(cancel_all_tok, cat_insert, math_off);
      break;
    case ctl_pseudo_semi: new_scrap(cat_semicolon, math_any); break;
    case ctl_begin_arg: new_scrap(cat_arg_open, math_any); break;
    case ctl_end_arg: new_scrap(cat_arg_close, math_any); break;
    case ctl_join: make_scrap("\\J", cat_insert, math_off); break;
    case ctl_output_macros:
      append_token(force_tok);
      append_string("\\ATH");
      make_char_scrap(force_tok, cat_insert, math_off);
      break;
    case ctl_ignore:
    case ctl_hidden_text:
    case ctl_roman_index:
    case ctl_wildcard_index:
    case ctl_typewriter_index: break;
    default:
      append_token(inserted_tok);
      make_char_scrap(code, cat_insert, math_any);
  }
}

}  // namespace

void check_scrap_room() {
  if (scrap_room_short(scrap_room)) stores_exhausted(setting_scrap);
  if (token_room_short(token_room)) stores_exhausted(setting_token);
  if (text_room_short(text_room)) stores_exhausted(setting_text);
}

void check_two_token_slots() {
  if (token_room_short(2)) capacity_exceeded("token", setting_token);
}

void append_string(const char *text) {
  for (; *text != '\0'; text++) append_checked(static_cast<unsigned char>(*text));
}

void close_text() {
  if (text_room_short(1)) capacity_exceeded("text", setting_text);
  tok_start[++text_ptr] = tok_ptr;
}

void new_scrap(int category, int mode) {
  if (scrap_room_short(1)) stores_exhausted(setting_scrap);
  scrap &s = scrap_info[++last_scrap];
  s.category = uint8_t(category);
  s.math_flags = uint8_t(5 * mode);
  s.translation = uint32_t(text_ptr);
  close_text();
}

void append_math_token(token t) {
  if (t == ' ' || (t >= cancel_all_tok && t <= big_force_tok)) {
    if (right_math == math_any) {
      left_math = math_off;
    } else if (right_math == math_on) {
      append_string("{}$");
    }
    right_math = math_off;
  } else {
    if (right_math == math_any) {
      left_math = math_on;
    } else if (right_math == math_off) {
      append_string("${}");
    }
    right_math = math_on;
  }
  append_token(t);
}

void append_scrap_text(int s) {
  int left = scrap_info[s].math_flags % 4;
  int right = scrap_info[s].math_flags / 4;
  if (left == math_off) {
    if (right_math == math_any) {
      left_math = math_off;
    } else if (right_math == math_on) {
      append_string("{}$");
    }
    right_math = right;
  } else if (left == math_on) {
    if (right_math == math_any) {
      left_math = math_on;
    } else if (right_math == math_off) {
      append_string("${}");
    }
    right_math = right;
  }
  append_token(token(text_ref + scrap_info[s].translation));
}

void append_identifier(bool make_scrap) {
  name_index p = lookup_identifier(token_first, token_end, kind_ordinary);
  int k = kind_of(p);
  if (k > kind_custom) {
    append_token(token(reserved_ref + p));
    if (make_scrap) {
      if (k == cat_alfop) {
        new_scrap(cat_ubinop, math_on);
      } else if (k == kind_reserved_exp) {
        new_scrap(cat_exp, math_any);
      } else {
        new_scrap(k, math_any);
      }
    }
  } else {
    append_token(token(ident_ref + p));
    if (make_scrap) {
      new_scrap(k == kind_function_template ? cat_ftemplate : cat_exp, k == kind_custom ? math_on : math_any);
    }
  }
}

void build_scraps(int stop_code) {
  for (;;) {
    if (next_code >= ctl_format && next_code != stop_code) return;
    check_scrap_room();
    append_code(next_code);
    next_code = next_token();
    if (next_code == '|' || next_code == tok_long_comment || next_code == tok_short_comment) return;
  }
}

void build_outer_scraps() {
  while (next_code < ctl_format) {
    if (next_code != tok_long_comment && next_code != tok_short_comment) {
      build_scraps(0);
      continue;
    }
    check_scrap_room();
    bool long_comment = next_code == tok_long_comment;
    append_token(cancel_tok);
    append_token(inserted_tok);
    append_string(long_comment ? "\\C{" : "\\SHC{");
    int balance = transcribe_comment(long_comment, 1);
    next_code = 0;
    // Each stretch of C text between bars is translated on its own and
    // joined to the comment's TeX so far.
    while (balance > 0) {
      int tex_so_far = text_ptr;
      close_text();
      int c_text = translate_inline_c();
      append_token(token(text_ref + tex_so_far));
      if (option_flags['e']) append_string("\\PB{");
      append_token(token(inner_text_ref + c_text));
      if (option_flags['e']) append_string("}");
      if (next_code == '|') {
        balance = transcribe_comment(long_comment, balance);
        next_code = 0;
      } else {
        balance = 0;
      }
    }
    append_token(force_tok);
    new_scrap(cat_insert, math_off);
  }
}

void empty_stores() {
  open_angles = 0;
  tok_ptr = 1;
  text_ptr = 1;
  tok_start[0] = tok_start[1] = 1;
  last_scrap = 0;
  scrap_base = 1;
}

void reset_scraps() {
  reserve_store(tok_mem, capacity[setting_token], setting_token);
  reserve_store(tok_start, capacity[setting_text], setting_text);
  reserve_store(scrap_info, capacity[setting_scrap], setting_scrap);
  empty_stores();
  max_tok_ptr = 1;
  max_text_ptr = 1;
  max_scr_ptr = 0;
  left_math = right_math = math_any;
}

}  // namespace doc_tool
