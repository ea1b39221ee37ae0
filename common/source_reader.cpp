// The source reader: lines of the main source with the change file merged
// and include files inserted.
#include "source_reader.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "diagnostics.h"
#include "output_file.h"
#include "run_settings.h"

char line_buf[line_buf_size + line_buf_sentinel_room];
char *const line_buf_last = line_buf + max_line_length - 1;
char *line_end = line_buf;
char *scan_pos = line_buf;

char change_buf[change_buf_size];
void (*change_match_hook)(const char *file, int line, int change_line) = nullptr;
char *change_end = change_buf;

int include_level;
input_stream input_files[max_include_depth];
char input_names[max_include_depth][file_name_size];
int line_numbers[max_include_depth];
input_stream change_file;
int change_line_number;
bool reading_change;
int change_level;
bool change_mark_pending;
bool input_ended;
bool source_open;
uint16_t source_switched;
uint32_t cur_section;
uint16_t *section_changed;

char (*listed_includes)[file_name_size];
int listed_include_count;

namespace {

// A name with a NUL byte names no file.  A directory opens as a stream on
// some systems but cannot be read: the first block is read here, so that a
// stream that cannot be read fails to open.  Meeting the end of the file
// does not count yet: that is for the first line read to find.  The name is
// followed by a NUL in its buffer.
bool open_stream(input_stream &stream, std::string_view name) {
  if (stream.file != nullptr) std::fclose(stream.file);
  stream.file = nullptr;
  stream.at_eof = false;
  stream.pos = stream.len = 0;
  if (name.find('\0') != std::string_view::npos) return false;
  stream.file = file_open_hook(name.data(), "rb");
  if (stream.file == nullptr) return false;
  size_t got = std::fread(stream.buffer, 1, input_stream::buffer_size, stream.file);
  if (std::ferror(stream.file)) {
    std::fclose(stream.file);
    stream.file = nullptr;
    return false;
  }
  stream.len = int(got);
  return true;
}

void close_stream(input_stream &stream) {
  if (stream.file != nullptr) std::fclose(stream.file);
  stream.file = nullptr;
}

// Refills the buffer, keeping the last character read so that it can
// always be pushed back.  Returns false at the end of the file.
bool refill(input_stream &stream) {
  if (stream.at_eof || stream.file == nullptr) {
    stream.at_eof = true;
    return false;
  }
  int keep = 0;
  if (stream.len > 0) {
    stream.buffer[0] = stream.buffer[stream.len - 1];
    keep = 1;
  }
  size_t got = std::fread(stream.buffer + keep, 1, input_stream::buffer_size - keep, stream.file);
  stream.pos = keep;
  stream.len = keep + int(got);
  if (got == 0) {
    stream.at_eof = true;
    return false;
  }
  return true;
}

inline int get_char(input_stream &stream) {
  if (stream.pos >= stream.len && !refill(stream)) return EOF;
  return stream.buffer[stream.pos++];
}

inline int peek_char(input_stream &stream) {
  if (stream.pos >= stream.len && !refill(stream)) return EOF;
  return stream.buffer[stream.pos];
}

// Pushing a character back undoes an end of file met by looking ahead.
inline void unget_char(input_stream &stream) {
  stream.pos--;
  stream.at_eof = false;
}

// Reads the end of a line: a newline, or a carriage return directly followed
// by a newline.  Any other carriage return is an ordinary character.
inline bool at_line_break(input_stream &stream, int c) {
  if (c == '\n') return true;
  if (c == '\r' && peek_char(stream) == '\n') {
    stream.pos++;
    return true;
  }
  return false;
}

// Sets line_end just after the last character other than a blank.
inline void trim_line(char *k) {
  while (k > line_buf && k[-1] == ' ') k--;
  line_end = k;
}


inline int line_length() { return int(line_end - line_buf); }

// "@X", "@Y", "@Z" and "@I" mean the same as their lower-case forms.
inline void lower_control_letter() {
  if (line_buf[1] >= 'A' && line_buf[1] <= 'Z') line_buf[1] = char(line_buf[1] - 'A' + 'a');
}

inline bool is_control_line() { return line_length() >= 2 && line_buf[0] == '@'; }

// True when the line opens a section: "@" then white space or "*" after
// leading white space.  The position at line_end counts as its end blank.
bool is_section_start() {
  const char *k = line_buf;
  while (k < line_end && is_white_space(static_cast<unsigned char>(*k))) k++;
  if (k >= line_end || *k != '@') return false;
  return k + 1 == line_end || is_white_space(static_cast<unsigned char>(k[1])) || k[1] == '*';
}

void mark_section_changed() {
  if (cur_section < capacity[setting_section_number]) section_changed[cur_section] = 1;
}

bool line_equals_change() {
  return line_length() == int(change_end - change_buf) && std::memcmp(line_buf, change_buf, size_t(line_length())) == 0;
}

void copy_line_to_change_buf() {
  std::memcpy(change_buf, line_buf, size_t(line_length()));
  change_end = change_buf + line_length();
}

void seek_change_start() {
  change_end = change_buf;
  for (;;) {
    change_line_number++;
    if (!read_raw_line(change_file)) return;
    if (!is_control_line()) continue;
    lower_control_letter();
    char letter = line_buf[1];
    if (letter == 'x') break;
    if (letter == 'y' || letter == 'z' || letter == 'i') {
      scan_pos = line_buf + 2;
      report_error("! Missing @x in change file");
    }
  }
  do {
    change_line_number++;
    if (!read_raw_line(change_file)) {
      report_error("! Change file ended after @x");
      return;
    }
  } while (line_end == line_buf);
  copy_line_to_change_buf();
}

// Called when a source line looks like the waiting change line.  When it
// matches, the lines up to "@y" are compared one for one with the following
// source lines, and reading switches to the replacement text.
void match_change() {
  if (!line_equals_change()) return;
  if (change_match_hook != nullptr) change_match_hook(input_names[include_level], line_numbers[include_level], change_line_number);
  int mismatches = 0;
  change_mark_pending = false;
  if (cur_section >= capacity[setting_section_number] || section_changed[cur_section] == 0) {
    if (is_section_start()) {
      change_mark_pending = true;
    } else {
      mark_section_changed();
    }
  }
  for (;;) {
    reading_change = true;
    source_switched = 1;
    change_line_number++;
    if (!read_raw_line(change_file)) {
      report_error("! Change file ended before @y");
      change_end = change_buf;
      reading_change = false;
      return;
    }
    if (is_control_line()) {
      lower_control_letter();
      if (line_buf[1] == 'x' || line_buf[1] == 'z') {
        scan_pos = line_buf + 2;
        report_error("! Where is the matching @y?");
      } else if (line_buf[1] == 'y') {
        if (mismatches > 0) {
          scan_pos = line_buf + 2;
          diag_printf("\n! Hmm... %d ", mismatches);
          report_error("of the preceding lines failed to match");
        }
        change_level = include_level;
        return;
      }
    }
    copy_line_to_change_buf();
    reading_change = false;
    line_numbers[include_level]++;
    while (!read_raw_line(input_files[include_level])) {
      if (include_level == 0) {
        report_error("! DRUX file ended during a change");
        input_ended = true;
        return;
      }
      close_stream(input_files[include_level]);
      include_level--;
      line_numbers[include_level]++;
    }
    if (!line_equals_change()) mismatches++;
  }
}

// Adds an opened include file to the dependency file's list, unless it is
// there already: the documentation tool opens every file once per pass.
// False when the list is full.
bool list_include_file(const char *name) {
  for (int i = 0; i < listed_include_count; i++) {
    if (std::strcmp(listed_includes[i], name) == 0) return true;
  }
  if (uint32_t(listed_include_count) == capacity[setting_include_file_list]) return false;
  std::strcpy(listed_includes[listed_include_count++], name);
  return true;
}

// Handles an include line: opens the named file one level down, directly or
// under DRUXINPUTS.  Returns false when the line is refused.
bool open_include_file() {
  scan_pos = line_buf + 2;
  while (scan_pos <= line_end && (*scan_pos == ' ' || *scan_pos == '\t' || *scan_pos == '"')) scan_pos++;
  if (scan_pos >= line_end) {
    report_error("! Include file name not given");
    return false;
  }
  if (include_level == max_include_depth - 1) {
    report_error("! Too many nested includes");
    return false;
  }
  const char *name_end = scan_pos;
  while (*name_end != ' ' && *name_end != '\t' && *name_end != '"') name_end++;
  size_t length = size_t(name_end - scan_pos);
  if (length > file_name_size - 1) {
    report_error("! Include file name too long");
    return false;
  }
  include_level++;
  char *name = input_names[include_level];
  std::memcpy(name, scan_pos, length);
  name[length] = '\0';
  bool opened = open_stream(input_files[include_level], std::string_view(name, length));
  if (!opened) {
    const char *dir = std::getenv("DRUXINPUTS");
    size_t d = dir == nullptr ? 0 : std::strlen(dir);
    if (d > 58 || (d > 0 && d + length + 2 >= 59)) {
      include_level--;
      report_error("! Include file name too long");
      return false;
    }
    if (d > 0) {
      std::memcpy(name, dir, d);
      name[d] = '/';
      std::memcpy(name + d + 1, scan_pos, length);
      name[d + 1 + length] = '\0';
      opened = open_stream(input_files[include_level], std::string_view(name, d + 1 + length));
    }
  }
  if (!opened) {
    close_stream(input_files[include_level]);
    include_level--;
    report_error("! Cannot open include file");
    return false;
  }
  // Refused, like the other refusals, at the including file's line.
  if (const char *output = note_input_file(input_files[include_level].file)) {
    close_stream(input_files[include_level]);
    include_level--;
    refuse_output_over_input(output);
  }
  if (option_flags['d'] && !list_include_file(name)) {
    // Reported, like the other refusals, at the including file's line.
    close_stream(input_files[include_level]);
    include_level--;
    capacity_exceeded("include file list", setting_include_file_list);
  }
  line_numbers[include_level] = 0;
  source_switched = 1;
  return true;
}

// Where the current line came from, and the line itself up to the scanning
// position: the location of a diagnostic.
bool locate_current_line(diagnostic_location &where) {
  if (!source_open) return false;
  if (reading_change && include_level == change_level) {
    where.origin = origin_change;
    where.file = change_name;
    where.line = change_line_number;
  } else if (include_level == 0) {
    where.origin = origin_source;
    where.file = input_names[0];
    where.line = line_numbers[0];
  } else {
    where.origin = origin_include;
    where.file = input_names[include_level];
    where.line = line_numbers[include_level];
  }
  const char *l = scan_pos < line_end ? scan_pos : line_end;
  where.echo.assign(line_buf, size_t(line_end - line_buf));
  if (*line_end == '|') where.echo.push_back('|');
  where.mark = l > line_buf ? int(l - line_buf) : 0;
  return true;
}

}  // namespace

