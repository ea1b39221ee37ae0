// The dependency file: with option d on, a run that has finished its output
// pass also writes a rule for make beside its main output, named after it
// with ".d" added ("prog.c.d", "prog.tex.d"): the files the run wrote are the
// targets, the files it read the prerequisites, as C compilers write them.
//
//     prog.c out.h: prog.q prog.ch lib/sub.q
//
//     prog.ch:
//
//     lib/sub.q:
//
// The prerequisites are the literate source, the change file when one was
// named and every include file opened (source_reader.h), each by the name it
// was opened under.  Every prerequisite but the source also gets a rule of
// its own with nothing after the colon, so that make does not stop when such
// a file is deleted or renamed.  Blanks and tabs are escaped with a
// backslash (backslashes right before them are doubled), "$" is written
// "$$" and "#" is written "\#".
#pragma once

#include "output_file.h"
#include "run_settings.h"

// Set by the program once its output pass has ended: names the files the run
// wrote, each through put_dependency_target.  While it is null (a run that
// stops before then) no dependency file is written.
extern void (*name_dependency_targets)();
void put_dependency_target(const char *name);

// Called by finish_run after every other output file is closed: writes the
// dependency file when option d is on, the targets are known and the run has
// not stopped fatally.  The file is written afresh, through the checked
// output path; a failure stops the run like any other output file.
void write_dependency_file();

// No targets and no file open, as at program start.
void reset_dependency_file();

// The dependency file's name: the main output's name and ".d".
extern std::string dependency_name;
