// The run's settings.
#include "run_settings.h"

#include <cstring>
#include <initializer_list>

int16_t tool_kind;
int16_t option_flags[option_count];
int pass_number;
int arg_count;
char **arg_values;

char source_name[file_name_size];
char alt_source_name[file_name_size];
char change_name[file_name_size];
char c_name[file_name_size];
char tex_name[file_name_size];
char index_name[file_name_size];
char section_list_name[file_name_size];

const char null_device_name[] = "/dev/null";

void reset_run_settings() {
  tool_kind = code_tool_kind;
  std::memset(option_flags, 0, sizeof option_flags);
  pass_number = 0;
  arg_count = 0;
  arg_values = nullptr;
  for (char *name : {source_name, alt_source_name, change_name, c_name, tex_name, index_name, section_list_name}) {
    name[0] = '\0';
  }
}