bool read_raw_line(input_stream &stream) {
  // A stream already at its end leaves the line as the last read left it,
  // so that a diagnostic after the last line still shows that line.
  if (stream.at_eof) return false;
  line_end = line_buf;
  char *k = line_buf;
  bool at_end_of_file = false;
  // Copy runs of the buffer up to the newline, at most 99 characters.
  for (;;) {
    if (stream.pos >= stream.len && !refill(stream)) {
      at_end_of_file = true;
      break;
    }
    int room = int(line_buf_last + 1 - k);
    if (room == 0) {
      int c = get_char(stream);
      if (c == '\n' && k[-1] == '\r') k--;
      if (!at_line_break(stream, c)) {
        unget_char(stream);
        scan_pos = line_buf;
        trim_line(k);
        report_error("! Input line too long");
        return true;
      }
      break;
    }
    const unsigned char *run = stream.buffer + stream.pos;
    int available = stream.len - stream.pos;
    if (available > room) available = room;
    const void *newline = std::memchr(run, '\n', size_t(available));
    int length = newline != nullptr ? int(static_cast<const unsigned char *>(newline) - run) : available;
    std::memcpy(k, run, size_t(length));
    k += length;
    stream.pos += length;
    if (newline != nullptr) {
      stream.pos++;
      // A carriage return directly before the newline is part of the line break.
      if (k > line_buf && k[-1] == '\r') k--;
      break;
    }
  }
  trim_line(k);
  return !(at_end_of_file && line_end == line_buf);
}

