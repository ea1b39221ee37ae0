// The one TeX output line: every byte of the TeX, index and section-list
// files passes through it, and it breaks lines longer than 80 characters.
#pragma once

#include "doc_tool.h"

struct output_file;  // the front end's checked output files

namespace doc_tool {

constexpr int tex_line_end = 80;
// Position 0 always holds a backslash and is never written; the line being
// assembled is at positions 1 to tex_line_pos.
extern char tex_line[tex_line_end + 1];
extern int tex_line_pos;
extern int output_line_number;      // counts lines of every file written
extern output_file *active_output;  // the TeX file, or the index or section list

void break_tex_line();
inline void put_char(char c) {
  if (tex_line_pos >= tex_line_end) break_tex_line();
  tex_line[++tex_line_pos] = c;
}
void put_string(const char *text);
void put_section_number(int n);  // the number, then "\*" for a changed section
void put_name(name_index p, bool quote);
void flush_tex_line(int b, bool percent, bool carry);
void finish_tex_line();
// Writes "\input druxma" to the TeX file and primes the line with "c".
void start_tex_output();
void reset_tex_output();

}  // namespace doc_tool
