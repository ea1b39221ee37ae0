// Entry point of druxcode, the code tool.
#include "code_tool.h"
#include "name_table.h"
#include "run_frame.h"
#include "source_reader.h"

int main(int argc, char **argv) {
  arg_count = argc;
  arg_values = argv;
  set_up_code_tool();
  front_end_start();
  if (option_flags['b']) term_write("This is DRUXCODE (Version 3.6)\n");
  pass_number = 1;
  first_pass();
  pass_number = 2;
  second_pass();
  return finish_run();
}
