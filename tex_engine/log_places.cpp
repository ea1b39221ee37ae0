// Reading TeX's log and reporting it at the author's places.
//
// The log is read as TeX writes it: a file TeX opens is "(name", its end
// ")"; an error is a line "! message", then its context (pairs of lines, the
// first ending where TeX had read to, the innermost file's pair beginning
// "l.N"), then its help, then a blank line; a box is "Overfull \hbox (...)
// detected at line N" or "... in paragraph at lines N--M", then the box's
// contents up to a blank line, then, for TeX's box display, the display up to
// another blank line.  Parentheses are counted only outside these, since
// what they show is the author's text and TeX's help.
#include "log_places.h"

#include <cstdio>
#include <map>
#include <system_error>

#include "diagnostics.h"

namespace fs = std::filesystem;

namespace drux::tex_engine {

namespace {

bool read_text(const fs::path &path, std::string &text) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  text.clear();
  char block[1 << 15];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The text's lines, without their ends ("\r\n" too).
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The number at the start of s, its digits taken off; -1 when s does not
// begin with a digit.  Numbers stop growing at a billion.
long take_number(std::string_view &s) {
  long value = 0;
  size_t k = 0;
  for (; k < s.size() && is_digit(s[k]); ++k) {
    if (value < 1000000000) value = value * 10 + (s[k] - '0');
  }
  if (k == 0) return -1;
  s.remove_prefix(k);
  return value > 1000000000 ? 1000000000 : value;
}

// The control sequence that ends a context line: "\name" or "\x".
std::string ending_control_sequence(std::string_view line) {
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  if (line.size() < 2) return {};
  size_t k = line.size();
  while (k > 0 && is_letter(line[k - 1])) --k;
  if (k < line.size()) {
    if (k > 0 && line[k - 1] == '\\') return std::string(line.substr(k - 1));
    return {};
  }
  if (line[line.size() - 2] == '\\') return std::string(line.substr(line.size() - 2));
  return {};
}

// A box line: "Overfull \hbox (", "Underfull \vbox (", "Tight ...", "Loose ...".
bool is_box_line(std::string_view line, bool &horizontal) {
  for (std::string_view word : {"Overfull \\", "Underfull \\", "Tight \\", "Loose \\"}) {
    if (!starts_with(line, word)) continue;
    std::string_view rest = line.substr(word.size());
    if (starts_with(rest, "hbox (") || starts_with(rest, "vbox (")) {
      horizontal = rest[0] == 'h';
      return true;
    }
  }
  return false;
}

// The file stack: "(name" pushes, ")" pops.
void follow_files(std::string_view line, std::vector<std::string> &files) {
  for (size_t k = 0; k < line.size(); ++k) {
    if (line[k] == ')') {
      if (!files.empty()) files.pop_back();
    } else if (line[k] == '(') {
      size_t end = k + 1;
      while (end < line.size() && line[end] != ' ' && line[end] != '(' && line[end] != ')' && line[end] != '\t') ++end;
      files.emplace_back(line.substr(k + 1, end - k - 1));
      k = end - 1;
    }
  }
}

// "l.N text": the line and the text before the error point.
bool context_line_number(std::string_view line, int &number, std::string &before) {
  if (!starts_with(line, "l.")) return false;
  line.remove_prefix(2);
  long n = take_number(line);
  if (n < 0 || (!line.empty() && line[0] != ' ')) return false;
  number = int(n);
  if (!line.empty()) line.remove_prefix(1);
  if (starts_with(line, "...")) line.remove_prefix(3);
  before.assign(line);
  return true;
}

}  // namespace

LogReading read_tex_log(std::string_view log, size_t max_print_line) {
  LogReading reading;
  // TeX's lines as it meant them: a line of max_print_line characters goes
  // on in the next.
  std::vector<std::string> lines;
  {
    std::vector<std::string_view> raw = split_lines(log);
    for (size_t k = 0; k < raw.size(); ++k) {
      std::string line(raw[k]);
      while (max_print_line > 0 && raw[k].size() == max_print_line && k + 1 < raw.size()) line.append(raw[++k]);
      lines.push_back(std::move(line));
    }
  }
  std::vector<std::string> files;
  auto current_file = [&files]() { return files.empty() ? std::string() : files.back(); };
  size_t n = lines.size();
  size_t k = 0;
  while (k < n) {
    std::string_view line = lines[k];
    bool horizontal = false;
    if (starts_with(line, "! ")) {
      LogEntry entry;
      entry.kind = LogEntry::Kind::error;
      entry.message.assign(line.substr(2));
      entry.file = current_file();
      bool first = true;
      for (++k; k < n && !lines[k].empty() && !starts_with(lines[k], "! "); ++k) {
        if (first) entry.token = ending_control_sequence(lines[k]);
        first = false;
        int number;
        std::string before;
        if (entry.line == 0 && context_line_number(lines[k], number, before)) {
          entry.line = entry.last_line = number;
          entry.before = std::move(before);
        }
      }
      reading.entries.push_back(std::move(entry));
      continue;
    }
    if (is_box_line(line, horizontal)) {
      LogEntry entry;
      entry.kind = LogEntry::Kind::box;
      entry.file = current_file();
      std::string_view text = line;
      size_t at;
      if ((at = text.find(" detected at line ")) != std::string_view::npos) {
        std::string_view number = text.substr(at + 18);
        long value = take_number(number);
        if (value >= 0) entry.line = entry.last_line = int(value);
        text = text.substr(0, at);
      } else if ((at = text.find(" at lines ")) != std::string_view::npos) {
        std::string_view numbers = text.substr(at + 10);
        long first = take_number(numbers);
        long last = first;
        if (first >= 0 && starts_with(numbers, "--")) {
          numbers.remove_prefix(2);
          last = take_number(numbers);
          if (last < first) last = first;
        }
        if (first >= 0) {
          entry.line = int(first);
          entry.last_line = int(last);
        }
        text = text.substr(0, at);
      }
      entry.message.assign(text);
      reading.entries.push_back(std::move(entry));
      ++k;
      // An hbox's contents in short, up to a blank line; then TeX's display
      // of the box, up to the next.
      if (horizontal) {
        while (k < n && !lines[k].empty()) ++k;
        if (k < n) ++k;
      }
      while (k < n && lines[k].empty()) ++k;
      if (k < n && (starts_with(lines[k], "\\hbox(") || starts_with(lines[k], "\\vbox("))) {
        while (k < n && !lines[k].empty()) ++k;
      }
      continue;
    }
    if (starts_with(line, "Runaway ")) {
      // The runaway text that follows is the author's.
      k += 2;
      continue;
    }
    if (starts_with(line, "Output written on ")) {
      size_t at = line.rfind(" (");
      if (at != std::string_view::npos) {
        std::string_view number = line.substr(at + 2);
        long pages = take_number(number);
        if (pages >= 0) reading.pages = int(pages);
      }
      ++k;
      continue;
    }
    if (!starts_with(line, "Missing character: ")) follow_files(line, files);
    ++k;
  }
  return reading;
}

bool LineMap::parse(std::string_view text) {
  files_.clear();
  records_.clear();
  std::vector<std::string_view> lines = split_lines(text);
  bool ok = !lines.empty() && lines[0] == "druxdoc line map 1";
  for (size_t k = 1; ok && k < lines.size(); ++k) {
    std::string_view line = lines[k];
    if (!line.empty() && line[0] == '@') {
      line.remove_prefix(1);
      long number = take_number(line);
      ok = number == long(files_.size()) && !line.empty() && line[0] == ' ';
      if (ok) files_.emplace_back(line.substr(1));
      continue;
    }
    long file = take_number(line);
    ok = file >= 0 && size_t(file) < files_.size() && !line.empty() && line[0] == ' ';
    if (!ok) break;
    line.remove_prefix(1);
    long number = take_number(line);
    ok = number >= 0 && line.empty();
    if (ok) records_.push_back({uint32_t(file), uint32_t(number)});
  }
  if (!ok) {
    files_.clear();
    records_.clear();
  }
  return ok;
}

bool LineMap::place(int tex_line, std::string_view &file, int &line) const {
  if (tex_line < 1 || size_t(tex_line) > records_.size()) return false;
  const record &r = records_[size_t(tex_line) - 1];
  if (r.line == 0) return false;
  file = files_[r.file];
  line = int(r.line);
  return true;
}

namespace {

// The files whose lines messages show, each read once.
class file_lines {
 public:
  const std::string *line(const fs::path &path, int number) {
    auto found = files_.find(path.string());
    if (found == files_.end()) {
      found = files_.emplace(path.string(), entry()).first;
      entry &e = found->second;
      e.readable = read_text(path, e.text);
      if (e.readable) e.lines = split_lines(e.text);
    }
    entry &e = found->second;
    if (!e.readable || number < 1 || size_t(number) > e.lines.size()) return nullptr;
    e.shown.assign(e.lines[size_t(number) - 1]);
    return &e.shown;
  }
  size_t line_count(const fs::path &path) {
    line(path, 1);
    auto found = files_.find(path.string());
    return found == files_.end() ? 0 : found->second.lines.size();
  }

