// Reading a TeX log. TeX shows the file it opens as "(name" and its end as
// ")"; an error is a line "! message" followed by its context, whose first
// line "l.N text" gives the line it was reading and how far; a box is
// "Overfull \hbox (...) in paragraph at lines N--M". Lines of context and
// of box contents (up to the blank line that ends them) are not read for
// file names.
#include "log_report.h"

#include <cstdio>
#include <map>
#include <string>
#include <system_error>

#include "diagnostics.h"

namespace fs = std::filesystem;

namespace drux::tex_engine {

namespace {

// TeX breaks its log lines at this many characters.
constexpr size_t log_line_length = 79;

bool read_text(const fs::path &path, std::string &text) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  text.clear();
  char block[1 << 16];
  for (;;) {
    size_t n = std::fread(block, 1, sizeof block, f);
    text.append(block, n);
    if (n < sizeof block) break;
  }
  std::fclose(f);
  return true;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The number at the start of s (its digits removed), or -1.
long leading_number(std::string_view &s) {
  long v = 0;
  size_t i = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000) v = v * 10 + (s[i++] - '0');
  if (i == 0) return -1;
  s.remove_prefix(i);
  return v;
}

class Reporter {
 public:
  Reporter(const fs::path &tex_file, const std::vector<fs::path> &search) : tex_file_(tex_file), search_(search) {}

  // A file as the log names it: where it was found.
  std::string place_of(const std::string &name, line_origin &origin) {
    if (name.empty()) {
      origin = origin_none;
      return {};
    }
    fs::path p(name);
    if (p.filename() == tex_file_.filename()) {
      origin = origin_source;
      return tex_file_.string();
    }
    origin = origin_include;
    std::error_code ec;
    if (p.is_absolute()) return name;
    for (const fs::path &dir : search_) {
      if (fs::is_regular_file(dir / p, ec)) {
        fs::path found = dir / p;
        fs::path relative = found.lexically_relative(fs::current_path(ec));
        return !relative.empty() && !relative.string().starts_with("..") ? relative.string() : found.string();
      }
    }
    return name;
  }

  // Reports message at line `line` (0: unknown) of the file named `name`,
  // with the column of the line TeX had read up to.
  void report(bool error, const std::string &message, const std::string &name, long line, int column, int start) {
    diagnostic_location where;
    where.file = place_of(name, where.origin);
    if (where.origin != origin_none && line > 0) {
      where.line = int(line);
      where.echo = std::string(line_of(where.file, line));
      where.mark = column < 0 || size_t(column) > where.echo.size() ? 0 : column;
      if (start >= 0 && start < where.mark) where.start = start;
      diagnostic_place(where);
    }
    diag_write(message);
    if (error) raise_to_error();
    else raise_to_warning();
  }

 private:
  std::string_view line_of(const std::string &file, long line) {
    auto [it, added] = files_.try_emplace(file);
    if (added) {
      std::string text;
      if (read_text(file, text)) it->second.text = std::move(text);
      it->second.lines = split_lines(it->second.text);
    }
    const auto &lines = it->second.lines;
    if (line < 1 || size_t(line) > lines.size()) return {};
    std::string_view l = lines[size_t(line) - 1];
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return l;
  }

  struct FileLines {
    std::string text;
    std::vector<std::string_view> lines;
  };
  fs::path tex_file_;
  const std::vector<fs::path> &search_;
  std::map<std::string, FileLines> files_;
};

}  // namespace

