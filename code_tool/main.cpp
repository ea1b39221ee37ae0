// Entry point of druxcode, the code tool.
#include "code_tool.h"
#include "name_table.h"
#include "run_frame.h"
#include "source_reader.h"

int main(int argc, char **argv) {
  arg_count = argc;
  arg_values = argv;
  init_text_table();
  name_dir[0].value = 0;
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
  front_end_start();
  if (option_flags['b']) term_write("This is DRUXCODE (Version 3.6)\n");
  pass_number = 1;
  first_pass();
  pass_number = 2;
  second_pass();
  return finish_run();
}
