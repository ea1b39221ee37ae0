// The one TeX output line: every byte of the TeX, index and section-list
// files passes through it, and it breaks lines longer than 80 characters.
#pragma once

#include <string>

#include "doc_tool.h"
#include "output_file.h"

namespace doc_tool {

constexpr int tex_line_end = 80;
// Position 0 always holds a backslash and is never written; the line being
// assembled is at positions 1 to tex_line_pos.
extern char tex_line[tex_line_end + 1];
extern int tex_line_pos;
extern int output_line_number;      // counts lines of every file written
extern output_file *active_output;  // the TeX file, or the index or section list

// The line map: beside the TeX file, in default mode, a file that names for
// each line of the TeX file the place in the literate source it came from
// (the source, an include file or the change file, and the line), so that a
// TeX error can be reported where the author wrote what caused it.  Its name
// is the TeX file's with ".lines" added ("prog.tex.lines").  The text:
//
//     druxdoc line map 1
//     @0 prog.q
//     0 1
//     0 2
//     @1 sub.q
//     1 4
//     ...
//
// The first line names the format and its version.  "@N NAME" (NAME the
// rest of the line, as the file was opened) introduces file N, numbered
// from 0 in the order of first use, before the first record that uses it.
// Every other line is a record "N L": the next line of the TeX file, from
// the first on, comes from line L of file N.  There is one record for each
// line of the TeX file.
//
// A line of the TeX file gets the place of what was written last on it: the
// author's line for limbo and commentary, the line of the last character,
// identifier or section name of code (comments included).
//
// The writers say where what they write comes from; output_place holds
// from position place_start of the line on, earlier_place before it, so
// that a line broken after a new place began keeps the place of its own
// last character.
extern source_place output_place, earlier_place;
extern int place_start;
inline void set_output_place(const source_place &place) {
  if (same_place(place, output_place)) return;
  earlier_place = output_place;
  output_place = place;
  place_start = tex_line_pos + 1;
}
extern output_file line_map_file;
extern std::string line_map_name;
constexpr const char line_map_suffix[] = ".lines";
// Names the map after the TeX file, notes it as an output target and opens
// it: in default mode only, and only when the TeX file is, or is to be, a
// regular file.  Called before any input is opened.
void open_line_map();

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
