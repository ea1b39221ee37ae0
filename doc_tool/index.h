// The index pass: changed sections, the sorted index, the section-name list
// and the end of the TeX file; and the tool's statistics.
#pragma once

#include "doc_tool.h"

struct output_file;  // the front end's checked output files

namespace doc_tool {

// The order of the index: code 0 (no more characters), the blank, the other
// control characters, punctuation with "_" last, small letters, digits, then
// the bytes 128 to 255.  Capitals are sorted as small letters; 127 has no
// place.
constexpr int collation_size = 229;
struct collation_table {
  uint8_t order[collation_size];
};
extern const collation_table collation;

extern output_file index_file;
extern output_file section_list_file;

void index_pass();
// Sorts every identifier and index entry that has references and writes
// one line each to the active output.  Leaves the reference lists reversed.
void write_index();
// Writes one line for each section name, in the order of the name tree.
void write_section_list();
void print_doc_statistics();
void reset_index();

}  // namespace doc_tool
