// The run's settings.
#include "run_settings.h"

#include <cstring>
#include <initializer_list>

// Holds the run's settings as plain globals and returns them to their zero or empty start values
// between runs.
int16_t tool_kind;
int16_t option_flags[option_count];
int pass_number;
int arg_count;
char **arg_values;

std::string source_name;
std::string alt_source_name;
std::string change_name;
std::string c_name;
std::string tex_name;
std::string index_name;
std::string section_list_name;

const char null_device_name[] = "/dev/null";

void reset_run_settings() {
  // The documentation tool must set its kind again after a reset, before front_end_start picks the
  // main output by it.
  tool_kind = code_tool_kind;
  std::memset(option_flags, 0, sizeof option_flags);
  pass_number = 0;
  arg_count = 0;
  arg_values = nullptr;
  for (std::string *name : {&source_name, &alt_source_name, &change_name, &c_name, &tex_name, &index_name, &section_list_name}) {
    name->clear();
  }
}