void reset_source_reader() {
  for (input_stream &stream : input_files) {
    close_stream(stream);
    stream.at_eof = false;
    stream.pos = stream.len = 0;
  }
  close_stream(change_file);
  change_file.at_eof = false;
  change_file.pos = change_file.len = 0;
  // The lexers look a few characters past the end of a line, so the line
  // buffer starts empty as in a fresh process.
  std::memset(line_buf, 0, sizeof line_buf);
  line_end = scan_pos = line_buf;
  change_end = change_buf;
  include_level = 0;
  std::memset(input_names, 0, sizeof input_names);
  std::memset(line_numbers, 0, sizeof line_numbers);
  change_line_number = 0;
  reading_change = false;
  change_level = 0;
  change_mark_pending = false;
  input_ended = false;
  source_open = false;
  source_switched = 0;
  cur_section = 0;
  reserve_store(section_changed, capacity[setting_section_number], setting_section_number);
  reserve_store(listed_includes, capacity[setting_include_file_list], setting_include_file_list);
  listed_include_count = 0;
}

void open_sources() {
  line_end = line_buf;
  scan_pos = line_buf + 1;
  line_buf[0] = ' ';
  if (!open_stream(input_files[0], source_name)) {
    std::strcpy(source_name, alt_source_name);
    if (!open_stream(input_files[0], source_name)) fatal_stop("! Cannot open input file ", source_name);
  }
  if (const char *output = note_input_file(input_files[0].file)) refuse_output_over_input(output);
  std::strcpy(input_names[0], source_name);
  source_open = true;
  locate_diagnostic = locate_current_line;
  if (!open_stream(change_file, change_name)) fatal_stop("! Cannot open change file ", change_name);
  if (const char *output = note_input_file(change_file.file)) refuse_output_over_input(output);
  include_level = 0;
  line_numbers[0] = 0;
  change_line_number = 0;
  change_level = 0;
  reading_change = true;
  seek_change_start();
  reading_change = false;
  input_ended = false;
  line_end = line_buf;
  scan_pos = line_buf + 1;
  line_buf[0] = ' ';
}

