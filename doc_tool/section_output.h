// The second pass: every section written to the TeX file.
#pragma once

#include "doc_tool.h"

namespace doc_tool {

extern bool starred_seen;
extern bool doing_format;
extern bool format_visible;
// The record of a section name's list at which the next footnote starts;
// section-name output and write_footnote advance it.
extern int cur_xref;

void second_pass();
void finish_code_part(bool visible);
void write_footnote(int mark);
void reset_section_output();

}  // namespace doc_tool
