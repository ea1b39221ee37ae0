// The walk over the merged input (change file applied, include files in
// place) that finds where each section starts and ends, its title, and
// every section name with its place and role: defined ("@<...@>=" and
// "+="), used (in C text) or cited (in commentary).
#include <cstring>

#include "analysis.h"
#include "run_settings.h"
#include "source_reader.h"

namespace lang_server {

namespace {

constexpr int title_words = 8;
constexpr size_t title_length = 60;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Blanks collapsed to one, none at either end.
std::string collapse_blanks(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (is_blank(c)) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

class section_walk {
 public:
  explicit section_walk(analysis &a) : a_(a) {}

  void line(int file, int number, std::string_view s) {
    file_ = file;
    line_ = number;
    if (!a_.sections.empty() && a_.sections.back().start.file == file) {
      a_.sections.back().end_line = number;
      a_.sections.back().end_column = int(s.size());
    }
    size_t n = s.size();
    size_t i = 0;
    while (i < n) {
      char c = s[i];
      if (in_name_) {
        if (c == '@' && i + 1 < n && s[i + 1] == '>') {
          finish_name(s, i + 2);
          i += 2;
        } else if (c == '@' && i + 1 < n && s[i + 1] == '@') {
          name_text_ += '@';
          i += 2;
        } else {
          name_text_ += c;
          i++;
        }
        continue;
      }
      if (in_control_text_) {
        if (c == '@' && i + 1 < n && s[i + 1] == '>') {
          in_control_text_ = false;
          i += 2;
        } else {
          i++;
        }
        continue;
      }
      if (c == '@') {
        char d = i + 1 < n ? s[i + 1] : ' ';
        i += 2;
        switch (d) {
          case '@':
            add_title('@');
            break;
          case ' ': case '\t': case '\v': case '\f': case '\r': case '*':
            start_section(s, i - 2, d == '*', i);
            break;
          case '<': case '(':
            in_name_ = true;
            name_text_.clear();
            name_start_ = {file_, line_, int(i - 2), int(i)};
            break;
          case 'd': case 'D': case 'f': case 'F': case 's': case 'S': case 'c': case 'C': case 'p': case 'P':
            if (mode_ != in_limbo) enter_code();
            break;
          case '^': case '.': case ':': case 't': case 'T': case '=': case 'q': case 'Q':
            in_control_text_ = true;
            break;
          default:
            break;
        }
        continue;
      }
      if (mode_ == in_tex) {
        if (c == '|') {
          in_bars_ = !in_bars_;
        } else if (!in_bars_) {
          add_title(c);
        }
      }
      i++;
    }
    if (in_name_) name_text_ += ' ';
    in_control_text_ = false;
    add_title(' ');
  }

 private:
  enum modes { in_limbo, in_tex, in_code };

  void enter_code() {
    mode_ = in_code;
    in_bars_ = false;
    end_title();
  }

  void start_section(std::string_view s, size_t at, bool starred, size_t &i) {
    section_info info{};
    info.number = int(a_.sections.size()) + 1;
    info.starred = starred;
    info.depth = 0;
    if (starred) {
      if (i < s.size() && s[i] == '*') {
        info.depth = -1;
        i++;
      } else {
        int depth = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
          if (depth < 1000) depth = depth * 10 + (s[i] - '0');
          i++;
        }
        info.depth = depth;
      }
    }
    info.start = {file_, line_, int(at), int(i)};
    info.end_line = line_;
    info.end_column = int(s.size());
    end_title();
    a_.sections.push_back(std::move(info));
    mode_ = in_tex;
    in_bars_ = false;
    title_mode_ = starred ? until_period : first_words;
    words_ = 0;
  }

  enum title_modes { no_title, until_period, first_words };

  void add_title(char c) {
    if (title_mode_ == no_title || a_.sections.empty()) return;
    std::string &title = a_.sections.back().title;
    if (title_mode_ == until_period && c == '.') {
      end_title();
      return;
    }
    if (is_blank(c)) {
      if (!title.empty() && title.back() != ' ') {
        title.push_back(' ');
        if (title_mode_ == first_words && ++words_ >= title_words) end_title();
      }
      return;
    }
    title.push_back(c);
    if (title.size() >= title_length) end_title();
  }

  void end_title() {
    if (title_mode_ == no_title || a_.sections.empty()) return;
    title_mode_ = no_title;
    std::string &title = a_.sections.back().title;
    while (!title.empty() && title.back() == ' ') title.pop_back();
  }

  void finish_name(std::string_view s, size_t end) {
    in_name_ = false;
    name_occurrence o;
    o.typed = collapse_blanks(name_text_);
    o.abbreviated = o.typed.size() >= 3 && o.typed.compare(o.typed.size() - 3, 3, "...") == 0;
    if (o.abbreviated) {
      o.typed.resize(o.typed.size() - 3);
      while (!o.typed.empty() && o.typed.back() == ' ') o.typed.pop_back();
    }
    o.name = a_.resolve(o.typed, o.abbreviated);
    if (name_start_.file == file_ && name_start_.line == line_) {
      o.span = {file_, line_, name_start_.first, int(end)};
    } else {
      o.span = {file_, line_, 0, int(end)};
    }
    size_t k = end;
    while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) k++;
    bool defines = (k < s.size() && s[k] == '=') || (k + 1 < s.size() && s[k] == '+' && s[k + 1] == '=');
    o.role = defines ? name_role::defined : mode_ == in_code ? name_role::used : name_role::cited;
    o.section = int(a_.sections.size());
    if (defines) {
      if (!a_.sections.empty() && a_.sections.back().defined_name < 0) a_.sections.back().defined_name = o.name;
      enter_code();
    }
    a_.occurrences.push_back(std::move(o));
  }

  analysis &a_;
  int file_ = 0, line_ = 0;
  modes mode_ = in_limbo;
  bool in_bars_ = false;
  bool in_control_text_ = false;
  bool in_name_ = false;
  std::string name_text_;
  text_span name_start_;
  title_modes title_mode_ = no_title;
  int words_ = 0;
};

}  // namespace

void analysis::scan_sections() {
  section_walk walk(*this);
  while (next_line()) {
    bool from_change = reading_change && include_level == change_level;
    const char *opened = from_change ? change_name : input_names[include_level];
    auto known = opened_names.find(opened);
    if (known == opened_names.end()) continue;
    int line = (from_change ? change_line_number : line_numbers[include_level]) - 1;
    walk.line(known->second, line < 0 ? 0 : line, std::string_view(line_buf, size_t(line_end - line_buf)));
  }
}

}  // namespace lang_server
