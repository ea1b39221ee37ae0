// The second pass: writes the C files by walking the replacement texts,
// expanding section names through an output stack, writing macros as
// "#define" lines and deciding where blanks and line breaks go.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "code_tool.h"
#include "run_frame.h"
#include "source_reader.h"

namespace {

// Where the writer stands in one replacement text.
struct output_level {
  uint32_t end;      // where the current text ends in token memory
  uint32_t cursor;   // the next byte to read
  name_index name;   // the section name being expanded
  uint16_t text;     // the current replacement text
  uint16_t section;  // the section whose code is being written, 0 until marked
};

// Slot 0 is never written, so at most 49 expansions can be nested.
constexpr int output_stack_size = 50;
output_level output_stack[output_stack_size];
int stack_pos;
output_level cur_level;

// Goes with tok_identifier (a name-table index) and tok_section_number (a
// section number, its negation, or 0 for a line mark).
int current_value;

// What was last written, as far as spacing is concerned.
enum output_states : int { state_normal, state_after_word, state_after_slash, state_glued, state_verbatim };
int output_state = state_normal;
bool in_macro_definition;
int output_line_count;

char output_file_name[max_name_length + 1];

// The C text is collected in a buffer of its own and handed to the file in
// large blocks; the buffer is emptied before a file is closed and when the
// program exits, so a fatal stop leaves exactly what was written so far.
char output_buffer[1 << 16];
size_t output_fill;

void flush_output() {
  if (output_fill > 0) std::fwrite(output_buffer, 1, output_fill, c_file);
  output_fill = 0;
}

inline void put_byte(int c) {
  if (output_fill == sizeof output_buffer) flush_output();
  output_buffer[output_fill++] = char(c);
}

inline void put_text(const char *text) {
  while (*text != '\0') put_byte(*text++);
}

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

void start_text(uint16_t text) {
  cur_level.text = text;
  cur_level.cursor = text_table[text].tokens_begin;
  cur_level.end = text_table[text + 1].tokens_begin;
}

// Writes the characters of an identifier entry, bytes from 0x80 up replaced
// by their translations when asked.  References to entries not in the
// table (only a damaged token stream holds them) write nothing.
// Whether an identifier holds bytes of 0x80 or more, worked out the first
// time it is written: 0 not yet known, 1 no, 2 yes.
uint8_t eight_bit_name[max_names];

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
  if (p <= 0 || p >= name_next) return;
  const char *k = name_chars(name_index(p));
  const char *end = k + name_length(name_index(p));
  size_t length = size_t(end - k);
  if (!(translate && needs_translation(name_index(p), k, end))) {
    if (output_fill + length > sizeof output_buffer) flush_output();
    if (length <= sizeof output_buffer) {
      std::memcpy(output_buffer + output_fill, k, length);
      output_fill += length;
      return;
    }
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

constexpr name_index no_name = 0xFFFF;

void enter_text(name_index p) {
  if (stack_pos == output_stack_size) capacity_exceeded("stack");
  output_stack[stack_pos++] = cur_level;
  if (p != no_name) {
    cur_level.name = p;
    start_text(uint16_t(name_dir[p].value));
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

// A section mark writes a comment; a line mark writes a "#line" directive,
// or inside a "#define" only ends the line.
void write_section_number() {
  if (current_value > 0) {
    put_text("/*");
    put_number(current_value);
    put_text(":*/");
  } else if (current_value < 0) {
    put_text("/*:");
    put_number(-current_value);
    put_text("*/");
  } else if (in_macro_definition) {
    for (int i = 0; i < 4; i++) read_level_byte();
    emit_code(tok_newline);
  } else {
    int high = read_level_byte();
    int line = high * 256 + read_level_byte();
    put_text("\n#line ");
    put_number(line);
    put_text(" \"");
    int first = read_level_byte();
    current_value = (first - 0x80) * 256 + read_level_byte();
    if (first >= 0x80 && current_value < section_ref) write_name(current_value, false);
    put_text("\"\n");
  }
}

void print_not_present(name_index p) {
  term_write("\n! Not present: <");
  show_section_name(p);
  report_error(">");
}

}  // namespace

void emit_code(int code) {
  if (code < compound_operator_limit && operator_spellings[code] != nullptr) {
    put_text(operator_spellings[code]);
    output_state = state_normal;
    return;
  }
  switch (code) {
    case tok_string:
      output_state = output_state == state_verbatim ? state_normal : state_verbatim;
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
      put_byte(code);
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
      current_value = -cur_level.section;
      leave_text(true);
      if (current_value != 0) {
        emit_code(tok_section_number);
        return;
      }
      continue;
    }
    int a = token_mem[cur_level.cursor++];
    if (output_state == state_verbatim && a != tok_string && a != tok_constant && a != tok_newline) {
      put_byte(a);
      return;
    }
    if (a < 0x80) {
      emit_code(a);
      return;
    }
    int v = (a - 0x80) * 256 + read_level_byte();
    if (v < section_ref) {
      current_value = v;
      emit_code(tok_identifier);
      return;
    }
    if (v == macro_output_mark) {
      write_macro_definitions();
      return;
    }
    if (v < section_mark) {
      int n = v - section_ref;
      // Only a damaged token stream refers to entries that are not names of
      // sections; such references are skipped like the null entry.
      if (n >= name_next || !is_section_name[n]) continue;
      if (name_dir[n].value != 0) {
        enter_text(name_index(n));
      } else {
        print_not_present(name_index(n));
      }
      continue;
    }
    current_value = v - section_mark;
    if (current_value > 0) cur_level.section = uint16_t(current_value);
    emit_code(tok_section_number);
    return;
  }
}

void write_macro_definitions() {
  enter_text(no_name);
  for (uint16_t t = 1; t < text_next; t++) {
    if (text_table[t].link != 0) continue;
    cur_level.cursor = text_table[t].tokens_begin;
    cur_level.end = text_table[t + 1].tokens_begin;
    put_text("#define ");
    output_state = state_normal;
    in_macro_definition = true;
    while (cur_level.cursor < cur_level.end) {
      int a = token_mem[cur_level.cursor++];
      if (a == tok_newline && cur_level.cursor == cur_level.end) break;
      if (output_state == state_verbatim && a != tok_string && a != tok_constant && a != tok_newline) {
        put_byte(a);
      } else if (a < 0x80) {
        emit_code(a);
      } else {
        int v = (a - 0x80) * 256 + read_level_byte();
        if (v < section_ref) {
          current_value = v;
          emit_code(tok_identifier);
        } else if (v >= section_mark) {
          current_value = v - section_mark;
          emit_code(tok_section_number);
        } else {
          fatal_stop("! This can't happen: ", "macro defs have strange char");
        }
      }
    }
    in_macro_definition = false;
    end_output_line();
  }
  leave_text(false);
}

void second_pass() {
  std::atexit(flush_output);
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
      term_write("\n! No program text was specified.");
      raise_to_warning();
      return;
    }
    if (progress) {
      term_write("\nWriting the output files:");
      term_printf(" (%s)", c_name);
      term_flush();
    }
  } else {
    if (progress) {
      if (output_file_count == 0) {
        term_printf("\nWriting the output file (%s):", c_name);
      } else {
        term_write("\nWriting the output files:");
        term_printf(" (%s)", c_name);
      }
      term_flush();
    }
    while (stack_pos > 0) emit_next_token();
    end_output_line();
  }
  for (int i = 0; i < output_file_count; i++) {
    name_index p = output_file_list[i];
    copy_section_name(output_file_name, p);
    flush_output();
    std::fclose(c_file);
    c_file = std::fopen(output_file_name, "w");
    if (c_file == nullptr) fatal_stop("! Cannot open output file:", output_file_name);
    term_printf("\n(%s)", output_file_name);
    term_flush();
    stack_pos = 1;
    output_line_count = 1;
    cur_level.name = p;
    start_text(uint16_t(name_dir[p].value));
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
  if (option_flags['h']) term_write("\nDone.");
}

void print_code_statistics() {
  term_write("\nMemory usage statistics:\n");
  term_printf("%ld names (out of %ld)\n", long(name_next), long(max_names));
  term_printf("%ld replacement texts (out of %ld)\n", long(text_next), long(max_texts));
  term_printf("%ld bytes (out of %ld)\n", long(byte_next), long(max_bytes));
  term_printf("%ld tokens (out of %ld)\n", long(token_next), long(max_tokens));
}
