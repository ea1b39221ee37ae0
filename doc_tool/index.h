// The index pass: changed sections, the sorted index, the section-name list
// and the end of the TeX file; and the tool's statistics.
#pragma once

#include "doc_tool.h"

namespace doc_tool {

void index_pass();
void print_doc_statistics();
void reset_index();

}  // namespace doc_tool