 private:
  struct entry {
    bool readable = false;
    std::string text, shown;
    std::vector<std::string_view> lines;
  };
  std::map<std::string, entry> files_;
};

bool file_exists(const fs::path &path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Where a file named relative to the TeX file's directory is, as messages
// name it: beside the TeX file, else as named.
fs::path beside(const fs::path &tex_dir, std::string_view name) {
  fs::path named{std::string(name)};
  if (named.is_absolute() || tex_dir.empty()) return named;
  fs::path there = (tex_dir / named).lexically_normal();
  return file_exists(there) || !file_exists(named) ? there : named;
}

bool names_tex_file(std::string_view name, const fs::path &tex_file) {
  if (name.empty()) return false;
  if (starts_with(name, "./")) name.remove_prefix(2);
  fs::path named{std::string(name)};
  if (named == tex_file.filename() || named == tex_file) return true;
  std::error_code ec1, ec2;
  fs::path a = fs::weakly_canonical(tex_file.parent_path() / named, ec1);
  fs::path b = fs::weakly_canonical(tex_file, ec2);
  return !ec1 && !ec2 && a == b;
}

// Marks where the entry's error point stands in a line: the token it
// stopped at, or the end of the text read before it.
void mark_point(diagnostic_location &where, const LogEntry &entry) {
  const std::string &echo = where.echo;
  where.start = -1;
  where.mark = 0;
  std::string_view before = entry.before;
  while (!before.empty() && before.back() == ' ') before.remove_suffix(1);
  // The last characters read before the point, found in the line, place it best.
  for (size_t tail : {size_t(24), size_t(12), size_t(6)}) {
    if (before.size() < 3) break;
    std::string_view piece = before.substr(before.size() > tail ? before.size() - tail : 0);
    size_t at = echo.find(piece);
    if (at == std::string::npos) continue;
    size_t end = at + piece.size();
    if (!entry.token.empty() && piece.size() >= entry.token.size() &&
        piece.substr(piece.size() - entry.token.size()) == entry.token) {
      where.start = int(end - entry.token.size());
    }
    where.mark = int(end);
    return;
  }
  if (!entry.token.empty()) {
    size_t at = echo.find(entry.token);
    if (at != std::string::npos) {
      where.start = int(at);
      where.mark = int(at + entry.token.size());
    }
  }
}

std::string message_of(const LogEntry &entry) {
  std::string text = "\n! " + entry.message;
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  if (entry.kind == LogEntry::Kind::error && entry.message == "Undefined control sequence." && !entry.token.empty()) {
    text += ' ';
    text += entry.token;
  }
  return text;
}

}  // namespace

LogTally report_tex_log(std::string_view log, const fs::path &tex_file, const std::vector<fs::path> &search) {
  LogTally tally;
  tally.log_found = true;
  LogReading reading = read_tex_log(log);
  tally.pages = reading.pages;
  const fs::path tex_dir = tex_file.parent_path();
  file_lines texts;

  LineMap map;
  bool mapped = false;
  fs::path map_file = tex_file;
  map_file += ".lines";
  std::string map_text;
  if (read_text(map_file, map_text)) {
    if (!map.parse(map_text)) {
      diag_write("\n! The line map cannot be read; TeX's messages stand at the TeX file's lines: ");
      diag_write(map_file.string());
      raise_to_warning();
    } else if (map.lines() != texts.line_count(tex_file)) {
      diag_write("\n! The line map is not the TeX file's (their lines differ); TeX's messages stand at the TeX file's lines: ");
      diag_write(map_file.string());
      raise_to_warning();
    } else {
      mapped = true;
    }
  }

  for (const LogEntry &entry : reading.entries) {
    // A place of the entry: the file's line, echoed, with the entry's column.
    auto place_of = [&](line_origin origin, const fs::path &path, int line) {
      diagnostic_location where;
      where.origin = origin;
      where.file = path.string();
      where.line = line;
      if (const std::string *text = texts.line(path, line)) where.echo = *text;
      mark_point(where, entry);
      return where;
    };
    bool error = entry.kind == LogEntry::Kind::error;
    if (error) {
      ++tally.errors;
    } else {
      ++tally.warnings;
    }
    bool in_tex_file = names_tex_file(entry.file, tex_file);
    std::string_view source;
    int source_line = 0;
    if (entry.line > 0 && in_tex_file) {
      diagnostic_location at_tex = place_of(origin_include, tex_file, entry.line);
      if (mapped && map.place(entry.line, source, source_line)) {
        diagnostic_place(place_of(map.is_source(source) ? origin_source : origin_include, beside(tex_dir, source),
                                  source_line));
        std::string note = "TeX read it here, in the TeX file";
        if (entry.last_line > entry.line) note += " (lines " + std::to_string(entry.line) + " to " + std::to_string(entry.last_line) + ")";
        diagnostic_related_place(at_tex, note);
      } else {
        diagnostic_place(at_tex);
      }
    } else if (entry.line > 0 && !entry.file.empty()) {
      // The author's own \input files, druxmac.tex, the index: their own places.
      std::string_view name = entry.file;
      if (starts_with(name, "./")) name.remove_prefix(2);
      fs::path path = beside(tex_dir, name);
      for (size_t k = 0; !file_exists(path) && k < search.size(); ++k) {
        if (file_exists(search[k] / std::string(name))) path = search[k] / std::string(name);
      }
      diagnostic_place(place_of(origin_include, path, entry.line));
    }
    diag_write(message_of(entry));
    if (error) {
      raise_to_error();
    } else {
      raise_to_warning();
    }
  }
  return tally;
}

LogTally report_tex_log_file(const fs::path &log_file, const fs::path &tex_file, const std::vector<fs::path> &search) {
  std::string log;
  if (!read_text(log_file, log)) return {};
  return report_tex_log(log, tex_file, search);
}

}  // namespace drux::tex_engine
