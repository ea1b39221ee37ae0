// The source reader: lines of the main source with the change file merged
// and include files inserted.
#include "source_reader.h"


#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "diagnostics.h"
#include "output_file.h"
#include "run_settings.h"

namespace {
// The buffers at their classic sizes; longer lines move them to the heap.
char classic_line_buf[classic_line_length + line_scratch_size + line_buf_sentinel_room];
char classic_change_buf[classic_change_buf_size];
int change_buf_size = classic_change_buf_size;
}  // namespace

char *line_buf = classic_line_buf;
int line_buf_size = classic_line_length + line_scratch_size;
char *line_buf_last = line_buf + classic_line_length - 1;
char *line_end = line_buf;
char *scan_pos = line_buf;

char *change_buf = classic_change_buf;
void (*change_match_hook)(const char *file, int line, int change_line) = nullptr;
char *change_end = change_buf;

int include_level;
input_stream *input_files;
std::vector<std::string> input_names(classic_include_depth);
std::vector<int> line_numbers(classic_include_depth);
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

std::vector<std::string> listed_includes;
source_place current_place;
std::vector<std::string> place_files;

namespace {

int input_file_count;  // levels of input_files reserved
// The place_files number of each level's file and of the change file.
std::vector<uint32_t> level_place_files(classic_include_depth);
uint32_t change_place_file;

uint32_t new_place_file(const std::string &name) {
  // A file opened again (an include file read twice, the source in each
  // pass) keeps its number.
  for (size_t k = 0; k < place_files.size(); ++k) {
    if (place_files[k] == name) return uint32_t(k);
  }
  place_files.push_back(name);
  return uint32_t(place_files.size() - 1);
}

void note_current_place() {
  if (reading_change && include_level == change_level) {
    current_place = {change_place_file, uint32_t(change_line_number)};
  } else {
    current_place = {level_place_files[size_t(include_level)], uint32_t(line_numbers[size_t(include_level)])};
  }
}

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

// The change buffer grows to hold the longest change line; with the classic
// limits no line is longer than it already is.
void copy_line_to_change_buf() {
  if (line_length() > change_buf_size) {
    int size = change_buf_size * 2 > line_length() ? change_buf_size * 2 : line_length();
    char *block = static_cast<char *>(std::malloc(size_t(size)));
    if (block == nullptr) std::abort();  // as for any store the system cannot give
    if (change_buf != classic_change_buf) std::free(change_buf);
    change_buf = block;
    change_buf_size = size;
  }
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
  if (change_match_hook != nullptr) change_match_hook(input_names[include_level].c_str(), line_numbers[include_level], change_line_number);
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
bool list_include_file(const std::string &name) {
  for (const std::string &listed : listed_includes) {
    if (listed == name) return true;
  }
  if (listed_includes.size() == capacity[setting_include_file_list] &&
      !grow_stores(setting_include_file_list, uint64_t(listed_includes.size()) + 1)) {
    return false;
  }
  listed_includes.push_back(name);
  return true;
}

// dir, a "/" unless dir ends in one, and name.
void join_path(std::string &path, std::string_view dir, std::string_view name) {
  path.assign(dir);
  if (path.back() != '/') path.push_back('/');
  path.append(name);
}

// Opens an include file named `given` at the level include_level, looking
// for it as given (from the working directory), then beside `holder`, the
// file that holds the include line, then in each directory of DRUXINPUTS
// (a list separated by ":"; empty entries are skipped).  A name that
// begins with "/" is only taken as given.  `name` becomes the name the file
// was opened under.
bool open_found_include(std::string_view given, const std::string &holder, std::string &name) {
  input_stream &stream = input_files[include_level];
  name.assign(given);
  if (open_stream(stream, name)) return true;
  if (given.front() == '/') return false;
  size_t slash = holder.rfind('/');
  if (slash != std::string::npos) {
    join_path(name, std::string_view(holder).substr(0, slash + 1), given);
    if (open_stream(stream, name)) return true;
  }
  const char *inputs = std::getenv("DRUXINPUTS");
  if (inputs == nullptr) return false;
  for (std::string_view list = inputs; !list.empty();) {
    size_t colon = list.find(':');
    std::string_view dir = list.substr(0, colon);
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    if (dir.empty()) continue;
    join_path(name, dir, given);
    if (open_stream(stream, name)) return true;
  }
  return false;
}

// With the classic limits: the name as given, then under the one directory
// DRUXINPUTS names, within the classic length of a name.  False with
// `too_long` set when the name with the directory would be too long.
bool open_classic_include(std::string_view given, std::string &name, bool &too_long) {
  input_stream &stream = input_files[include_level];
  name.assign(given);
  too_long = false;
  if (open_stream(stream, name)) return true;
  const char *dir = std::getenv("DRUXINPUTS");
  size_t d = dir == nullptr ? 0 : std::strlen(dir);
  if (d > 58 || (d > 0 && d + given.size() + 2 >= 59)) {
    too_long = true;
    return false;
  }
  if (d == 0) return false;
  name.assign(dir, d);
  name.push_back('/');
  name.append(given);
  return open_stream(stream, name);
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
  if (include_level + 1 >= int(capacity[setting_include_depth])) {
    if (!size_is_classic(setting_include_depth)) note_capacity_in_force(setting_include_depth);
    report_error("! Too many nested includes");
    return false;
  }
  const char *name_end = scan_pos;
  while (*name_end != ' ' && *name_end != '\t' && *name_end != '"') name_end++;
  size_t length = size_t(name_end - scan_pos);
  bool classic = classic_mode();
  if (classic && length > classic_file_name_length) {
    report_error("! Include file name too long");
    return false;
  }
  std::string_view given(scan_pos, length);
  const std::string &holder = reading_change && include_level == change_level ? change_name : input_names[include_level];
  include_level++;
  std::string &name = input_names[include_level];
  bool opened, too_long = false;
  if (classic) {
    opened = open_classic_include(given, name, too_long);
  } else {
    opened = open_found_include(given, holder, name);
  }
  if (too_long) {
    close_stream(input_files[include_level]);
    include_level--;
    report_error("! Include file name too long");
    return false;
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
  level_place_files[size_t(include_level)] = new_place_file(name);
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
  where.mark = l > line_buf ? int(l - line_buf) : 0;
  try {
    where.echo.assign(line_buf, size_t(line_end - line_buf));
    if (*line_end == '|') where.echo.push_back('|');
  } catch (const std::bad_alloc &) {
    // Memory is exhausted, and the line is long: the message goes out
    // without its echo rather than not at all.
    where.echo.clear();
    where.echo.shrink_to_fit();
    where.mark = 0;
  }
  return true;
}

// The longest room for a line the buffer grows to; a longer line is split
// as with the classic limits.
constexpr long max_line_room = 1L << 30;

// Gives a line at least twice the room it has, keeping the line read so
// far (up to k, which moves with it); the scratch space behind the room
// keeps its size.  False when the room cannot grow.
bool widen_line_buf(char *&k) {
  long room = long(line_buf_last + 1 - line_buf);
  if (room >= max_line_room) return false;
  long new_room = room * 2 > max_line_room ? max_line_room : room * 2;
  size_t bytes = size_t(new_room) + line_scratch_size + line_buf_sentinel_room;
  char *block = static_cast<char *>(std::calloc(bytes, 1));
  if (block == nullptr) return false;
  long filled = long(k - line_buf);
  std::memcpy(block, line_buf, size_t(filled));
  if (line_buf != classic_line_buf) std::free(line_buf);
  line_buf = block;
  line_buf_size = int(new_room + line_scratch_size);
  line_buf_last = line_buf + new_room - 1;
  k = line_buf + filled;
  line_end = scan_pos = line_buf;
  return true;
}

// Back to the classic buffers, empty as in a fresh process.
void restore_classic_buffers() {
  if (line_buf != classic_line_buf) std::free(line_buf);
  line_buf = classic_line_buf;
  line_buf_size = classic_line_length + line_scratch_size;
  line_buf_last = line_buf + classic_line_length - 1;
  std::memset(classic_line_buf, 0, sizeof classic_line_buf);
  if (change_buf != classic_change_buf) std::free(change_buf);
  change_buf = classic_change_buf;
  change_buf_size = classic_change_buf_size;
}

}  // namespace

bool read_raw_line(input_stream &stream) {
  // A stream already at its end leaves the line as the last read left it,
  // so that a diagnostic after the last line still shows that line.
  if (stream.at_eof) return false;
  line_end = line_buf;
  char *k = line_buf;
  bool at_end_of_file = false;
  // Copy runs of the buffer up to the newline, as many characters as the
  // line has room for.
  for (;;) {
    if (stream.pos >= stream.len && !refill(stream)) {
      at_end_of_file = true;
      break;
    }
    long room = long(line_buf_last + 1 - k);
    if (room == 0 && !classic_mode() && widen_line_buf(k)) continue;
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
    long available = stream.len - stream.pos;
    if (available > room) available = room;
    const void *newline = std::memchr(run, '\n', size_t(available));
    int length = int(newline != nullptr ? static_cast<const unsigned char *>(newline) - run : available);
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
  for (int level = 0; level < input_file_count; level++) {
    close_stream(input_files[level]);
  }
  close_stream(change_file);
  change_file.at_eof = false;
  change_file.pos = change_file.len = 0;
  // The lexers look a few characters past the end of a line, so the line
  // buffer starts empty as in a fresh process.
  restore_classic_buffers();
  line_end = scan_pos = line_buf;
  change_end = change_buf;
  include_level = 0;
  input_file_count = int(capacity[setting_include_depth]);
  reserve_store(input_files, size_t(input_file_count), setting_include_depth);
  input_file_count = int(capacity[setting_include_depth]);  // smaller when the block could not be had
  input_names.assign(size_t(input_file_count), std::string());
  line_numbers.assign(size_t(input_file_count), 0);
  level_place_files.assign(size_t(input_file_count), 0);
  place_files.clear();
  current_place = {};
  change_line_number = 0;
  reading_change = false;
  change_level = 0;
  change_mark_pending = false;
  input_ended = false;
  source_open = false;
  source_switched = 0;
  cur_section = 0;
  reserve_growing_store(section_changed, setting_section_number);
  listed_includes.clear();
}

void open_sources() {
  line_end = line_buf;
  scan_pos = line_buf + 1;
  line_buf[0] = ' ';
  if (!open_stream(input_files[0], source_name)) {
    source_name = alt_source_name;
    if (!open_stream(input_files[0], source_name)) fatal_stop("! Cannot open input file ", source_name);
  }
  if (const char *output = note_input_file(input_files[0].file)) refuse_output_over_input(output);
  input_names[0] = source_name;
  level_place_files[0] = new_place_file(source_name);
  current_place = {level_place_files[0], 0};
  source_open = true;
  locate_diagnostic = locate_current_line;
  if (!open_stream(change_file, change_name)) fatal_stop("! Cannot open change file ", change_name);
  if (const char *output = note_input_file(change_file.file)) refuse_output_over_input(output);
  change_place_file = new_place_file(change_name);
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
        // The source ended during the change: past its end the line is
        // empty, whatever the change file last put in the buffer.
        if (input_ended) line_end = line_buf;
      }
    }

    scan_pos = line_buf;
    *line_end = ' ';
    if (line_buf[0] == '@' && (line_buf[1] == 'i' || line_buf[1] == 'I')) {
      open_include_file();
      continue;
    }
    note_current_place();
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
