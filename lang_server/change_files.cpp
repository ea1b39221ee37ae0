// Change files: go to definition from a line of a change entry to the
// lines of the input it replaces, in the section it changes.
#include "protocol.h"

namespace lang_server {

namespace {

// "@x", "@y" or "@z" (either case) opening a line, as the reader sees
// them: the letter, or 0.
char control_letter(std::string_view line) {
  if (line.size() < 2 || line[0] != '@') return 0;
  char c = char(line[1] | 0x20);
  if (c != 'x' && c != 'y' && c != 'z') return 0;
  if (line.size() > 2 && line[2] != ' ' && line[2] != '\t') return 0;
  return c;
}

}  // namespace

json change_definition(const analysis &a, const request_place &at, position_encoding encoding) {
  if (at.file != a.change_file) return nullptr;
  const source_file &f = *a.files[size_t(at.file)];
  // The entry the line belongs to: its "@x" line and its first line to match.
  int x_line = -1, first = -1;
  bool in_match_part = false;
  for (int l = 0; l <= at.line; l++) {
    std::string_view text = f.lines.line(f.text, l);
    char c = control_letter(text);
    if (c == 'x') {
      x_line = l, first = -1, in_match_part = true;
    } else if (c == 'y') {
      in_match_part = false;
    } else if (c == 'z') {
      if (l < at.line) x_line = -1;
    } else if (x_line >= 0 && in_match_part && first < 0 && !text.empty()) {
      first = l;
    }
  }
  // On the "@x" line itself: the first line to match comes after it.
  for (int l = at.line + 1; x_line >= 0 && first < 0 && l < f.lines.line_count(); l++) {
    std::string_view text = f.lines.line(f.text, l);
    if (control_letter(text) != 0) break;
    if (!text.empty()) first = l;
  }
  if (x_line < 0 || first < 0) return nullptr;
  for (const change_entry_match &m : a.change_matches) {
    if (m.change_line != first) continue;
    const source_file &target = *a.files[size_t(m.file)];
    int line = m.line;
    if (in_match_part && at.line >= first) line += at.line - first;
    if (line >= target.lines.line_count()) line = m.line;
    int length = int(target.lines.line(target.text, line).size());
    return json::array({location_of(a, {m.file, line, 0, length}, encoding)});
  }
  return nullptr;
}

}  // namespace lang_server