LogSummary report_log_text(std::string_view log, const fs::path &tex_file, const std::vector<fs::path> &search) {
  LogSummary summary;
  summary.log_found = true;
  std::vector<std::string_view> lines = split_lines(log);
  Reporter reporter(tex_file, search);
  // The files TeX has open, innermost last ("" for a parenthesis that opens
  // no file).
  std::vector<std::string> open;
  auto current = [&]() -> std::string {
    for (size_t i = open.size(); i-- > 0;) {
      if (!open[i].empty()) return open[i];
    }
    return {};
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view l = lines[i];
    if (l.starts_with("! ")) {
      // The message may run on over lines TeX broke.
      std::string message(l);
      size_t j = i + 1;
      while (l.size() == log_line_length && j < lines.size()) {
        l = lines[j++];
        message += l;
      }
      long line = 0;
      int column = -1;
      int start = -1;
      for (; j < lines.size() && !lines[j].empty() && !lines[j].starts_with("! "); ++j) {
        std::string_view c = lines[j];
        if (line == 0 && c.starts_with("l.")) {
          c.remove_prefix(2);
          long n = leading_number(c);
          if (n > 0 && c.starts_with(' ')) {
            line = n;
            c.remove_prefix(1);
            // Text TeX shortened begins with "...": no column then.
            column = c.starts_with("...") ? -1 : int(c.size());
            // A control word read last is what the message is about.
            size_t word = c.size();
            while (word > 0 && ((c[word - 1] >= 'a' && c[word - 1] <= 'z') || (c[word - 1] >= 'A' && c[word - 1] <= 'Z'))) --word;
            if (column >= 0 && word > 0 && word < c.size() && c[word - 1] == '\\') start = int(word) - 1;
          }
        }
      }
      ++summary.errors;
      reporter.report(true, message, current(), line, column, start);
      i = j - 1;
      continue;
    }
    if (l.starts_with("Overfull \\") || l.starts_with("Underfull \\") || l.starts_with("Tight \\") ||
        l.starts_with("Loose \\")) {
      std::string text(l);
      size_t j = i + 1;
      while (l.size() == log_line_length && j < lines.size()) {
        l = lines[j++];
        text += l;
      }
      long line = 0;
      std::string message = "! " + text;
      for (std::string_view at : {" in paragraph at lines ", " in alignment at lines ", " detected at line "}) {
        size_t k = text.find(at);
        if (k == std::string::npos) continue;
        std::string_view n = std::string_view(text).substr(k + at.size());
        line = leading_number(n);
        message = "! " + text.substr(0, k) + (at[4] == 'p' ? " in paragraph" : at[4] == 'a' ? " in alignment" : "");
        break;
      }
      ++summary.warnings;
      reporter.report(false, message, current(), line, -1, -1);
      while (j < lines.size() && !lines[j].empty()) ++j;
      i = j;
      continue;
    }
    // File names: "(name" opens, ")" closes. A name TeX broke at the end of
    // a line goes on at the start of the next. Lines that show a box's
    // contents or a token list (they begin with "\\", "." or "[]") hold
    // the document's own parentheses.
    if (l.starts_with('\\') || l.starts_with('.') || l.starts_with("[]")) continue;
    for (size_t k = 0; k < l.size(); ++k) {
      if (l[k] == ')') {
        if (!open.empty()) open.pop_back();
      } else if (l[k] == '(') {
        std::string name;
        size_t e = k + 1;
        for (;;) {
          while (e < l.size() && l[e] != ' ' && l[e] != ')' && l[e] != '(') name += l[e++];
          if (e == l.size() && l.size() == log_line_length && i + 1 < lines.size()) {
            l = lines[++i];
            e = 0;
            continue;
          }
          break;
        }
        open.push_back(name.find('.') != std::string::npos || name.find('/') != std::string::npos ? name : "");
        k = e - 1;
      }
    }
  }
  // "Output written on prog.dvi (12 pages, 40720 bytes)." over lines TeX
  // broke.
  std::string joined;
  size_t at = log.rfind("Output written on ");
  if (at != std::string_view::npos) {
    for (char c : log.substr(at)) {
      if (c != '\n') joined += c;
    }
    size_t open_at = joined.find(" (");
    if (open_at != std::string::npos) {
      std::string_view n = std::string_view(joined).substr(open_at + 2);
      long pages = leading_number(n);
      if (pages > 0) summary.pages = int(pages);
    }
  }
  return summary;
}

LogSummary report_log(const fs::path &log_file, const fs::path &tex_file, const std::vector<fs::path> &search) {
  std::string log;
  if (!read_text(log_file, log)) return {};
  return report_log_text(log, tex_file, search);
}

}  // namespace drux::tex_engine
