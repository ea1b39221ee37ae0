// A run's settings: which program, its options, the file names it works
// on, the pass it is in.  Read from the command line by the run frame; read
// by every part of the front end.
#pragma once

#include <cstdint>
#include <string>

// Which program the front end serves.
enum tool_kinds : int16_t { code_tool_kind = 0, doc_tool_kind = 1 };
extern int16_t tool_kind;

// Indexed by option letter; nonzero means on.
constexpr int option_count = 128;
extern int16_t option_flags[option_count];

// 1 during the first pass, 2 afterwards, 3 during the documentation tool's index pass.
extern int pass_number;

// The arguments handed to the program's entry point.
extern int arg_count;
extern char **arg_values;

// File names have any length; with the classic limits (see capacity.h) a
// file argument has at most 55 characters (56 for the change file), so
// that every name derived from it has at most 59, the longest include file
// name.
constexpr int classic_file_name_length = 59;
constexpr int max_source_arg = 55;
constexpr int max_change_arg = 56;
constexpr int max_output_arg = 55;
extern std::string source_name;
extern std::string alt_source_name;
extern std::string change_name;
extern std::string c_name;
extern std::string tex_name;
extern std::string index_name;
extern std::string section_list_name;

// The null device stands in for a missing change file.
extern const char null_device_name[];

// Every setting as at program start.
void reset_run_settings();
