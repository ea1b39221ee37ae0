// Source reader: delivers the merged input one line at a time, with the
// change file applied and include files inserted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capacity.h"

// With the classic limits a line holds at most 99 characters and a longer
// one is split; otherwise the line buffer grows to hold the longest line
// read.  Behind the room for a line lies the scratch space of the
// documentation tool (the C text of section names), of the same size
// whatever the room: the end blank and 10000 positions.
constexpr int classic_line_length = 99;
constexpr int line_scratch_size = 10001;
// The lexers' sentinels go in the two positions after line_end, which may
// be the last position of the scratch space: two more bytes keep them in
// the array.
constexpr int line_buf_sentinel_room = 2;
constexpr int classic_change_buf_size = 100;

// White space as the reader and the lexers see it; bytes of 0x80 or more
// never are.
constexpr bool is_white_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

extern char *line_buf;                   // line_buf_size + line_buf_sentinel_room bytes
extern int line_buf_size;                // the room for a line and the scratch space behind it
extern char *line_buf_last;              // last position a line may fill
extern char *line_end;                   // just after the last non-blank character
extern char *scan_pos;                   // the lexers' cursor

extern char *change_buf;                 // the waiting change line; grows like line_buf
extern char *change_end;

// A buffered input file read one character at a time, with look-ahead.
struct input_stream {
  static constexpr int buffer_size = 1 << 15;
  FILE *file = nullptr;
  bool at_eof = false;  // a read has met the end of the file
  int pos = 0, len = 0;
  unsigned char buffer[buffer_size];
};

// Level 0 is the main source; capacity[setting_include_depth] levels in all.
extern int include_level;
extern input_stream *input_files;
// The name each level's file was opened under, as messages, line marks and
// the dependency file show it.
extern std::vector<std::string> input_names;
extern std::vector<int> line_numbers;
extern input_stream change_file;
extern int change_line_number;
extern bool reading_change;
extern int change_level;
extern bool change_mark_pending;
extern bool input_ended;
extern bool source_open;
extern uint16_t source_switched;
extern uint32_t cur_section;
// Change marks of the sections numbered below capacity[setting_section_number].
extern uint16_t *section_changed;

// With option d on, the include files opened in this run for the dependency
// file: each name once, as it was opened (with the directory in front when
// it was found beside the including file or through DRUXINPUTS), in the
// order of first opening.  A name beyond the capacity
// (capacity[setting_include_file_list]) stops the run like any full table
// ("include file list").
extern std::vector<std::string> listed_includes;

// Where the line last read came from, for the documentation tool's map of
// its TeX lines: a number for the file and the line's number in it.  Each
// opening of a file (the source, the change file, an include file) gets the
// next number; place_files holds the names, as opened, by number.
struct source_place {
  uint32_t file = 0;
  uint32_t line = 0;  // 0: no line (nothing read yet)
};
inline bool same_place(const source_place &a, const source_place &b) {
  uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}
extern source_place current_place;
extern std::vector<std::string> place_files;

// Called, when set, as a change entry's first line matches a source line:
// the name the source line's file was opened under, its line number, and
// the change file's line number of the matching line.  Nothing the
// programs write depends on it.
extern void (*change_match_hook)(const char *file, int line, int change_line);

void open_sources();
// Closes every input file and clears the lines and the change state, as at
// program start (the line and change buffers back at their classic sizes);
// the change marks and the levels of input are reserved afresh at the sizes
// in force, and the list of include files is emptied.
void reset_source_reader();
bool next_line();
void check_changes_used();
bool read_raw_line(input_stream &stream);

// The main source's current line number.
inline int source_line_number() { return line_numbers[0]; }
