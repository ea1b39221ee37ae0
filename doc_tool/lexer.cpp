// The documentation tool's lexer: one token of C text per call, read in
// place from the current line; constants, strings and section names are
// assembled in name_buffer.  Beside it the scanners that skip control texts,
// limbo and commentary in the first pass.
#include "lexer.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "cross_references.h"
#include "raw_string.h"
#include "driver.h"
#include "section_places.h"

namespace doc_tool {

char name_buffer[name_buffer_size];
char *token_first = name_buffer;
char *token_end = name_buffer;
name_index last_section_name;
char section_name_opener;
bool in_preprocessor_line;
bool in_include_line;
int trace_level;
int next_code;
int directive_category;
bool directive_expected;
bool declared_c;
int literal_suffix_length;

void reset_lexer() {
  name_buffer[0] = ' ';
  token_first = token_end = name_buffer;
  last_section_name = 0;
  section_name_opener = 0;
  in_preprocessor_line = in_include_line = false;
  trace_level = 0;
  next_code = 0;
  directive_category = 0;
  directive_expected = false;
  declared_c = false;
  literal_suffix_length = 0;
}

namespace {

// Character classes in the plain ASCII sense: a byte of 128 or more is never
// a letter, a digit or white space, but it does continue an identifier.
constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_hex_digit(unsigned char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr auto identifier_chars = [] {
  std::array<bool, 256> continues{};
  for (int c = 0; c < 256; c++) continues[c] = is_letter(c) || is_digit(c) || c == '_' || c == '$' || c >= 0x80;
  return continues;
}();

inline unsigned char at(const char *p) { return static_cast<unsigned char>(*p); }

// The last filled position of name_buffer while a token is assembled.
int fill;

inline void store(char c) {
  if (fill < max_name_text) name_buffer[++fill] = c;
}

inline void copy_digits() {
  while (is_digit(at(scan_pos))) store(*scan_pos++);
}

inline void deliver_name_buffer() {
  token_first = name_buffer + 1;
  token_end = name_buffer + 1 + fill;
}

// Digits of the given kind; beyond classic C a "'" between two of them is a
// digit separator and is kept.
template <typename Digit>
void copy_digits_of(Digit is_kind) {
  for (;;) {
    if (is_kind(at(scan_pos))) {
      store(*scan_pos++);
    } else if (*scan_pos == '\'' && !classic_mode() && scan_pos + 1 < line_end && fill > 0 &&
               is_kind(at(scan_pos - 1)) && is_kind(at(scan_pos + 1))) {
      store(*scan_pos++);
    } else {
      return;
    }
  }
}

// A number, coded: "~" for octal, "^" for hexadecimal, "_" for the
// exponent's "e" and "$" before each suffix letter, in upper case.  Beyond
// classic C a hexadecimal floating constant keeps its "." and its "p"
// exponent, a binary constant its "0b", and the suffixes "z" and "wb" are
// suffix letters too.
int scan_number(unsigned char c) {
  fill = 0;
  bool modern = !classic_mode();
  if (c == '\\') {
    store('~');
    copy_digits();
  } else if (c == '0' && (*scan_pos == 'x' || *scan_pos == 'X')) {
    scan_pos++;
    store('^');
    if (!modern) {
      while (is_hex_digit(at(scan_pos))) store(*scan_pos++);
    } else {
      copy_digits_of(is_hex_digit);
      if (*scan_pos == '.') {
        store(*scan_pos++);
        copy_digits_of(is_hex_digit);
      }
      if ((*scan_pos == 'p' || *scan_pos == 'P') && scan_pos + 1 < line_end) {
        store('p');
        scan_pos++;
        if (*scan_pos == '+' || *scan_pos == '-') store(*scan_pos++);
        copy_digits_of(is_digit);
      }
    }
  } else if (modern && c == '0' && (*scan_pos == 'b' || *scan_pos == 'B') && (scan_pos[1] == '0' || scan_pos[1] == '1')) {
    store('0');
    store(*scan_pos++);
    copy_digits_of([](unsigned char d) { return d == '0' || d == '1'; });
  } else if (c == '0' && is_digit(at(scan_pos))) {
    store('~');
    copy_digits_of(is_digit);
  } else {
    store(char(c));
    for (;;) {
      if (*scan_pos == '.') {
        store(*scan_pos++);
      } else if (is_digit(at(scan_pos)) || (modern && *scan_pos == '\'')) {
        int before = fill;
        copy_digits_of(is_digit);
        if (fill == before) break;
      } else {
        break;
      }
    }
    if (*scan_pos == 'e' || *scan_pos == 'E') {
      scan_pos++;
      store('_');
      if (*scan_pos == '+' || *scan_pos == '-') store(*scan_pos++);
      copy_digits_of(is_digit);
    }
  }
  for (;;) {
    char s = *scan_pos;
    bool suffix = s == 'u' || s == 'U' || s == 'l' || s == 'L' || s == 'f' || s == 'F';
    if (modern && !suffix) {
      suffix = s == 'z' || s == 'Z' || ((s == 'w' || s == 'W') && (scan_pos[1] == 'b' || scan_pos[1] == 'B'));
      if (suffix && (s == 'w' || s == 'W')) {
        store('$');
        store('W');
        scan_pos++;
        s = 'B';
      }
    }
    if (suffix) {
      scan_pos++;
      store('$');
      store(char(s >= 'a' ? s - 'a' + 'A' : s));
    } else {
      break;
    }
  }
  // Beyond classic C the name right behind a number is its user-defined
  // suffix ("10_km", "1.5ms").
  literal_suffix_length = 0;
  if (modern) {
    int before = fill;
    while (scan_pos < line_end && identifier_chars[at(scan_pos)]) store(*scan_pos++);
    literal_suffix_length = fill - before;
  }
  deliver_name_buffer();
  return tok_constant;
}

// Prints the first 25 characters of name_buffer's text after a "too long"
// message.
void show_too_long(const char *message) {
  diag_write(message);
  diag_write(std::string_view(name_buffer + 1, 25));
  diag_write("...");
}

int scan_string_rest(char delimiter);

// A string or character constant with its delimiters; c has just been
// passed.  A backslash at the end of a line continues the string on the
// next line, and both vanish.
int scan_string(unsigned char c) {
  fill = 0;
  if (c == '\'' && scan_pos - 2 >= line_buf && scan_pos[-2] == '@') {
    store('@');
    store('@');
  }
  store(char(c));
  char delimiter = char(c);
  if (c == 'L') {
    delimiter = *scan_pos++;
    store(delimiter);
  } else if (c == '<') {
    delimiter = '>';
  }
  return scan_string_rest(delimiter);
}

// The rest of a string after its opening delimiter; beyond classic C a
// literal suffix right behind the closing quote belongs to it.
int scan_string_rest(char delimiter) {
  for (;;) {
    if (scan_pos >= line_end) {
      if (line_end == line_buf || line_end[-1] != '\\') {
        report_error("! String didn't end");
        scan_pos = line_end;
        break;
      }
      if (!next_line()) {
        report_error("! Input ended in middle of string");
        scan_pos = line_buf;
        break;
      }
      continue;
    }
    char ch = *scan_pos++;
    if (ch == delimiter) {
      store(ch);
      if (delimiter != '>' && !classic_mode()) {
        while (scan_pos < line_end && identifier_chars[at(scan_pos)]) store(*scan_pos++);
      }
      break;
    }
    if (ch == '\\') {
      if (scan_pos >= line_end) continue;
      store(ch);
      ch = *scan_pos++;
    }
    store(ch);
  }
  if (fill >= max_name_text) {
    show_too_long("\n! String too long: ");
    raise_to_error();
  }
  deliver_name_buffer();
  return tok_string;
}

// A raw string literal after its prefix and quote: the delimiter of up to 16
// characters, "(", the characters as they stand, ")", the delimiter and a
// quote.  A line end inside it is kept, and ends the line of the typeset
// string too.
int scan_raw_string_rest() {
  const char *delimiter = scan_pos;
  while (scan_pos < line_end && *scan_pos != '(' && *scan_pos != '"' && scan_pos - delimiter < 16) {
    store(*scan_pos++);
  }
  if (scan_pos >= line_end || *scan_pos != '(') {
    report_error("! String didn't end");
    scan_pos = line_end;
    deliver_name_buffer();
    return tok_string;
  }
  raw_string_end closing({delimiter, size_t(scan_pos - delimiter)});
  store(*scan_pos++);
  for (;;) {
    if (scan_pos >= line_end) {
      if (!next_line()) {
        report_error("! Input ended in middle of string");
        scan_pos = line_buf;
        break;
      }
      // A new section ends a raw string that was never closed.
      if (line_buf[0] == '@' && control_code_of(line_buf[1]) == ctl_section_start) {
        report_error("! String didn't end");
        break;
      }
      store('\n');
      continue;
    }
    if (closing.at(scan_pos, line_end)) {
      for (size_t i = 0; i < closing.length(); i++) store(*scan_pos++);
      while (scan_pos < line_end && identifier_chars[at(scan_pos)]) store(*scan_pos++);
      break;
    }
    store(*scan_pos++);
  }
  if (fill >= max_name_text) {
    show_too_long("\n! String too long: ");
    raise_to_error();
  }
  deliver_name_buffer();
  return tok_string;
}

// Whether the identifier token_first..token_end, with a quote right behind
// it, is the prefix of a string: u8, u, U or L, or R after one of them or
// alone for a raw string.
bool is_string_prefix(bool &raw) {
  std::string_view w(token_first, size_t(token_end - token_first));
  raw = w == "R" || w == "LR" || w == "uR" || w == "UR" || w == "u8R";
  if (raw) return *scan_pos == '"';
  return w == "u8" || w == "u" || w == "U";
}

// A string whose prefix is token_first..token_end; the quote comes next.
int scan_prefixed_string(bool raw) {
  fill = 0;
  for (const char *p = token_first; p < token_end; p++) store(*p);
  char delimiter = *scan_pos++;
  store(delimiter);
  return raw ? scan_raw_string_rest() : scan_string_rest(delimiter);
}

// The verbatim text after "@=", up to "@>" on the same line.  Its first
// character always belongs to the text.
int scan_verbatim() {
  token_first = scan_pos;
  line_end[1] = '@';
  line_end[2] = '>';
  char *p = scan_pos + 1;
  while (p[0] != '@' || p[1] != '>') p++;
  token_end = p;
  scan_pos = p + 2;
  if (p == line_end + 1) report_error("! Verbatim string didn't end");
  return ctl_verbatim;
}

// A section name up to "@>": runs of white space, line ends included,
// become one blank; a doubled "@" stays doubled.  The name is looked up, an
// abbreviation when it ends with "...".
void scan_section_name(char opener) {
  section_name_opener = opener;
  int k = 0;
  begin_section_place();
  bool filled = false;  // k has reached the last position: characters were dropped
  for (;;) {
    if (scan_pos > line_end) {
      if (!next_line()) {
        place_at_section_start("the input ends here");
        report_error("! Input ended in section name");
        scan_pos = line_buf + 1;
        break;
      }
    }
    char c = *scan_pos;
    if (c == '@') {
      char d = scan_pos[1];
      if (d == '>') {
        scan_pos += 2;
        break;
      }
      if (control_code_of(d) == ctl_section_start) {
        place_at_section_start("a section starts here");
        report_error("! Section name didn't end");
        break;
      }
      if (d != '@') {
        report_error("! Control codes are forbidden in section name");
        break;
      }
      if (k < max_name_text) name_buffer[++k] = '@';
      scan_pos++;
    }
    scan_pos++;
    if (k < max_name_text) k++;
    if (k == max_name_text) filled = true;
    if (is_white_space(static_cast<unsigned char>(c))) {
      c = ' ';
      if (name_buffer[k - 1] == ' ') k--;
    }
    name_buffer[k] = c;
  }
  if (filled) {
    place_at_section_name();
    show_too_long("\n! Section name too long: ");
    raise_to_warning();
  }
  if (name_buffer[k] == ' ' && k > 0) k--;
  if (k >= 4 && name_buffer[k] == '.' && name_buffer[k - 1] == '.' && name_buffer[k - 2] == '.') {
    last_section_name = lookup_section_name(name_buffer + 1, name_buffer + k - 3, true);
  } else {
    last_section_name = lookup_section_name(name_buffer + 1, name_buffer + k, false);
  }
  record_section_place(last_section_name);
  next_ref_mark = 0;
}

// The character after "@": a code to return, or 0 when the lexer carries
// the code out itself and scanning goes on.
int scan_control_code() {
  unsigned char d = at(scan_pos++);
  int code = ctl_codes[d];
  switch (code) {
    case ctl_verbatim:
      return scan_verbatim();
    case ctl_underline:
      next_ref_mark = ref_defined;
      return -1;
    case ctl_hidden_text:
    case ctl_roman_index:
    case ctl_wildcard_index:
    case ctl_typewriter_index:
    case ctl_tex_string:
      scan_control_text();
      return code;
    case ctl_ascii_constant:
      return scan_string('\'');
    case ctl_trace:
      trace_level = d - '0';
      return -1;
    case ctl_translation:
      report_error("! Use @l in limbo only");
      return -1;
    case ctl_section_name:
      scan_section_name(char(d));
      return code;
    default:
      return code;
  }
}

// The words that name preprocessor directives: beyond classic C they are
// reserved only right after the "#" that begins a preprocessor line, and are
// ordinary identifiers everywhere else.
struct directive_word {
  std::string_view word;
  uint8_t category;
};
constexpr directive_word directive_words[] = {
    {"define", cat_define},  {"elif", cat_if},     {"elifdef", cat_if},      {"elifndef", cat_if},
    {"embed", cat_if},       {"endif", cat_if},    {"error", cat_if},        {"ifdef", cat_if},
    {"ifndef", cat_if},      {"include", cat_if},  {"include_next", cat_if}, {"line", cat_if},
    {"pragma", cat_if},      {"undef", cat_if},    {"warning", cat_if},      {"import", cat_if},
};

bool is_directive_word() {
  std::string_view w(token_first, size_t(token_end - token_first));
  for (const directive_word &d : directive_words) {
    if (d.word == w) {
      directive_category = d.category;
      return true;
    }
  }
  return false;
}

bool only_white_before(const char *p) {
  for (const char *k = line_buf; k < p; k++) {
    if (!is_white_space(at(k))) return false;
  }
  return true;
}

// A compound operator starting with c, looking only at characters before
// line_end; c itself when there is none.
int scan_operator(unsigned char c) {
  char d = scan_pos < line_end ? *scan_pos : ' ';
  char e = scan_pos + 1 < line_end ? scan_pos[1] : ' ';
  auto take = [](int length, int code) {
    scan_pos += length;
    return code;
  };
  switch (c) {
    case '!':
      if (d == '=') return take(1, op_not_equal);
      break;
    case '&':
      if (d == '&') return take(1, op_logical_and);
      break;
    case '+':
      if (d == '+') return take(1, op_increment);
      break;
    case '-':
      if (d == '-') return take(1, op_decrement);
      if (d == '>') return e == '*' ? take(2, op_arrow_member_pointer) : take(1, op_arrow);
      break;
    case '.':
      if (d == '*') return take(1, op_dot_member_pointer);
      if (d == '.' && e == '.') return take(2, op_ellipsis);
      break;
    case '/':
      if (d == '*') return take(1, tok_long_comment);
      if (d == '/') return take(1, tok_short_comment);
      break;
    case ':':
      if (d == ':') return take(1, op_scope);
      break;
    case '<':
      if (d == '=') return take(1, op_less_equal);
      if (d == '<') return take(1, op_shift_left);
      break;
    case '=':
      if (d == '=') return take(1, op_equal);
      break;
    case '>':
      if (d == '=') return take(1, op_greater_equal);
      if (d == '>') return take(1, op_shift_right);
      break;
    case '|':
      if (d == '|') return take(1, op_logical_or);
      break;
  }
  return c;
}

}  // namespace

int next_token() {
  bool after_hash = directive_expected;
  directive_expected = false;
  directive_category = 0;
  for (;;) {
    while (in_preprocessor_line && scan_pos == line_end - 1 && *scan_pos == '\\') {
      if (!next_line()) return ctl_section_start;
    }
    if (scan_pos >= line_end && in_preprocessor_line) {
      in_preprocessor_line = in_include_line = false;
      return tok_preproc_end;
    }
    if (scan_pos > line_end && !next_line()) return ctl_section_start;
    unsigned char c = at(scan_pos++);
    if (is_digit(c) || c == '\\' || (c == '.' && is_digit(at(scan_pos)))) return scan_number(c);
    if (c == '\'' || c == '"' || (c == 'L' && (*scan_pos == '\'' || *scan_pos == '"')) ||
        (c == '<' && in_include_line)) {
      return scan_string(c);
    }
    if (identifier_chars[c] && !is_digit(c)) {
      token_first = scan_pos - 1;
      while (identifier_chars[at(scan_pos)]) scan_pos++;
      token_end = scan_pos;
      if (!classic_mode()) {
        bool raw = false;
        if ((*scan_pos == '"' || *scan_pos == '\'') && scan_pos < line_end && is_string_prefix(raw)) {
          return scan_prefixed_string(raw);
        }
        if (after_hash && is_directive_word()) return tok_directive;
      }
      return tok_identifier;
    }
    if (c == '@') {
      int code = scan_control_code();
      if (code >= 0) return code;
      continue;
    }
    if (is_white_space(c)) continue;
    if (c == '#' && (scan_pos - 1 == line_buf || (!classic_mode() && !in_preprocessor_line && only_white_before(scan_pos - 1)))) {
      in_preprocessor_line = true;
      directive_expected = true;
      while (scan_pos < line_end && is_white_space(at(scan_pos))) scan_pos++;
      if (line_end - scan_pos >= 7 && std::equal(scan_pos, scan_pos + 7, "include")) in_include_line = true;
      return tok_preproc_begin;
    }
    // A stray byte whose value is the code of verbatim text has no text to
    // stand for: it is passed over like white space.
    if (c == ctl_verbatim) continue;
    return scan_operator(c);
  }
}

void scan_control_text() {
  token_first = scan_pos;
  line_end[1] = '@';
  for (;;) {
    while (*scan_pos != '@') scan_pos++;
    token_end = scan_pos;
    if (scan_pos == line_end + 1) {
      scan_pos = line_end;
      // Located at the code that opened it ("@^", "@t", ...).
      if (token_first - 2 >= line_buf) diagnostic_start(int(token_first - 2 - line_buf));
      report_error("! Control text didn't end");
      return;
    }
    scan_pos++;
    if (*scan_pos == '@' && scan_pos < line_end) {
      scan_pos++;
      continue;
    }
    if (*scan_pos++ != '>') report_error("! Control codes are forbidden in control text");
    return;
  }
}

// Finds the next "@" on the line, or the sentinel after line_end; returns
// false when the line is used up.
static bool skip_to_control_code() {
  line_end[1] = '@';
  while (*scan_pos != '@') scan_pos++;
  return scan_pos++ != line_end + 1;
}

void scan_limbo() {
  for (;;) {
    if (scan_pos > line_end && !next_line()) return;
    if (!skip_to_control_code()) continue;
    switch (ctl_codes[at(scan_pos++)]) {
      case ctl_section_start:
        return;
      case ctl_hidden_text:
        scan_control_text();
        break;
      case ctl_format: {
        if (next_token() != tok_identifier) {
          report_error("! Missing left identifier of @s");
          break;
        }
        name_index lhs = lookup_identifier(token_first, token_end, kind_ordinary);
        if (next_token() != tok_identifier) {
          report_error("! Missing right identifier of @s");
          break;
        }
        name_index rhs = lookup_identifier(token_first, token_end, kind_ordinary);
        set_kind(lhs, kind_of(rhs));
        if (!classic_mode() && name_length(lhs) == 8 && token_end - token_first == 1 && *token_first == 'C' &&
            std::string_view(name_chars(lhs), 8) == "language") {
          declare_c_program();
        }
        break;
      }
      default:
        break;
    }
  }
}

int scan_tex_part() {
  for (;;) {
    if (scan_pos > line_end && !next_line()) return ctl_section_start;
    line_end[1] = '@';
    while (*scan_pos != '@' && *scan_pos != '|') scan_pos++;
    char c = *scan_pos++;
    if (c == '|') return '|';
    if (scan_pos - 1 == line_end + 1) continue;
    return ctl_codes[at(scan_pos++)];
  }
}

}  // namespace doc_tool
