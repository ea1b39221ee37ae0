// The first pass proper: limbo with its "@l" translations, then every
// section, whose macros and pieces of C code are stored as replacement texts
// and linked into the unnamed chain or the chain of their section name.
#include <cstdio>
#include <cstring>

#include "code_tool.h"
#include "run_frame.h"
#include "source_reader.h"

namespace code_tool {

int pending_control;
uint32_t last_unnamed_text;
void (*token_read_hook)(uint32_t token_offset, int token) = nullptr;

namespace {

// The section count, kept apart from cur_section, so that no section mark
// can ever stand for a wrong section.
uint32_t sections_read;

// The last piece of each section name's chain, where the next piece is hung.
uint32_t *last_piece;

inline int hex_value(unsigned char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

inline bool is_octal_digit(unsigned char c) { return c >= '0' && c <= '7'; }

// "@l" followed by two hexadecimal digits naming a byte from 0x80 up and
// the string that replaces that byte in identifiers.
void read_translation() {
  while (scan_pos < line_end && is_white(*scan_pos)) scan_pos++;
  scan_pos += 3;
  if (scan_pos > line_end || !is_hex_digit(scan_pos[-3]) || is_octal_digit(scan_pos[-3]) ||
      !is_hex_digit(scan_pos[-2]) || !is_white(scan_pos[-1])) {
    report_error("! Improper hex number following @l");
    return;
  }
  int byte = hex_value(scan_pos[-3]) * 16 + hex_value(scan_pos[-2]);
  while (scan_pos < line_end && is_white(*scan_pos)) scan_pos++;
  const char *begin = scan_pos;
  while (scan_pos < line_end && (is_letter(*scan_pos) || is_digit(*scan_pos) || *scan_pos == '_')) scan_pos++;
  int length = int(scan_pos - begin);
  if (length > max_translation_length) {
    report_error("! Replacement string in @l too long");
    return;
  }
  std::memcpy(translation_table[byte - 0x80], begin, size_t(length));
  translation_table[byte - 0x80][length] = '\0';
}

// Value of the character constant whose characters follow "@'".
int ascii_constant_value() {
  const unsigned char *c = reinterpret_cast<const unsigned char *>(token_text.first);
  if (c[0] != '\\') return c[0];
  unsigned char d = c[1];
  if (is_octal_digit(d)) {
    int value = d - '0';
    if (is_octal_digit(c[2])) {
      value = 8 * value + c[2] - '0';
      if (value < 32 && is_octal_digit(c[3])) value = 8 * value + c[3] - '0';
    }
    return value;
  }
  switch (d) {
    case '"': return 34;
    case '\'': return 39;
    case '?': return 63;
    case '\\': return 92;
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    case 'x':
      if (!is_hex_digit(c[2])) return 'x';
      if (!is_hex_digit(c[3])) return hex_value(c[2]);
      return 16 * hex_value(c[2]) + hex_value(c[3]);
    default:
      report_error("! Unrecognized escape sequence");
      return d;
  }
}

// A string, constant or verbatim text as a group: delimiter, the characters
// with "@@" made one "@", delimiter.
void store_group(int delimiter) {
  append_token_byte(delimiter);
  for (const char *k = token_text.first; k < token_text.end; k++) {
    if (*k == '@') {
      if (k + 1 < token_text.end && k[1] == '@') {
        k++;
      } else {
        report_error("! Double @ should be used in string");
      }
    }
    // A line end inside a raw string is written as a line end, outside the
    // string's group, so that no backslash joins the lines.
    if (*k == '\n' && raw_string_token) {
      append_token_byte(delimiter);
      append_token_byte(tok_newline);
      append_token_byte(delimiter);
      continue;
    }
    append_token_byte(static_cast<unsigned char>(*k));
  }
  append_token_byte(delimiter);
}

void store_ascii_constant() {
  char digits[4];
  int length = std::snprintf(digits, sizeof digits, "%d", ascii_constant_value());
  append_token_byte(tok_constant);
  for (int i = 0; i < length; i++) append_token_byte(digits[i]);
  append_token_byte(tok_constant);
}

// A section name followed by "=" (or "+=") inside C code is most likely the
// start of a new section whose "@ " was forgotten.
void check_for_missing_section_start() {
  const char *k = scan_pos;
  while (k < line_end && *k == ' ') k++;
  if (k < line_end && *k == '+') k++;
  while (k < line_end && *k == ' ') k++;
  if (k < line_end && *k == '=') report_error("! Missing `@ ' before a named section");
}

// "@d": the macro's name, a blank for a macro without parameters, its body.
void read_definition() {
  int t;
  do {
    t = next_token();
  } while (t == tok_newline);
  if (t != tok_identifier) {
    report_error("! Definition flushed, must start with identifier");
    pending_control = t;
    return;
  }
  if (token_read_hook != nullptr) token_read_hook(token_next, t);
  append_identifier_ref(lookup_identifier(token_text.first, token_text.end, 0));
  if (*scan_pos != '(') {
    append_token_byte(tok_string);
    append_token_byte(' ');
    append_token_byte(tok_string);
  }
  uint32_t text = scan_replacement(true);
  text_table[text].link = 0;
}

// Hangs a finished piece of code on the unnamed chain or on the chain of
// section name p.
void link_piece(name_index p, uint32_t piece) {
  if (p == 0) {
    text_table[last_unnamed_text].link = piece;
    last_unnamed_text = piece;
  } else {
    if (name_dir[p].value == 0) {
      name_dir[p].value = piece;
    } else {
      text_table[last_piece[p]].link = piece;
    }
    last_piece[p] = piece;
  }
  text_table[piece].link = chain_end;
}

}  // namespace

void reset_section_reader() {
  pending_control = 0;
  last_unnamed_text = 0;
  sections_read = 0;
  reserve_growing_store(last_piece, setting_name);
}

void scan_limbo() {
  for (;;) {
    if (scan_pos > line_end && !next_line()) return;
    line_end[1] = '@';
    while (*scan_pos != '@') scan_pos++;
    if (scan_pos > line_end) continue;
    unsigned char c = scan_pos[1];
    scan_pos += 2;
    switch (control_code_table[c]) {
      case ctl_section_start:
        return;
      case '@':
      case ctl_format:
        break;
      case ctl_translation:
        read_translation();
        break;
      case ctl_control_text:
        if (c == 'q' || c == 'Q') {
          skip_control_text();
          break;
        }
        [[fallthrough]];
      default:
        report_error("! Double @ should be used in limbo");
    }
  }
}

void read_section() {
  cur_section++;
  sections_read++;
  suppress_line_marks = true;
  if (scan_pos > line_buf && scan_pos[-1] == '*' && option_flags['p']) {
    term_printf("*%d", int(cur_section));
    term_flush();
  }
  name_index name = 0;
  pending_control = 0;
  for (;;) {
    while (pending_control < ctl_definition) {
      pending_control = skip_to_control();
      if (pending_control == ctl_section_name) {
        scan_pos -= 2;
        pending_control = next_token();
      }
    }
    if (pending_control == ctl_definition) {
      read_definition();
      continue;
    }
    if (pending_control == ctl_begin_code) break;
    if (pending_control != ctl_section_name) return;
    name = last_section_name;
    do {
      pending_control = next_token();
    } while (pending_control == '+');
    if (pending_control == '=' || pending_control == op_equal) break;
    name = 0;
  }
  source_switched = 0;
  suppress_line_marks = false;
  if (sections_read > capacity[setting_section_number]) {
    store_full("section number", setting_section_number, uint64_t(sections_read) + 1);
  }
  append_section_mark(cur_section);
  link_piece(name, scan_replacement(false));
}

uint32_t scan_replacement(bool macro) {
  if (!macro) store_line_mark();
  int t;
  for (;;) {
    t = next_token();
    if (token_read_hook != nullptr && t != tok_newline && t != ctl_section_start) token_read_hook(token_next, t);
    switch (t) {
      case tok_identifier:
        append_identifier_ref(lookup_identifier(token_text.first, token_text.end, 0));
        continue;
      case tok_string:
      case tok_constant:
        store_group(t);
        continue;
      case ')':
        append_token_byte(')');
        if (macro) append_token_byte(' ');
        continue;
      case ctl_ascii_constant:
        store_ascii_constant();
        continue;
      case ctl_output_macros:
        append_two_byte_token(macro_output_mark);
        store_line_mark();
        continue;
      case ctl_format:
      case ctl_definition:
      case ctl_begin_code:
        if (macro) break;
        report_error("! @d, @f and @c are ignored in C text");
        continue;
      case ctl_section_name:
        if (macro) break;
        check_for_missing_section_start();
        append_section_ref(last_section_name);
        store_line_mark();
        continue;
      case ctl_section_start:
        break;
      default:
        append_token_byte(t);
        continue;
    }
    break;
  }
  pending_control = t;
  if (text_next > capacity[setting_text] - 1) store_full("text", setting_text, uint64_t(text_next) + 1);
  uint32_t finished = text_next++;
  text_table[text_next].tokens_begin = token_next;
  return finished;
}

}  // namespace code_tool
