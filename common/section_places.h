// Section-name places: where each section name stands in the input, so
// that a message about a name (never defined, never used, a prefix of
// another) can point at it, and at the other places that belong to it.
// Kept in the located form of the messages only; the places are recorded
// as the first pass meets the names.
#pragma once

#include <string_view>

#include "diagnostics.h"
#include "name_table.h"

// The reader has just passed the "@<" or "@(" that opens a section name.
void begin_section_place();
// The name begun has been looked up as p: its place is kept (first pass
// only), up to where the reader stands when that is on the same line.
void record_section_place(name_index p);

// The next record stands where the name begun starts; `note` is shown at
// where the reader stands now.  For a name that never ended.
void place_at_section_start(std::string_view note);
// The next record stands where the name begun starts.
void place_at_section_name();
// The next record stands at the name being looked up, with a note at the
// first place of `other`.  For a clash of two names.
void place_at_section_clash(name_index other, std::string_view note);

// The next record gets a note at the first place of p.
void note_section_place(name_index p, std::string_view note);

// The places of a name, in the order of the input: the first, and the one
// after place i; -1 after the last.
int first_section_place(name_index p);
int next_section_place(int i);
diagnostic_location section_place(int i);
// Whether the name at place i is defined there ("@<name@>=").
bool section_place_defines(int i);

// True the first time it is asked about p in a run: a message placed at
// every use of a name is given once.
bool first_report_of(name_index p);
// The defined name the author most likely meant by p, judged by edit
// distance and by prefix; 0 for none.
name_index likely_section_name(name_index p);

// The next record, placed at a use of a name, suggests `meant` (unless 0):
// a note at its definition, and the use with its name as the replacement.
void suggest_section_name(name_index meant);

// The full text of a section name.
std::string section_name_string(name_index p);

// No places, as at program start.
void reset_section_places();
