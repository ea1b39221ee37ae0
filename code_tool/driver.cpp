// The code tool's entry, its tables, the token encoding and the first pass.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "code_tool.h"
#include "dependency_file.h"
#include "run_frame.h"
#include "source_reader.h"

namespace code_tool {

// Holds the code tool's shared tables and runs it from start to finish. A run picks the table
// sizes, resets every stage at those sizes, fills the tables and installs the name-table
// callbacks, and only then starts the front end. The first pass reads the sources into token
// memory and the text table; the second writes the C files from them, unless the caller asked for
// the first pass alone.
uint8_t control_code_table[256];

uint8_t *token_mem;
uint32_t token_next;

replacement_text *text_table;
uint32_t text_next;

name_index *output_file_list;
int output_file_count;

char translation_table[128][max_translation_length + 1];

char name_buffer[max_name_length + 1];

bool *is_section_name;

namespace {

void set_control_codes(const char *chars, uint8_t code) {
  for (const char *k = chars; *k != '\0'; k++) control_code_table[static_cast<unsigned char>(*k)] = code;
}

}  // namespace

void init_control_code_table() {
  std::memset(control_code_table, ctl_ignore, sizeof control_code_table);
  // "@@" maps to the character itself rather than to a control code.
  control_code_table['@'] = '@';
  set_control_codes(" \t\v\f\r\n*", ctl_section_start);
  set_control_codes("dD", ctl_definition);
  set_control_codes("fFsS", ctl_format);
  set_control_codes("cCpP", ctl_begin_code);
  set_control_codes("<(", ctl_section_name);
  set_control_codes("=", ctl_verbatim);
  set_control_codes("&", ctl_join);
  set_control_codes("'", ctl_ascii_constant);
  set_control_codes("^.:tTqQ", ctl_control_text);
  set_control_codes("lL", ctl_translation);
  set_control_codes("hH", ctl_output_macros);
}

bool code_entry_matches(name_index p, const char *first, int length, int) {
  return name_length(p) == length && std::memcmp(name_chars(p), first, size_t(length)) == 0;
}

void code_init_identifier(name_index, int) {}

void code_init_section(name_index p) {
  // Value 0 is what the output stage tests to report a name as not present, so it must hold until
  // a replacement text is attached.
  name_dir[p].value = 0;
  is_section_name[p] = true;
}

// Out of line, so that the fast path of an append needs no frame of its own.
void append_token_byte_after_growth(int byte) {
  // Two more than token_next keeps the last position free: with token_next 99 and capacity 100 the
  // store must reach 101 before the retried append passes its check.
  store_full("token", setting_token, uint64_t(token_next) + 2);
  append_token_byte(byte);
}

void init_text_table() {
  token_next = 0;
  // A text ends where the next record begins, so record 1 needs its start set for record 0 to read
  // as empty.
  text_table[0].tokens_begin = text_table[1].tokens_begin = 0;
  text_table[0].link = 0;
  text_next = 1;
}

void init_translation_table() {
  // Byte 0xE9, for instance, goes to slot 105 as "XE9".
  for (int b = 0x80; b <= 0xFF; b++) std::snprintf(translation_table[b - 0x80], max_translation_length + 1, "X%02X", b);
}

void reset_tables() {
  std::memset(control_code_table, 0, sizeof control_code_table);
  reserve_growing_store(token_mem, setting_token);
  token_next = 0;
  // The extra slot holds the end of the last text when the table is full.
  reserve_growing_store(text_table, setting_text, 1);
  text_next = 0;
  reserve_growing_store(output_file_list, setting_output_files);
  output_file_count = 0;
  std::memset(translation_table, 0, sizeof translation_table);
  std::memset(name_buffer, 0, sizeof name_buffer);
  // Entries that named sections in an earlier run may be identifiers now.
  reserve_growing_store(is_section_name, setting_name);
}

void reset_code_tool() {
  reset_front_end();
  reset_tables();
  reset_lexer();
  reset_section_reader();
  reset_code_output();
}

void set_up_code_tool() {
  init_text_table();
  name_dir[0].value = 0;
  // Record 0 heads the unnamed chain, so it counts as the last piece until one is read.
  last_unnamed_text = 0;
  tool_kind = code_tool_kind;
  output_file_count = 0;
  init_translation_table();
  name_buffer[0] = ' ';
  init_control_code_table();
  entry_matches = code_entry_matches;
  init_identifier = code_init_identifier;
  init_section = code_init_section;
  print_statistics = print_code_statistics;
}

void first_pass() {
  cur_section = 0;
  open_sources();
  scan_limbo();
  while (!input_ended) read_section();
  check_changes_used();
}

int run_code_tool(int argc, char **argv) { return run_code_passes(argc, argv, 2); }

namespace {

int code_passes(int argc, char **argv, int last_pass) {
  // Sizes come first, because the resets reserve the stores by them; set-up follows the resets,
  // which would wipe its tables.
  choose_capacities(code_tool_kind, std::getenv("DRUXCAPACITY"));
  reset_code_tool();
  arg_count = argc;
  arg_values = argv;
  set_up_code_tool();
  front_end_start();
  if (option_flags['b']) term_write(banner_line());
  pass_number = 1;
  first_pass();
  pass_number = 2;
  if (last_pass < 2) return finish_run();
  second_pass();
  name_dependency_targets = name_output_files;
  return finish_run();
}

}  // namespace

int run_code_passes(int argc, char **argv, int last_pass) {
  try {
    return code_passes(argc, argv, last_pass);
  } catch (const std::bad_alloc &) {
    memory_exhausted(nullptr);
  }
}

}  // namespace code_tool
