// The documentation tool's entry, its tables and its start-up.
#pragma once

#include "doc_tool.h"

namespace doc_tool {

// Control code of the character after "@", indexed by that character.
extern uint8_t ctl_codes[256];
inline int control_code_of(char c) { return ctl_codes[static_cast<unsigned char>(c)]; }

// Printed names of the categories, for tracing.
constexpr int category_name_size = 12;
extern char category_names[256][category_name_size];

// The first name entry after the reserved words: an entry below it whose
// kind is 5 or more is not indexed unless "@!" asks for it.
extern name_index reserved_words_end;

// "@s language C": the words that only C++ reserves become ordinary
// identifiers for the rest of the run.
void declare_c_program();

// Brings every stage of the documentation tool, and the front end, back to
// the state of a fresh process.
void reset_doc_tool();
// reset_doc_tool, then the tool's option defaults, its name-table callbacks,
// the control-code table and the category names: everything a run sets up
// before the front end reads the command line.
void set_up_doc_tool();
// One whole run: resets, options, the three passes and the wrap-up.
// Returns the exit status.
int run_doc_tool(int argc, char **argv);
// The same run ending after pass last_pass: 1 (the cross-references and
// the names never defined or never used), 2 (also the TeX output) or 3.
int run_doc_passes(int argc, char **argv, int last_pass);

}  // namespace doc_tool
