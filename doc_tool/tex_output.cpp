// The one TeX output line.  Writers append characters with put_char; a line
// that would grow past 80 characters is broken at its last blank or before
// its last control sequence ("%" marks a break that TeX must not see as
// space), and a break inside a TeX comment keeps the rest a comment.
#include "tex_output.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "output_file.h"
#include "utf8.h"

namespace doc_tool {

char tex_line[tex_line_end + 1] = {'\\'};
int tex_line_pos = 0;
int output_line_number = 1;
output_file *active_output = nullptr;
source_place output_place, earlier_place;
int place_start = 1;
output_file line_map_file;
std::string line_map_name;

namespace {

// The map's number of each place_files entry, plus one; 0: not yet in the map.
std::vector<uint32_t> map_numbers;
uint32_t map_files;

char *put_decimal(char *at, uint32_t n) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = char('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count > 0) *at++ = digits[--count];
  return at;
}

// The record of the TeX line just written, positions 1 to b of tex_line.
void map_tex_line(int b) {
  const source_place &place = place_start > b && b > 0 ? earlier_place : output_place;
  uint32_t file = place.file;
  if (file >= map_numbers.size()) map_numbers.resize(place_files.size() > file ? place_files.size() : file + 1, 0);
  uint32_t &number = map_numbers[file];
  if (number == 0) {
    const std::string &name = file < place_files.size() ? place_files[file] : source_name;
    // Each pass opens the files afresh: a name the map has is not repeated.
    for (size_t k = 0; k < map_numbers.size() && k < place_files.size() && number == 0; k++) {
      if (map_numbers[k] != 0 && place_files[k] == name) number = map_numbers[k];
    }
    if (number == 0) {
      number = ++map_files;
      char head[12] = {'@'};
      char *end = put_decimal(head + 1, number - 1);
      *end++ = ' ';
      write_output(line_map_file, head, size_t(end - head));
      // A line break in a name would end the line early.
      for (char c : name) put_output(line_map_file, c == '\n' ? '?' : c);
      put_output(line_map_file, '\n');
    }
  }
  char record[24];
  char *end = put_decimal(record, number - 1);
  *end++ = ' ';
  end = put_decimal(end, place.line);
  *end++ = '\n';
  write_output(line_map_file, record, size_t(end - record));
}

}  // namespace

void open_line_map() {
  if (classic_mode()) return;
  line_map_name = tex_name + line_map_suffix;
  // A TeX file written to a terminal, a pipe or a device has no lines to map.
  struct stat status;
  if (::stat(tex_name.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    line_map_name.clear();
    return;
  }
  note_output_target(line_map_name.c_str());
  if (!open_output(line_map_file, line_map_name)) fatal_stop("! Cannot open output file ", line_map_name);
  static const char first_line[] = "druxdoc line map 1\n";
  write_output(line_map_file, first_line, sizeof first_line - 1);
}

void reset_tex_output() {
  std::memset(tex_line, 0, sizeof tex_line);
  tex_line[0] = '\\';
  tex_line_pos = 0;
  output_line_number = 1;
  active_output = nullptr;
  output_place = earlier_place = {};
  place_start = 1;
  line_map_name.clear();
  map_numbers.clear();
  map_files = 0;
}

void start_tex_output() {
  static const char first_line[] = "\\input druxma";
  write_output(tex_file, first_line, sizeof first_line - 1);
  tex_line[0] = '\\';
  tex_line[1] = 'c';  // completes "\input druxmac" when the line is flushed
  tex_line_pos = 1;
  output_line_number = 1;
  active_output = &tex_file;
}

void put_string(const char *text) {
  for (; *text != '\0'; ++text) put_char(*text);
}

void put_section_number(int n) {
  char digits[12];
  std::snprintf(digits, sizeof digits, "%d", n);
  put_string(digits);
  if (n >= 0 && uint32_t(n) < capacity[setting_section_number] && section_changed[n]) put_string("\\*");
}

void put_name(name_index p, bool quote) {
  put_char('{');
  const char *k = name_chars(p);
  for (const char *end = k + name_length(p); k < end; ++k) {
    if (quote && (*k == '_' || *k == '$')) put_char('\\');
    put_char(*k);
  }
  put_char('}');
}

void flush_tex_line(int b, bool percent, bool carry) {
  int j = b;
  if (!percent) {
    while (j > 0 && tex_line[j] == ' ') --j;
  }
  // The written part, its "%" and its newline go out in one piece.
  char line[tex_line_end + 2];
  std::memcpy(line, tex_line + 1, size_t(j));
  int length = j;
  if (percent) line[length++] = '%';
  line[length++] = '\n';
  write_output(*active_output, line, size_t(length));
  if (active_output == &tex_file && line_map_file.file != nullptr) map_tex_line(j);
  ++output_line_number;
  if (carry) {
    // A "%" at position 1 or after anything but a backslash opens a comment
    // that the carried text must stay in.
    for (int k = j; k > 0; --k) {
      if (tex_line[k] == '%' && (k == 1 || tex_line[k - 1] != '\\')) {
        tex_line[b--] = '%';
        break;
      }
    }
  }
  if (b > 0) {
    std::memmove(tex_line + 1, tex_line + b + 1, size_t(tex_line_pos - b));
    tex_line_pos -= b;
  }
  place_start = place_start > b ? place_start - b : 1;
}

void finish_tex_line() {
  if (tex_line_pos > 0) {
    flush_tex_line(tex_line_pos, false, false);
    return;
  }
  // An empty buffer gives an empty line (a paragraph break) only when the
  // input line being processed is blank, its end blank included.
  const char *last = line_end < line_buf + line_buf_size ? line_end : line_buf + line_buf_size - 1;
  for (const char *k = line_buf; k <= last; ++k) {
    if (!is_white_space(static_cast<unsigned char>(*k))) return;
  }
  flush_tex_line(0, false, false);
}

// The line is written up to the position before its last character and
// the rest carried; without the classic limits a UTF-8 character that the
// cut would split (it may not have arrived whole yet) is carried whole.
static int forced_break_point() {
  int b = tex_line_pos - 1;
  if (classic_mode()) return b;
  const auto *line = reinterpret_cast<const unsigned char *>(tex_line);
  for (int start = b; start > 1 && start > b - 3; --start) {
    if (utf8_sequence_length(line + start, line + tex_line_pos + 1, true) > b + 1 - start) return start - 1;
  }
  return b;
}

void break_tex_line() {
  for (int k = tex_line_pos; k > 0; --k) {
    if (tex_line[k] == ' ') {
      flush_tex_line(k, false, true);
      return;
    }
    // Position 0 holds a backslash, so a backslash at position 1 is never a
    // break point.  Nor is one at position 2 after a "%" at position 1: the
    // carried "%" would take the place of the written one and the line would
    // not shrink.
    if (tex_line[k] == '\\' && tex_line[k - 1] != '\\' && !(k == 2 && tex_line[1] == '%')) {
      flush_tex_line(k - 1, true, true);
      return;
    }
  }
  diag_printf("\n! Line had to be broken (output l. %d):\n", output_line_number);
  diag_write(std::string_view(tex_line + 1, size_t(tex_line_pos > 1 ? tex_line_pos - 1 : 0)));
  diag_putc('\n');
  raise_to_warning();
  flush_tex_line(forced_break_point(), true, true);
}

}  // namespace doc_tool
