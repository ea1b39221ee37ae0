// Translation to TeX: walking a translation through the output levels and
// writing identifiers, section names and line-break commands.
#pragma once

#include "doc_tool.h"

namespace doc_tool {

enum output_mode : uint8_t { inner_mode = 0, outer_mode = 1 };
struct output_level {
  int end;       // just after the last token of the text being read
  int position;  // the next token to read
  uint8_t mode;
};
extern output_level cur_level;
extern output_level *output_stack;  // capacity[setting_stack] levels
extern int stack_ptr, max_stack_ptr;
extern name_index cur_name;  // the name of the last reference read

// Results of next_output_token for references.
enum output_code : uint8_t { got_section = 128, got_reserved = 129, got_identifier = 130 };

// Empties the output-level stack and sets the mode to outer.
void reset_output_stack();
void push_output_level(int text);
void pop_output_level();
int next_output_token();
void emit_translation();
int translate_inline_c();
void output_c_text();
void reset_translation();

}  // namespace doc_tool
