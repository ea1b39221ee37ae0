// The second pass: writes the C files by walking the replacement texts,
// expanding section names through an output stack, writing macros as
// "#define" lines and deciding where blanks and line breaks go.
#include <array>
#include <cstdio>
#include <cstring>

#include "code_tool.h"
#include "dependency_file.h"
#include "run_frame.h"
#include "section_places.h"
#include "source_reader.h"

namespace code_tool {

namespace {

// Where the writer stands in one replacement text.
struct output_level {
  uint32_t end;      // where the current text ends in token memory
  uint32_t cursor;   // the next byte to read
  name_index name;   // the section name being expanded
  uint32_t text;     // the current replacement text
  uint32_t section;  // the section whose code is being written, 0 until marked
};

// capacity[setting_stack] slots; slot 0 is never written, so one expansion
// fewer can be nested.
output_level *output_stack;
int stack_pos;
output_level cur_level;

// Goes with tok_identifier (a name-table index) and tok_section_number (a
// section number, its negation, or 0 for a line mark).
int current_value;

// What was last written, as far as spacing is concerned.
enum output_states : int { state_normal, state_after_word, state_after_slash, state_glued, state_verbatim };
int output_state = state_normal;

// The last character of the operator just written, or 0 when something else
// was written last.  Two operators whose characters would read as one longer
// operator are kept apart by a blank: "a - -b" must not become "a--b", nor
// "x ? y : ::z" become "x?y:::z".
char last_operator_char;
// The last byte of a string, constant or verbatim text written.
int last_raw_byte;
// Classic C keeps only "::" apart.
bool operators_would_join(char last, char next) {
  if (classic_mode()) return last == ':' && next == ':';
  switch (last) {
    case '+': return next == '+';
    case '-': return next == '-' || next == '>';
    case '&': return next == '&';
    case '|': return next == '|';
    case ':': return next == ':';
    default: return false;
  }
}
bool in_macro_definition;
int output_line_count;

char output_file_name[max_name_length + 1];

// Every C file is written through c_file, whose buffer is handed to the file
// in large blocks; a fatal stop closes it, so the file keeps exactly what
// was written so far.
inline void put_byte(int c) { put_output(c_file, char(c)); }

inline void put_text(const char *text) { write_output(c_file, text, std::strlen(text)); }

// A number in decimal, as "%d" would write it.
void put_number(int n) {
  char digits[12];
  int k = 0;
  unsigned magnitude = n < 0 ? 0u - unsigned(n) : unsigned(n);
  do {
    digits[k++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (n < 0) put_byte('-');
  while (k > 0) put_byte(digits[--k]);
}

// Bytes read as parts of a two-byte token or a line mark; a text that ends
// too early (possible only after a raw 2 or 3 inside a string has ended the
// string early) yields zeros rather than the next text's bytes.
int read_level_byte() { return cur_level.cursor < cur_level.end ? token_mem[cur_level.cursor++] : 0; }

// The 32-bit value of a wide token, after its escape.
uint32_t read_wide_value() {
  uint32_t value = 0;
  for (int i = 0; i < 4; i++) value = value << 8 | uint32_t(read_level_byte());
  return value;
}

void start_text(uint32_t text) {
  cur_level.text = text;
  cur_level.cursor = text_table[text].tokens_begin;
  cur_level.end = text_table[text + 1].tokens_begin;
}

// Writes the characters of an identifier entry, bytes from 0x80 up replaced
// by their translations when asked.  References to entries not in the
// table (only a damaged token stream holds them) write nothing.
// Whether an identifier holds bytes of 0x80 or more, worked out the first
// time it is written: 0 not yet known, 1 no, 2 yes.
uint8_t *eight_bit_name;

bool needs_translation(name_index p, const char *k, const char *end) {
  if (eight_bit_name[p] == 0) {
    eight_bit_name[p] = 1;
    for (; k < end; k++) {
      if (static_cast<unsigned char>(*k) >= 0x80) eight_bit_name[p] = 2;
    }
  }
  return eight_bit_name[p] == 2;
}

void write_name(int p, bool translate) {
  if (p <= 0 || uint32_t(p) >= name_next) return;
  const char *k = name_chars(name_index(p));
  const char *end = k + name_length(name_index(p));
  if (!(translate && needs_translation(name_index(p), k, end))) {
    write_output(c_file, k, size_t(end - k));
    return;
  }
  for (; k < end; k++) {
    unsigned char c = static_cast<unsigned char>(*k);
    if (translate && c >= 0x80) {
      put_text(translation_table[c - 0x80]);
    } else {
      put_byte(c);
    }
  }
}

constexpr name_index no_name = UINT32_MAX;

// The line after a growing stack's message, which no size would mend.
constexpr const char *used_within_itself = "\n(A section name is used within its own code.)";

void enter_text(name_index p);

// The stack grown, then the level entered; out of line, so that the fast
// path needs no frame of its own.
[[gnu::cold, gnu::noinline]] void enter_text_after_growth(name_index p) {
  // Deeper than there are names, some name is being expanded within
  // itself, which would never end: there a growing stack stops.
  if (size_grows(setting_stack) && uint32_t(stack_pos) > name_next) {
    capacity_exceeded("stack", setting_stack, used_within_itself);
  }
  store_full("stack", setting_stack, uint64_t(stack_pos) + 1);
  enter_text(p);
}

void enter_text(name_index p) {
  if (uint32_t(stack_pos) == capacity[setting_stack]) [[unlikely]] return enter_text_after_growth(p);
  output_stack[stack_pos++] = cur_level;
  if (p != no_name) {
    cur_level.name = p;
    start_text(name_dir[p].value);
    cur_level.section = 0;
  }
}

void leave_text(bool continue_chain) {
  if (continue_chain && text_table[cur_level.text].link < chain_end) {
    start_text(text_table[cur_level.text].link);
    return;
  }
  stack_pos--;
  if (stack_pos > 0) cur_level = output_stack[stack_pos];
}

// Set when the line mark just read is a wide one, whose line number takes
// 32 bits.
bool wide_line_number;

// The rest of a line mark after its token: the line number (16 bits, or 32
// after a wide mark) and the name-table entry of the file name (-1 when the
// bytes name no identifier).
struct line_mark {
  int line;
  int file;
};
line_mark read_line_mark(bool wide) {
  line_mark mark{0, -1};
  if (wide) {
    mark.line = int(read_wide_value());
  } else {
    int high = read_level_byte();
    mark.line = high * 256 + read_level_byte();
  }
  int first = read_level_byte();
  int value = (first - 0x80) * 256 + read_level_byte();
  if (first >= 0x80 && value == wide_token_escape) {
    uint32_t name = read_wide_value();
    if (name < wide_section_ref) mark.file = int(name - wide_identifier);
  } else if (first >= 0x80 && value < section_ref) {
    mark.file = value;
  }
  return mark;
}

// A section mark writes a comment; a line mark writes a "#line" directive,
// or inside a "#define" only ends the line.
void write_section_number() {
  bool wide = wide_line_number;
  wide_line_number = false;
  if (current_value > 0) {
    put_text("/*");
    put_number(current_value);
    put_text(":*/");
  } else if (current_value < 0) {
    put_text("/*:");
    put_number(-current_value);
    put_text("*/");
  } else if (in_macro_definition) {
    read_line_mark(wide);
    emit_code(tok_newline);
  } else {
    line_mark mark = read_line_mark(wide);
    put_text("\n#line ");
    put_number(mark.line);
    put_text(" \"");
    if (mark.file >= 0) write_name(mark.file, false);
    put_text("\"\n");
  }
}

// What a stored token stands for, as both the code writer and the macro
// writer read it.
enum stored_kind : uint8_t {
  stored_raw,             // a character of a string or constant, written as it is
  stored_code,            // a one-byte token: a character, operator or group delimiter
  stored_identifier,      // value: name-table index
  stored_section_ref,     // value: name-table index of the section name
  stored_macro_mark,      // "@h": the macros go here
  stored_section_number,  // value: section number, its negation, or 0 for a line mark
};
struct stored_token {
  stored_kind kind;
  int value;
};

// Reads the token at the current level's cursor.  Inside a string or
// constant every byte but the group delimiters and the newline stands for
// itself; elsewhere a byte below 0x80 is a one-byte token and a byte from
// 0x80 up begins a two-byte token, decoded by the range its value falls in.
inline stored_token read_stored_token() {
  int a = token_mem[cur_level.cursor++];
  if (output_state == state_verbatim && a != tok_string && a != tok_constant && a != tok_newline) return {stored_raw, a};
  if (a < 0x80) return {stored_code, a};
  int v = (a - 0x80) * 256 + read_level_byte();
  if (v == wide_token_escape) [[unlikely]] {
    uint32_t wide = read_wide_value();
    int number = int(wide & wide_number_mask);
    if (wide < wide_section_ref) return {stored_identifier, number};
    if (wide < wide_section_mark) return {stored_section_ref, number};
    if (wide < wide_line_mark) return {stored_section_number, number};
    wide_line_number = true;
    return {stored_section_number, 0};
  }
  if (v < section_ref) return {stored_identifier, v - identifier_ref};
  if (v == macro_output_mark) return {stored_macro_mark, 0};
  if (v < section_mark) return {stored_section_ref, v - section_ref};
  return {stored_section_number, v - section_mark};
}

void print_not_present(name_index p) {
  // Located, the message stands at each use of the name, once.
  int place = first_section_place(p);
  if (place >= 0 && !first_report_of(p)) {
    raise_to_error();
    return;
  }
  name_index meant = place >= 0 ? likely_section_name(p) : 0;
  do {
    if (place >= 0) {
      diagnostic_location use = section_place(place);
      diagnostic_place(use);
      suggest_section_name(meant);
    }
    diag_write("\n! Not present: <");
    show_section_name(p);
    diagnostic_about(p);
    report_error(">");
  } while (place >= 0 && (place = next_section_place(place)) >= 0);
}

}  // namespace

void (*token_written_hook)(uint32_t token_offset) = nullptr;

void emit_code(int code) {
  char previous_operator = last_operator_char;
  last_operator_char = 0;
  if (code < compound_operator_limit && operator_spellings[code] != nullptr) {
    const char *spelling = operator_spellings[code];
    if (output_state == state_normal && operators_would_join(previous_operator, spelling[0])) put_byte(' ');
    put_text(spelling);
    last_operator_char = spelling[std::strlen(spelling) - 1];
    output_state = state_normal;
    return;
  }
  switch (code) {
    case tok_string:
      // After a string an identifier is kept apart from it, lest it read as
      // a literal suffix.
      if (output_state == state_verbatim) {
        bool quoted = last_raw_byte == '"' || last_raw_byte == '\'';
        output_state = quoted && !classic_mode() ? state_after_word : state_normal;
      } else {
        output_state = state_verbatim;
      }
      break;
    case tok_constant:
      if (output_state == state_after_word) put_byte(' ');
      output_state = output_state == state_verbatim ? state_after_word : state_verbatim;
      break;
    case tok_newline:
      if (in_macro_definition && output_state != state_verbatim) put_byte(' ');
      if (in_macro_definition || output_state == state_verbatim) put_byte('\\');
      end_output_line();
      if (output_state != state_verbatim) output_state = state_normal;
      break;
    case '=':
    case '>':
      put_byte(code);
      put_byte(' ');
      output_state = state_normal;
      break;
    case '/':
      put_byte('/');
      output_state = state_after_slash;
      break;
    case '*':
      if (output_state == state_after_slash) put_byte(' ');
      put_byte('*');
      output_state = state_normal;
      break;
    case ctl_join:
      output_state = state_glued;
      break;
    case tok_section_number:
      write_section_number();
      break;
    case tok_identifier:
      if (output_state == state_after_word) put_byte(' ');
      write_name(current_value, true);
      output_state = state_after_word;
      break;
    default:
      if (output_state == state_normal && operators_would_join(previous_operator, char(code))) put_byte(' ');
      put_byte(code);
      last_operator_char = char(code);
      output_state = state_normal;
  }
}

void end_output_line() {
  put_byte('\n');
  if (output_line_count % 100 == 0 && option_flags['p']) {
    term_putc('.');
    if (output_line_count % 500 == 0) term_printf("%d", output_line_count);
    term_flush();
  }
  output_line_count++;
}

void emit_next_token() {
  while (stack_pos > 0) {
    if (cur_level.cursor >= cur_level.end) {
      current_value = -int(cur_level.section);
      leave_text(true);
      if (current_value != 0) {
        emit_code(tok_section_number);
        return;
      }
      continue;
    }
    if (token_written_hook != nullptr) token_written_hook(cur_level.cursor);
    stored_token t = read_stored_token();
    switch (t.kind) {
      case stored_raw:
        put_byte(t.value);
        last_raw_byte = t.value;
        return;
      case stored_code:
        emit_code(t.value);
        return;
      case stored_identifier:
        current_value = t.value;
        emit_code(tok_identifier);
        return;
      case stored_macro_mark:
        write_macro_definitions();
        return;
      case stored_section_ref: {
        int n = t.value;
        // Only a damaged token stream refers to entries that are not names of
        // sections; such references are skipped like the null entry.
        if (uint32_t(n) >= name_next || !is_section_name[n]) continue;
        if (name_dir[n].value != 0) {
          enter_text(name_index(n));
        } else {
          print_not_present(name_index(n));
        }
        continue;
      }
      case stored_section_number:
        current_value = t.value;
        if (current_value > 0) cur_level.section = uint32_t(current_value);
        emit_code(tok_section_number);
        return;
    }
  }
}

void write_macro_definitions() {
  enter_text(no_name);
  for (uint32_t t = 1; t < text_next; t++) {
    if (text_table[t].link != 0) continue;
    cur_level.cursor = text_table[t].tokens_begin;
    cur_level.end = text_table[t + 1].tokens_begin;
    put_text("#define ");
    output_state = state_normal;
    in_macro_definition = true;
    while (cur_level.cursor < cur_level.end) {
      if (token_written_hook != nullptr) token_written_hook(cur_level.cursor);
      stored_token t = read_stored_token();
      // The newline that ends the body ends the line without a backslash.
      if (t.kind == stored_code && t.value == tok_newline && cur_level.cursor == cur_level.end) break;
      switch (t.kind) {
        case stored_raw:
          put_byte(t.value);
          last_raw_byte = t.value;
          break;
        case stored_code:
          emit_code(t.value);
          break;
        case stored_identifier:
          current_value = t.value;
          emit_code(tok_identifier);
          break;
        case stored_section_number:
          current_value = t.value;
          emit_code(tok_section_number);
          break;
        default:
          fatal_stop("! This can't happen: ", "macro defs have strange char");
      }
    }
    in_macro_definition = false;
    end_output_line();
  }
  leave_text(false);
}

void reset_code_output() {
  reserve_growing_store(output_stack, setting_stack);
  stack_pos = 0;
  cur_level = output_level{};
  current_value = 0;
  output_state = state_normal;
  last_operator_char = 0;
  last_raw_byte = 0;
  in_macro_definition = false;
  wide_line_number = false;
  output_line_count = 0;
  output_file_name[0] = '\0';
  // An entry that held a plain name in an earlier run may hold one with
  // 8-bit bytes now.
  reserve_growing_store(eight_bit_name, setting_name);
}

void write_named_code(name_index p) {
  stack_pos = 1;
  output_line_count = 1;
  cur_level.name = p;
  start_text(name_dir[p].value);
  cur_level.section = 0;
  // A file whose name never receives code holds just its final newline.
  if (name_dir[p].value == 0) {
    print_not_present(p);
  } else {
    do {
      emit_next_token();
    } while (stack_pos > 0);
  }
  end_output_line();
}

void second_pass() {
  output_line_count = 1;
  source_open = false;
  stack_pos = 1;
  cur_level.name = 0;
  start_text(text_table[0].link);
  cur_level.section = 0;
  if (!macros_placed) write_macro_definitions();
  bool progress = option_flags['p'];
  if (text_table[0].link == 0) {
    if (output_file_count == 0) {
      diag_write("\n! No program text was specified.");
      raise_to_warning();
      close_output(c_file);
      return;
    }
    if (progress) {
      term_write("\nWriting the output files:");
      term_printf(" (%s)", c_name.c_str());
      term_flush();
    }
  } else {
    if (progress) {
      if (output_file_count == 0) {
        term_printf("\nWriting the output file (%s):", c_name.c_str());
      } else {
        term_write("\nWriting the output files:");
        term_printf(" (%s)", c_name.c_str());
      }
      term_flush();
    }
    while (stack_pos > 0) emit_next_token();
    end_output_line();
  }
  for (int i = 0; i < output_file_count; i++) {
    name_index p = output_file_list[i];
    std::string_view file_name(output_file_name, size_t(copy_section_name(output_file_name, p)));
    close_output(c_file);
    if (!open_output(c_file, file_name)) fatal_stop("! Cannot open output file:", file_name);
    term_printf("\n(%s)", output_file_name);
    term_flush();
    write_named_code(p);
  }
  close_output(c_file);
  if (option_flags['h']) term_write("\nDone.");
}

void name_output_files() {
  put_dependency_target(c_name.c_str());
  for (int i = 0; i < output_file_count; i++) {
    copy_section_name(output_file_name, output_file_list[i]);
    put_dependency_target(output_file_name);
  }
}

void print_code_statistics() {
  term_write("\nMemory usage statistics:\n");
  term_printf("%ld names (out of %ld)\n", long(name_next), long(capacity[setting_name]));
  term_printf("%ld replacement texts (out of %ld)\n", long(text_next), long(capacity[setting_text]));
  term_printf("%ld bytes (out of %ld)\n", long(byte_next), long(capacity[setting_byte_memory]));
  term_printf("%ld tokens (out of %ld)\n", long(token_next), long(capacity[setting_token]));
}

}  // namespace code_tool
