// Run frame: the command line, file names, options, diagnostics and the
// wrap-up shared by both programs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "capacity.h"
#include "output_file.h"

// Which program the front end serves.
enum tool_kinds : int16_t { code_tool_kind = 0, doc_tool_kind = 1 };
extern int16_t tool_kind;

// Indexed by option letter; nonzero means on.
constexpr int option_count = 128;
extern int16_t option_flags[option_count];

// Only rises during a run; decides the closing line and the exit status.
enum run_statuses : int { status_clean = 0, status_warning = 1, status_error = 2, status_fatal = 3 };
extern int run_status;

// 1 during the first pass, 2 afterwards, 3 during the documentation tool's index pass.
extern int pass_number;

// The arguments handed to the program's entry point.
extern int arg_count;
extern char **arg_values;

// Every file-name buffer holds at most 59 characters and a NUL.
constexpr int file_name_size = 60;
constexpr int max_source_arg = 55;
constexpr int max_change_arg = 56;
constexpr int max_output_arg = 55;
extern char source_name[file_name_size];
extern char alt_source_name[file_name_size];
extern char change_name[file_name_size];
extern char c_name[file_name_size];
extern char tex_name[file_name_size];
extern char index_name[file_name_size];
extern char section_list_name[file_name_size];

// The null device stands in for a missing change file.
extern const char null_device_name[];

// Main output files, opened by front_end_start.
extern output_file c_file;
extern output_file tex_file;

// Supplied by each program; called by finish_run when option s is on.
extern void (*print_statistics)();

// Answers "--help" and "--version", reports a bad DRUXCAPACITY setting
// (choose_capacities, capacity.h), then sets up the name table, reads the
// command line and opens the main output file.
void front_end_start();
// Reads the options and file names.  An argument "--help" or "--version",
// wherever it stands, ends the run at once with exit status 0 after printing
// the help text or the banner line on standard output; nothing is opened.
void read_command_line();
// The program's banner line, "This is ... (Version ...)\n", for tool_kind.
const char *banner_line();
// Messages and details are byte strings: a NUL byte in a name is shown.
void report_error(std::string_view message);
[[noreturn]] void fatal_stop(std::string_view message, std::string_view detail);
// "! Sorry, ... capacity exceeded" with the location and the echo, then the
// size of the setting in force and how to raise it (explain_capacity), and
// the run ends as fatal.
[[noreturn]] void capacity_exceeded(const char *capacity_name, capacity_setting setting);
void raise_to_warning();
// Closes every open output file, writes the dependency file when it is due
// (dependency_file.h), prints the closing lines and returns the exit status.
int finish_run();

// The one way a run ends the process: end_run hands the exit status to
// run_exit_hook, which by default ends the process with it.  A program
// that runs a tool several times in one process (a test, a fuzzer) sets
// the hook to a function that throws run_ended and catches it around the
// run; every output file is closed before the hook is called.
struct run_ended {
  int status;
};
extern void (*run_exit_hook)(int exit_status);
[[noreturn]] void end_run(int exit_status);

// Bring each part of the front end back to its state at program start:
// options, run status, file names and callbacks; the dependency file's
// targets; the source reader's lines, files, change state and list of
// include files; the name table.  Output files still open are
// closed without being written.  A program calls reset_front_end, then
// resets its own stages, before each run.  The hooks (run_exit_hook,
// file_open_hook) belong to the process, not to a run, and are kept.
void reset_run_frame();
void reset_front_end();

// The terminal printer: everything the programs say goes to standard output
// through these.
void term_write(const char *text);
void term_write_bytes(const char *first, const char *end);
void term_putc(char c);
void term_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void term_flush();
