// The first pass: reference lists of identifiers and section names, format
// definitions, and the never-defined / never-used check.  Also the
// operations the grammar uses to turn a reference into a definition.
#pragma once

#include "doc_tool.h"

namespace doc_tool {

struct ref_entry {
  int32_t number;  // section number plus a reference mark
  int32_t next;    // the following record; 0 ends a list
};
// capacity[setting_cross_reference] records.
extern ref_entry *ref_memory;
extern int ref_next;  // the last record taken; records are taken from 1 up

// The head of a name entry's reference list.
inline int refs_of(name_index p) { return int(name_dir[p].value); }
inline void set_refs(name_index p, int r) { name_dir[p].value = uint32_t(r); }

extern int next_ref_mark;          // 0 or ref_defined
extern int next_section_ref_mark;  // 0, ref_cited or ref_defined
extern bool any_section_changed;

// Results of find_first_ident that are not token positions.
constexpr int no_ident = -1;
constexpr int case_found = -2;
constexpr int operator_found = -3;

void first_pass();
void add_ident_ref(name_index p);
void add_section_ref(name_index p);
void mark_output_file(name_index p);
int find_first_ident(int text);
void mark_reserved(int scrap);
void mark_underlined(int scrap);
void underline_ident_ref(name_index p);
void reset_cross_references();

}  // namespace doc_tool
