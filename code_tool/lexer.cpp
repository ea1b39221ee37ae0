// The code tool's lexer: one token of C text per call, read in place from the
// current line; comments are dropped, strings and section names assembled in
// name_buffer, and a line mark stored whenever the reader switches files.
#include <array>
#include <cstring>

#include "code_tool.h"
#include "raw_string.h"
#include "run_frame.h"
#include "section_places.h"
#include "source_reader.h"

namespace code_tool {

char_span token_text;
name_index last_section_name;
const char *token_start;
bool comment_open;
bool in_preprocessor_line;
bool macros_placed;
bool suppress_line_marks;
bool raw_string_token;

namespace {

// Letters, digits, "_", "$" and every byte from 0x80 up continue an identifier.
constexpr auto identifier_chars = [] {
  std::array<bool, 256> continues{};
  for (int c = 0; c < 256; c++) continues[c] = is_letter(c) || is_digit(c) || c == '_' || c == '$' || c >= 0x80;
  return continues;
}();

inline bool is_identifier_char(unsigned char c) { return identifier_chars[c]; }

// What the first character of a token makes of it.  "L" starts a string
// when a quote follows it, else an identifier; "." starts a number when a
// digit follows it; "#" starts a preprocessor line in the first column.
enum lexical_kind : uint8_t {
  kind_operator,
  kind_number,
  kind_dot,
  kind_quote,
  kind_wide,
  kind_identifier,
  kind_at,
  kind_white,
  kind_hash,
};

constexpr auto lexical_kinds = [] {
  std::array<uint8_t, 256> kind{};
  for (int c = 0; c < 256; c++) {
    if (is_digit(c)) {
      kind[c] = kind_number;
    } else if (identifier_chars[c]) {
      kind[c] = kind_identifier;
    } else if (is_white(c)) {
      kind[c] = kind_white;
    }
  }
  kind['\\'] = kind_number;
  kind['.'] = kind_dot;
  kind['\''] = kind['"'] = kind_quote;
  kind['L'] = kind_wide;
  kind['@'] = kind_at;
  kind['#'] = kind_hash;
  return kind;
}();

int scan_identifier() {
  token_text.first = scan_pos - 1;
  while (is_identifier_char(*scan_pos)) scan_pos++;
  token_text.end = scan_pos;
  return tok_identifier;
}

inline bool is_number_suffix(char c) {
  return c == 'u' || c == 'U' || c == 'l' || c == 'L' || c == 'f' || c == 'F';
}

// Digits of the given kind, with a "'" between two of them taken as a digit
// separator.
template <typename Digit>
void skip_digits(Digit is_kind) {
  while (is_kind(static_cast<unsigned char>(*scan_pos)) ||
         (*scan_pos == '\'' && scan_pos + 1 < line_end && scan_pos > token_text.first &&
          is_kind(static_cast<unsigned char>(scan_pos[-1])) && is_kind(static_cast<unsigned char>(scan_pos[1])))) {
    scan_pos++;
  }
}

// A number as classic C knows it, with hexadecimal floating constants
// (0x1p-3), binary constants (0b101) and digit separators (1'000'000) kept
// whole.
void scan_classic_number(unsigned char c) {
  auto exponent = [](char e1, char e2) {
    if (*scan_pos != e1 && *scan_pos != e2) return;
    scan_pos++;
    if (*scan_pos == '+' || *scan_pos == '-') scan_pos++;
    skip_digits(is_digit);
  };
  if (c == '0' && (*scan_pos == 'x' || *scan_pos == 'X')) {
    scan_pos++;
    skip_digits(is_hex_digit);
    if (*scan_pos == '.') {
      scan_pos++;
      skip_digits(is_hex_digit);
    }
    exponent('p', 'P');
  } else if (c == '0' && (*scan_pos == 'b' || *scan_pos == 'B') && (scan_pos[1] == '0' || scan_pos[1] == '1')) {
    scan_pos++;
    skip_digits([](unsigned char d) { return d == '0' || d == '1'; });
  } else {
    skip_digits(is_digit);
    if (*scan_pos == '.') {
      scan_pos++;
      skip_digits(is_digit);
    }
    exponent('e', 'E');
  }
  while (is_number_suffix(*scan_pos)) scan_pos++;
}

// The characters of a number start at the character just passed.  Beyond
// classic C a number runs on as the preprocessor reads it: digits, letters,
// "_", ".", a sign after an exponent letter ("e" or "p") and a "'" between
// two of its characters, so that every constant, suffixes and user-defined
// literals included, is written back as the author wrote it.
int scan_number(unsigned char c) {
  token_text.first = scan_pos - 1;
  if (c == '\\') {
    while (is_digit(*scan_pos)) scan_pos++;
    while (is_number_suffix(*scan_pos)) scan_pos++;
  } else if (classic_mode()) {
    scan_classic_number(c);
  } else {
    for (;;) {
      if (scan_pos >= line_end) break;
      unsigned char d = static_cast<unsigned char>(*scan_pos);
      unsigned char e = static_cast<unsigned char>(scan_pos[1]);
      bool exponent = d == 'e' || d == 'E' || d == 'p' || d == 'P';
      if (exponent && (e == '+' || e == '-') && scan_pos + 1 < line_end) {
        scan_pos += 2;
      } else if (is_identifier_char(d) || d == '.') {
        scan_pos++;
      } else if (d == '\'' && scan_pos + 1 < line_end && is_identifier_char(e)) {
        scan_pos += 2;
      } else {
        break;
      }
    }
  }
  token_text.end = scan_pos;
  return tok_constant;
}

// Whether the identifier just scanned is the prefix of a raw string literal
// (R, LR, uR, UR or u8R) with its opening quote right behind it.
bool is_raw_string_prefix() {
  if (*scan_pos != '"') return false;
  std::string_view prefix(token_text.first, size_t(token_text.end - token_text.first));
  return prefix == "R" || prefix == "LR" || prefix == "uR" || prefix == "UR" || prefix == "u8R";
}

// The string stored in name_buffer up to position k as the token; one that
// filled the buffer is reported with its first characters.
int finish_string(int k) {
  if (k >= max_name_length) {
    diag_write("\n! String too long: ");
    diag_write(std::string_view(name_buffer + 1, 25));
    report_error("...");
  }
  token_text = {name_buffer + 1, name_buffer + 1 + k};
  return tok_string;
}

// A raw string literal: prefix, quote, delimiter of up to 16 characters, "(",
// the characters as they stand, ")", the delimiter and a quote.  It may run
// over several lines; each line end inside it is stored as a newline.
int scan_raw_string() {
  raw_string_token = true;
  int k = 0;  // last position filled
  auto store = [&k](char ch) {
    if (k < max_name_length) name_buffer[++k] = ch;
  };
  for (const char *p = token_text.first; p < token_text.end; p++) store(*p);
  store(*scan_pos++);
  const char *delimiter = scan_pos;
  while (scan_pos < line_end && *scan_pos != '(' && scan_pos - delimiter <= 16) store(*scan_pos++);
  if (scan_pos >= line_end || *scan_pos != '(') {
    report_error("! String didn't end");
    scan_pos = line_end;
    token_text = {name_buffer + 1, name_buffer + 1 + k};
    return tok_string;
  }
  raw_string_end closing({delimiter, size_t(scan_pos - delimiter)});
  store(*scan_pos++);
  for (;;) {
    if (scan_pos >= line_end) {
      if (!next_line()) {
        report_error("! Input ended in middle of string");
        break;
      }
      // A new section ends a raw string that was never closed.
      if (line_buf[0] == '@' && control_code_table[static_cast<unsigned char>(line_buf[1])] == ctl_section_start) {
        report_error("! String didn't end");
        break;
      }
      store('\n');
      continue;
    }
    if (closing.at(scan_pos, line_end)) {
      for (size_t i = 0; i < closing.length(); i++) store(*scan_pos++);
      while (scan_pos < line_end && is_identifier_char(*scan_pos)) store(*scan_pos++);
      break;
    }
    store(*scan_pos++);
  }
  return finish_string(k);
}

// A string or character constant, copied into name_buffer; a backslash at
// the end of a line continues it on the next line as a newline character.
int scan_string(unsigned char c) {
  int k = 0;  // last position filled
  auto store = [&k](char ch) {
    if (k < max_name_length) name_buffer[++k] = ch;
  };
  store(char(c));
  char delimiter = char(c);
  if (c == 'L') {
    delimiter = *scan_pos++;
    store(delimiter);
  }
  for (;;) {
    if (scan_pos >= line_end) {
      if (!(scan_pos > line_buf && scan_pos[-1] == '\\')) {
        report_error("! String didn't end");
        scan_pos = line_end;
        break;
      }
      if (!next_line()) {
        report_error("! Input ended in middle of string");
        break;
      }
      store('\n');
    }
    char ch = *scan_pos++;
    if (ch == delimiter) {
      store(ch);
      break;
    }
    if (ch == '\\') {
      if (scan_pos >= line_end) continue;
      store('\\');
      ch = *scan_pos++;
    }
    store(ch);
  }
  // A literal suffix right behind the closing quote belongs to the string.
  if (!classic_mode()) {
    while (scan_pos < line_end && is_identifier_char(*scan_pos)) store(*scan_pos++);
  }
  return finish_string(k);
}

// Verbatim text after "@=": up to "@>" on the same line.  The search starts
// one character late, so the first character always belongs to the text.
int scan_verbatim() {
  token_text.first = scan_pos;
  line_end[1] = '@';
  line_end[2] = '>';
  scan_pos++;
  while (scan_pos[0] != '@' || scan_pos[1] != '>') scan_pos++;
  if (scan_pos >= line_end) report_error("! Verbatim string didn't end");
  token_text.end = scan_pos;
  scan_pos += 2;
  return tok_string;
}

// The characters of "@'...'"; the section reader works out the value.
int scan_ascii_constant() {
  token_text.first = scan_pos;
  if (scan_pos[0] == '\\' && scan_pos[1] == '\'') scan_pos += 2;
  for (;;) {
    if (*scan_pos == '\'') {
      scan_pos++;
      break;
    }
    if (*scan_pos == '@') {
      if (scan_pos[1] != '@') {
        report_error("! Double @ should be used in ASCII constant");
      } else {
        scan_pos++;
      }
    }
    scan_pos++;
    if (scan_pos > line_end) {
      report_error("! String didn't end");
      scan_pos = line_end;
      break;
    }
  }
  token_text.end = scan_pos;
  return ctl_ascii_constant;
}

void register_output_file(name_index p) {
  for (int i = 0; i < output_file_count; i++) {
    if (output_file_list[i] == p) return;
  }
  if (uint32_t(output_file_count) == capacity[setting_output_files]) {
    store_full("output files", setting_output_files, uint64_t(output_file_count) + 1);
  }
  output_file_list[output_file_count++] = p;
}

// Reads a section name up to "@>", with every run of white space made one
// blank, and looks it up; "@(" also registers the name as an output file.
void scan_section_name(bool names_output_file) {
  int k = 0;  // last position filled; position 0 holds a blank
  begin_section_place();
  for (;;) {
    if (scan_pos > line_end && !next_line()) {
      place_at_section_start("the input ends here");
      report_error("! Input ended in section name");
      break;
    }
    unsigned char c = *scan_pos;
    if (c == '@') {
      unsigned char d = scan_pos[1];
      if (d == '>') {
        scan_pos += 2;
        break;
      }
      int code = control_code_table[d];
      if (code == ctl_section_start) {
        place_at_section_start("a section starts here");
        report_error("! Section name didn't end");
        break;
      }
      if (code == ctl_section_name) {
        place_at_section_start("another name begins here");
        report_error("! Nesting of section names not allowed");
        break;
      }
      if (k < max_name_length) k++;
      name_buffer[k] = '@';
      c = *++scan_pos;
    }
    scan_pos++;
    if (k < max_name_length) k++;
    if (is_white(c)) {
      c = ' ';
      if (name_buffer[k - 1] == ' ') k--;
    }
    name_buffer[k] = char(c);
  }
  if (k >= max_name_length) {
    place_at_section_name();
    diag_write("\n! Section name too long: ");
    diag_write(std::string_view(name_buffer + 1, 25));
    diag_write("...");
    raise_to_warning();
  }
  if (k > 0 && name_buffer[k] == ' ') k--;
  if (k > 3 && std::memcmp(name_buffer + k - 2, "...", 3) == 0) {
    last_section_name = lookup_section_name(name_buffer + 1, name_buffer + k - 3, true);
  } else {
    last_section_name = lookup_section_name(name_buffer + 1, name_buffer + k, false);
  }
  record_section_place(last_section_name);
  // An ambiguous name has no entry and names no file.
  if (names_output_file && last_section_name != 0) register_output_file(last_section_name);
}

// For each character, the codes of the compound operators it begins (at
// most three: "--", "->" and "->*"), 0 ending the list.
constexpr auto operators_beginning_with = [] {
  std::array<std::array<uint8_t, 4>, 256> codes{};
  for (int code = 0; code < compound_operator_limit; code++) {
    const char *spelling = operator_spellings[code];
    if (spelling == nullptr) continue;
    auto &list = codes[static_cast<unsigned char>(spelling[0])];
    int k = 0;
    while (list[k] != 0) k++;
    list[k] = uint8_t(code);
  }
  return codes;
}();

// The longest compound operator that starts with c (already passed), or c
// itself: "->*" wins over "->", and ".." without a third "." is just ".".
int scan_operator(unsigned char c) {
  int best = c;
  size_t best_length = 1;
  for (uint8_t code : operators_beginning_with[c]) {
    if (code == 0) break;
    const char *spelling = operator_spellings[code];
    size_t length = 1;
    while (spelling[length] != '\0' && spelling[length] == scan_pos[length - 1]) length++;
    if (spelling[length] == '\0' && length > best_length) {
      best = code;
      best_length = length;
    }
  }
  scan_pos += best_length - 1;
  return best;
}

}  // namespace

void reset_lexer() {
  token_text = {nullptr, nullptr};
  last_section_name = 0;
  comment_open = false;
  in_preprocessor_line = false;
  macros_placed = false;
  suppress_line_marks = false;
  raw_string_token = false;
}

void store_line_mark() {
  int line;
  const char *file;
  if (reading_change && include_level == change_level) {
    line = change_line_number;
    file = change_name.c_str();
  } else {
    line = line_numbers[include_level];
    file = input_names[include_level].c_str();
  }
  if (line > 0xFFFF && !size_is_classic(setting_token)) {
    append_wide_token(wide_line_mark);
    append_token_pair(line >> 16);
    append_token_pair(line & 0xFFFF);
  } else {
    append_two_byte_token(line_mark);
    append_token_pair(line & 0xFFFF);
  }
  append_identifier_ref(lookup_identifier(file, nullptr, 0));
}

int next_token() {
  for (;;) {
    if (scan_pos > line_end) {
      if (in_preprocessor_line && !(line_end > line_buf && line_end[-1] == '\\')) in_preprocessor_line = false;
      if (!next_line()) return ctl_section_start;
      if (source_switched && !suppress_line_marks) {
        source_switched = 0;
        store_line_mark();
        continue;
      }
      return tok_newline;
    }
    raw_string_token = false;
    unsigned char c = *scan_pos;
    token_start = scan_pos;
    if (comment_open || (c == '/' && (scan_pos[1] == '*' || scan_pos[1] == '/'))) {
      if (skip_comment_text(comment_open || scan_pos[1] == '*')) return tok_newline;
      continue;
    }
    scan_pos++;
    switch (lexical_kinds[c]) {
      case kind_number:
        return scan_number(c);
      case kind_dot:
        if (is_digit(*scan_pos)) return scan_number(c);
        break;
      case kind_wide:
        if (*scan_pos != '\'' && *scan_pos != '"') {
          scan_identifier();
          if (is_raw_string_prefix()) return scan_raw_string();
          return tok_identifier;
        }
        return scan_string(c);
      case kind_quote:
        return scan_string(c);
      case kind_identifier:
        scan_identifier();
        if (is_raw_string_prefix()) return scan_raw_string();
        return tok_identifier;
      case kind_white:
        if (in_preprocessor_line) {
          if (scan_pos <= line_end) return ' ';
          continue;
        }
        // Outside preprocessor lines a run of white space is skipped at once,
        // the end blank of the line included.
        while (scan_pos <= line_end && lexical_kinds[static_cast<unsigned char>(*scan_pos)] == kind_white) scan_pos++;
        continue;
      case kind_hash:
        if (scan_pos == line_buf + 1) in_preprocessor_line = true;
        break;
      case kind_at: {
        unsigned char d = *scan_pos++;
        int code = control_code_table[d];
        switch (code) {
          case ctl_ignore:
            continue;
          case ctl_verbatim:
            return scan_verbatim();
          case ctl_ascii_constant:
            return scan_ascii_constant();
          case ctl_control_text:
            skip_control_text();
            continue;
          case ctl_translation:
            report_error("! Use @l in limbo only");
            continue;
          case ctl_output_macros:
            macros_placed = true;
            return ctl_output_macros;
          case ctl_section_name:
            scan_section_name(d == '(');
            return ctl_section_name;
          default:
            return code;
        }
      }
      default:
        break;
    }
    // A stray byte whose value is the code of a string or a constant has no
    // characters to stand for: it is passed over like white space.
    if (c == tok_string || c == tok_constant) continue;
    return scan_operator(c);
  }
}

// A control text is skipped up to its "@>"; "@@" inside it is passed over.
void skip_control_text() {
  while (skip_to_control() == '@') {
  }
  if (!(scan_pos > line_buf && scan_pos[-1] == '>')) report_error("! Double @ should be used in control text");
}

int skip_to_control() {
  for (;;) {
    if (scan_pos > line_end && !next_line()) return ctl_section_start;
    line_end[1] = '@';
    while (*scan_pos != '@') scan_pos++;
    if (scan_pos > line_end) continue;
    unsigned char d = scan_pos[1];
    scan_pos += 2;
    int code = control_code_table[d];
    if (code != ctl_ignore || d == '>') return code;
  }
}

bool skip_comment_text(bool long_comment) {
  for (;;) {
    if (scan_pos > line_end) {
      if (long_comment) {
        if (next_line()) {
          comment_open = true;
          return comment_open;
        }
        report_error("! Input ended in mid-comment");
      }
      comment_open = false;
      return comment_open;
    }
    char c = *scan_pos++;
    if (long_comment && c == '*' && *scan_pos == '/') {
      scan_pos++;
      comment_open = false;
      return comment_open;
    }
    if (c == '@') {
      if (control_code_table[static_cast<unsigned char>(*scan_pos)] == ctl_section_start) {
        report_error("! Section name ended in mid-comment");
        scan_pos--;
        comment_open = false;
        return comment_open;
      }
      scan_pos++;
    }
  }
}

}  // namespace code_tool