bool next_line() {
  for (;;) {
    bool from_source = true;
    if (reading_change && include_level == change_level) {
      change_line_number++;
      bool at_z;
      if (!read_raw_line(change_file)) {
        // Goes on as if the line were "@z", which is not a section start.
        report_error("! Change file ended without @z");
        if (change_mark_pending) {
          mark_section_changed();
          change_mark_pending = false;
        }
        at_z = true;
      } else if (line_end == line_buf) {
        at_z = false;
      } else {
        if (change_mark_pending) {
          if (!is_section_start()) mark_section_changed();
          change_mark_pending = false;
        }
        *line_end = ' ';
        at_z = false;
        if (line_buf[0] == '@') {
          lower_control_letter();
          if (line_buf[1] == 'x' || line_buf[1] == 'y') {
            scan_pos = line_buf + 2;
            report_error("! Where is the matching @z?");
          } else if (line_buf[1] == 'z') {
            at_z = true;
          }
        }
      }
      if (at_z) {
        seek_change_start();
        reading_change = false;
        source_switched = 1;
      } else {
        from_source = false;
      }
    } else if (reading_change && include_level <= change_level) {
      from_source = false;
    }

    if (from_source) {
      line_numbers[include_level]++;
      while (!read_raw_line(input_files[include_level])) {
        source_switched = 1;
        if (include_level == 0) {
          // Past the end of the input the line is empty.
          input_ended = true;
          line_end = line_buf;
          break;
        }
        close_stream(input_files[include_level]);
        include_level--;
        if (reading_change && include_level == change_level) break;
        line_numbers[include_level]++;
      }
      if (reading_change) {
        if (include_level == change_level) continue;
      } else if (!input_ended && change_end != change_buf && line_length() == int(change_end - change_buf) &&
                 line_buf[0] == change_buf[0]) {
        match_change();
        if (reading_change) continue;
      }
    }

    scan_pos = line_buf;
    *line_end = ' ';
    if (line_buf[0] == '@' && (line_buf[1] == 'i' || line_buf[1] == 'I')) {
      open_include_file();
      continue;
    }
    return !input_ended;
  }
}

void check_changes_used() {
  if (change_end == change_buf) return;
  size_t length = size_t(change_end - change_buf);
  std::memcpy(line_buf, change_buf, length);
  line_end = line_buf + length;
  reading_change = true;
  change_level = include_level;
  scan_pos = line_buf;
  report_error("! Change file entry did not match");
}
