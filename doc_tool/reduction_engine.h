// The reduction engine: a bottom-up parser over a window of four scraps,
// driven by the production rules.
#pragma once

#include "doc_tool.h"

namespace doc_tool {

extern int pos;  // the scrap at which the next match is tried
extern int lo;   // the last scrap of the working sequence
extern int hi;   // the next scrap still to be loaded

int translate_scraps();
void combine(int first, int k, int category, int move, int rule);
void collapse(int first, int k, int category, int move, int rule);
void print_category(int category);
void reset_reduction_engine();

}  // namespace doc_tool
