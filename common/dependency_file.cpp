// The dependency file for make.
#include "dependency_file.h"

#include <cstring>

#include "diagnostics.h"
#include "source_reader.h"

void (*name_dependency_targets)() = nullptr;
std::string dependency_name;

namespace {

output_file dependency_file;
int targets_written;  // in the rule being written

// One file name as make reads it in a rule.
void put_make_name(const char *name) {
  int backslashes = 0;  // just before the current character
  for (const char *c = name; *c != '\0'; c++) {
    switch (*c) {
      case ' ':
      case '\t':
        for (int i = 0; i < backslashes; i++) put_output(dependency_file, '\\');
        put_output(dependency_file, '\\');
        break;
      case '$':
        put_output(dependency_file, '$');
        break;
      case '#':
        put_output(dependency_file, '\\');
        break;
    }
    put_output(dependency_file, *c);
    backslashes = *c == '\\' ? backslashes + 1 : 0;
  }
}

void put_prerequisite(const char *name) {
  put_output(dependency_file, ' ');
  put_make_name(name);
}

// A rule with no prerequisites for a file the run read.
void put_empty_rule(const char *name) {
  put_output(dependency_file, '\n');
  put_make_name(name);
  write_output(dependency_file, ":\n", 2);
}

// The change file is a prerequisite when one was named (and is not the
// source itself).
bool change_file_listed() {
  return change_name != null_device_name && change_name != source_name;
}

// An include file that is also the source or the change file is listed once.
bool listed_elsewhere(const std::string &name) {
  return name == source_name || (change_file_listed() && name == change_name);
}

}  // namespace

void put_dependency_target(const char *name) {
  if (targets_written++ > 0) put_output(dependency_file, ' ');
  put_make_name(name);
}

void write_dependency_file() {
  void (*name_targets)() = name_dependency_targets;
  name_dependency_targets = nullptr;
  if (!option_flags['d'] || name_targets == nullptr || run_status == status_fatal) return;
  dependency_name = (tool_kind == code_tool_kind ? c_name : tex_name) + ".d";
  if (!open_output(dependency_file, dependency_name)) fatal_stop("! Cannot open output file ", dependency_name);
  targets_written = 0;
  name_targets();
  put_output(dependency_file, ':');
  put_prerequisite(source_name.c_str());
  if (change_file_listed()) put_prerequisite(change_name.c_str());
  for (const std::string &name : listed_includes) {
    if (!listed_elsewhere(name)) put_prerequisite(name.c_str());
  }
  put_output(dependency_file, '\n');
  if (change_file_listed()) put_empty_rule(change_name.c_str());
  for (const std::string &name : listed_includes) {
    if (!listed_elsewhere(name)) put_empty_rule(name.c_str());
  }
  close_output(dependency_file);
}

void reset_dependency_file() {
  name_dependency_targets = nullptr;
  dependency_name.clear();
  targets_written = 0;
}
