// Run frame: a run's lifecycle, shared by both programs: the command line
// read into the settings, the main output opened, and the wrap-up.  It sits
// on top of the front end: the diagnostics, the settings, the output files,
// the name table, the source reader and the dependency file never call it.
#pragma once

#include <cstdio>

#include "diagnostics.h"
#include "output_file.h"
#include "run_settings.h"
#include "terminal.h"

// Main output files, opened by front_end_start.
extern output_file c_file;
extern output_file tex_file;

// Supplied by each program; called by finish_run when option s is on.
extern void (*print_statistics)();

// Starts a run.  An argument "--help" or "--version", wherever it stands,
// ends the run at once with exit status 0 after printing the help text or
// the banner line on standard output; nothing is opened.  Then a bad
// DRUXCAPACITY value stops the run; then the command line is read and the
// main output opened.
void front_end_start();
// Reads the options and file names.
void read_command_line();
// The program's banner line, "This is ... (Version ...)\n", for tool_kind.
const char *banner_line();
// Closes every open output file, writes the dependency file when it is due
// (dependency_file.h), prints the closing lines and returns the exit status.
// Also the wrap-up of a fatal stop.
int finish_run();

// Bring each part of the front end back to its state at program start:
// options, run status, pending diagnostic, file names and callbacks; the dependency file's
// targets; the source reader's lines, files, change state and list of
// include files; the name table.  Output files still open are
// closed without being written.  A program calls reset_front_end, then
// resets its own stages, before each run.  The hooks (run_exit_hook,
// file_open_hook), the diagnostic consumers and the terminal's silence
// belong to the process, not to a run, and are kept.
void reset_run_frame();
void reset_front_end();
