// Entry point of druxdoc, the documentation tool.
#include <cstring>

#include "name_table.h"
#include "run_frame.h"
#include "source_reader.h"

namespace {

// An identifier matches a lookup of its own kind; a plain lookup (kind 0)
// also finds function templates, custom identifiers and reserved words.
bool doc_entry_matches(name_index p, const char *first, int length, int kind) {
  if (name_length(p) != length || std::memcmp(name_chars(p), first, length) != 0) return false;
  int entry_kind = name_dir[p].right;
  return entry_kind == kind || (kind == 0 && entry_kind > 3);
}

void doc_init_identifier(name_index p, int kind) {
  name_dir[p].right = uint16_t(kind);
  name_dir[p].value = 0;
}

void doc_init_section(name_index p) { name_dir[p].value = 0; }

void doc_print_statistics() {}

// Reads the whole merged source once.
void read_through_source() {
  cur_section = 0;
  open_sources();
  while (next_line()) {
  }
}

}  // namespace

int main(int argc, char **argv) {
  arg_count = argc;
  arg_values = argv;
  tool_kind = doc_tool_kind;
  option_flags['f'] = 1;
  option_flags['x'] = 1;
  entry_matches = doc_entry_matches;
  init_identifier = doc_init_identifier;
  init_section = doc_init_section;
  print_statistics = doc_print_statistics;
  front_end_start();
  if (option_flags['b']) term_write("This is DRUXDOC (Version 3.61)\n");
  pass_number = 1;
  read_through_source();
  pass_number = 2;
  read_through_source();
  pass_number = 3;
  check_changes_used();
  return finish_run();
}
