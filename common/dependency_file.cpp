// The dependency file for make.
#include "dependency_file.h"

#include <cstring>

#include "diagnostics.h"
#include "source_reader.h"

void (*name_dependency_targets)() = nullptr;
char dependency_name[file_name_size + 2];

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
  return std::strcmp(change_name, null_device_name) != 0 && std::strcmp(change_name, source_name) != 0;
}

// An include file that is also the source or the change file is listed once.
bool listed_elsewhere(const char *name) {
  return std::strcmp(name, source_name) == 0 || (change_file_listed() && std::strcmp(name, change_name) == 0);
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
  const char *main_output = tool_kind == code_tool_kind ? c_name : tex_name;
  std::strcpy(dependency_name, main_output);
  std::strcat(dependency_name, ".d");
  if (!open_output(dependency_file, dependency_name)) fatal_stop("! Cannot open output file ", dependency_name);
  targets_written = 0;
  name_targets();
  put_output(dependency_file, ':');
  put_prerequisite(source_name);
  if (change_file_listed()) put_prerequisite(change_name);
  for (int i = 0; i < listed_include_count; i++) {
    if (!listed_elsewhere(listed_includes[i])) put_prerequisite(listed_includes[i]);
  }
  put_output(dependency_file, '\n');
  if (change_file_listed()) put_empty_rule(change_name);
  for (int i = 0; i < listed_include_count; i++) {
    if (!listed_elsewhere(listed_includes[i])) put_empty_rule(listed_includes[i]);
  }
  close_output(dependency_file);
}

void reset_dependency_file() {
  name_dependency_targets = nullptr;
  dependency_name[0] = '\0';
  targets_written = 0;
}
