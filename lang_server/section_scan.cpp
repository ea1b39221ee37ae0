// The walk over the merged input (change file applied, include files in
// place) that finds where each section starts and ends, its title, and
// every section name with its place and role: defined ("@<...@>=" and
// "+="), used (in C text) or cited (in commentary).  On the way it reads C
// text as the documentation tool's lexer does, for the identifiers and
// their places, and classifies every stretch of every line for colouring.
#include <cstring>

#include "analysis.h"
#include "run_settings.h"
#include "source_reader.h"

namespace lang_server {

namespace {

constexpr int title_words = 8;
// Counted in bytes, and applied to both ways of taking a title, while title_words limits only
// unstarred sections.
constexpr size_t title_length = 60;

constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// A state machine fed one line at a time. Names, strings, long comments and bars can go on over
// line ends, so their state lives in the fields, and lines must arrive in the order of the merged
// input. Results are appended to the analysis.
class section_walk {
 public:
  explicit section_walk(analysis &a) : a_(a) {}

  void line(int file, int number, std::string_view s) {
    file_ = file;
    line_ = number;
    // The section's end moves on with each line, but only in the file where it started: a line of
    // an include file has numbers that mean nothing there.
    if (!a_.sections.empty() && a_.sections.back().start.file == file) {
      a_.sections.back().end_line = number;
      a_.sections.back().end_column = int(s.size());
    }
    size_t n = s.size();
    size_t i = 0;
    // Token spans lie within one line, so whatever goes on from the line before starts a new piece
    // at column 0.
    piece_ = 0;
    // The flag set at the end of the previous line is used up here. An include line stays one only
    // as long as backslashes carry it on.
    preprocessor_line_ = continues_preprocessor_;
    continues_preprocessor_ = false;
    include_line_ = include_line_ && preprocessor_line_;
    while (i < n) {
      char c = s[i];
      // The open constructs are tested before "@" is looked at as a control code, because inside a
      // name, control text or string it must not start a section or a definition.
      if (in_name_) {
        if (c == '@' && i + 1 < n && s[i + 1] == '>') {
          emit(token_kind::section_name, piece_, i + 2, name_defines(s, i + 2));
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
          emit(token_kind::control_code, piece_, i);
        } else if (c == '@' && i + 1 < n && s[i + 1] == '@') {
          i += 2;
        } else {
          i++;
        }
        continue;
      }
      if (in_string_ != 0) {
        i = scan_string(s, i, piece_);
        continue;
      }
      // Text between bars inside a comment is left to scan_code below; comment_ stays set
      // meanwhile, so reading returns to the comment after the closing bar.
      if (comment_ != no_comment && !in_bars_) {
        i = scan_comment(s, i);
        continue;
      }
      if (c == '@') {
        // An "@" that ends the line is read as if a blank followed, so it starts a section.
        char d = i + 1 < n ? s[i + 1] : ' ';
        size_t at = i;
        i += 2;
        switch (d) {
          case '@':
            // The pair stands for one "@" in the text, and only outside C text does it count as
            // commentary and title.
            if (mode_ != in_code && !in_bars_) {
              add_title('@');
              emit(token_kind::commentary, at, i);
            }
            break;
          case ' ': case '\t': case '\v': case '\f': case '\r': case '*':
            start_section(s, at, d == '*', i);
            emit(token_kind::control_code, at, i);
            break;
          case '<': case '(':
            in_name_ = true;
            name_text_.clear();
            // The name may end on a later line, so its beginning is kept for finish_name.
            name_start_ = {file_, line_, int(at), int(i)};
            piece_ = at;
            break;
          case 'd': case 'D':
            emit(token_kind::control_code, at, i);
            if (mode_ != in_limbo) {
              enter_code();
              // The next identifier read, and only that one, is marked as the macro defined. The
              // line is copied since its buffer belongs to the reader.
              pending_ = identifier_place::macro_definition;
              macro_line_ = s.substr(at);
            }
            break;
          case 'f': case 'F': case 's': case 'S':
            // "@s name like": the name given a format, and the one whose
            // format it takes; in limbo too.
            emit(token_kind::control_code, at, i);
            if (mode_ != in_limbo) enter_code();
            i = format_definition(s, i);
            break;
          case 'c': case 'C': case 'p': case 'P':
            emit(token_kind::control_code, at, i);
            if (mode_ != in_limbo) enter_code();
            break;
          case '!':
            emit(token_kind::control_code, at, i);
            pending_ = identifier_place::underlined;
            break;
          case '\'':
            // "@'x'": a character constant.
            i = scan_string(s, at + 2, at, '\'');
            break;
          case '^': case '.': case ':': case 't': case 'T': case '=': case 'q': case 'Q':
            in_control_text_ = true;
            piece_ = at;
            break;
          default:
            emit(token_kind::control_code, at, i);
            break;
        }
        continue;
      }
      if ((mode_ != in_code || comment_ != no_comment) && !in_bars_) {
        // Commentary, up to the next bar or control code.
        if (c == '|' && mode_ != in_limbo) {
          in_bars_ = true;
          i++;
          continue;
        }
        // At least one character is always taken: an "@" was handled above and a bar outside limbo
        // just before.
        size_t first = i;
        while (i < n && s[i] != '@' && (s[i] != '|' || mode_ == in_limbo)) add_title(s[i++]);
        emit(token_kind::commentary, first, i);
        continue;
      }
      // C text between bars in commentary counts towards the title, its
      // bars left out.
      size_t from = i;
      // Noted before the call, because scan_code clears in_bars_ when it meets the closing bar.
      bool titled = in_bars_ && mode_ != in_code;
      i = scan_code(s, i);
      if (titled) {
        size_t end = !in_bars_ && i > from && s[i - 1] == '|' ? i - 1 : i;
        for (size_t k = from; k < end; k++) add_title(s[k]);
      }
    }
    // The line end counts as a blank in the name. The part on this line gets its own token, and
    // the name goes on in the next line.
    if (in_name_) {
      name_text_ += ' ';
      emit(token_kind::section_name, piece_, n);
      piece_ = 0;
    }
    // Control text does not run over a line end, so a missing "@>" spoils no more than the rest of
    // its line.
    if (in_control_text_) {
      in_control_text_ = false;
      emit(token_kind::control_code, piece_, n);
    }
    if (in_string_ != 0) {
      emit(token_kind::string, piece_, n);
      piece_ = 0;
      // Only a backslash at the end of the line carries a string over.
      if (n == 0 || s[n - 1] != '\\') in_string_ = 0;
    }
    // Bars opened inside a "//" comment end with it; those in a long comment stay open on the next
    // line.
    if (comment_ == short_comment) {
      comment_ = no_comment;
      in_bars_ = false;
    }
    continues_preprocessor_ = preprocessor_line_ && n > 0 && s[n - 1] == '\\';
    add_title(' ');
  }

 private:
  enum modes { in_limbo, in_tex, in_code };
  enum comments { no_comment, long_comment, short_comment };

  void emit(token_kind kind, size_t first, size_t last, bool defining = false) {
    // Empty stretches are dropped here, so callers need not test for them.
    if (last <= first) return;
    a_.tokens.push_back({{file_, line_, int(first), int(last)}, kind, defining});
  }

  // The end is just past "@>". Blanks are skipped, so "@<Sort@> +=" defines, while "@<Sort@>;"
  // does not.
  static bool name_defines(std::string_view s, size_t end) {
    size_t k = end;
    while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) k++;
    return (k < s.size() && s[k] == '=') || (k + 1 < s.size() && s[k] == '+' && s[k + 1] == '=');
  }

  // C text: in code, on a "@d" line, or between bars.
  size_t scan_code(std::string_view s, size_t i) {
    size_t n = s.size();
    unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned char next = i + 1 < n ? static_cast<unsigned char>(s[i + 1]) : ' ';
    // Only a bar that closes an opened pair is taken here; elsewhere in C text it is an operator
    // and passes through to the last line.
    if (c == '|' && in_bars_) {
      in_bars_ = false;
      return i + 1;
    }
    if (c == '/' && (next == '*' || next == '/')) {
      comment_ = next == '*' ? long_comment : short_comment;
      in_bars_ = false;
      piece_ = i;
      comment_start_ = i;
      return scan_comment(s, i + 2);
    }
    // The test for L comes before the one for identifiers, or the prefix of a wide string would be
    // read as a name. A "<" opens a string only on an include line, with ">" as its end.
    if (c == '"' || c == '\'' || (c == 'L' && (next == '"' || next == '\'')) || (c == '<' && include_line_)) {
      size_t open = c == 'L' ? i + 1 : i;
      return scan_string(s, open + 1, i, c == '<' ? '>' : s[open]);
    }
    if (c == '#' && i == 0 && mode_ == in_code && !in_bars_) {
      size_t k = 1;
      while (k < n && (s[k] == ' ' || s[k] == '\t')) k++;
      size_t word = k;
      while (k < n && is_identifier_char(static_cast<unsigned char>(s[k]))) k++;
      preprocessor_line_ = true;
      // Blanks between "#" and the word are skipped, so "#  include" is recognised as well.
      include_line_ = s.substr(word, k - word) == "include";
      emit(token_kind::preprocessor, 0, k);
      return k;
    }
    if (is_digit(c) || (c == '.' && is_digit(next))) {
      size_t k = i + 1;
      while (k < n) {
        unsigned char d = static_cast<unsigned char>(s[k]);
        // A sign after an exponent letter belongs to the number, except in hexadecimal: "1.5e-3"
        // is one constant, but "0xE+1" stops after "0xE".
        if ((d == '+' || d == '-') && (s[k - 1] == 'e' || s[k - 1] == 'E') && !(s[i] == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X'))) {
          k++;
        } else if (is_identifier_char(d) || d == '.') {
          k++;
        } else {
          break;
        }
      }
      emit(token_kind::constant, i, k);
      return k;
    }
    if (is_identifier_char(c)) {
      size_t k = i + 1;
      while (k < n && is_identifier_char(static_cast<unsigned char>(s[k]))) k++;
      identifier(s.substr(i, k - i), i, k);
      return k;
    }
    return i + 1;
  }

  void identifier(std::string_view text, size_t first, size_t last) {
    int id = a_.identifier_named(text);
    bool keyword = id >= 0 && a_.identifiers[size_t(id)].keyword;
    identifier_place place = in_bars_ ? identifier_place::bars : identifier_place::code;
    // Here code means that nothing is pending. A pending mark outranks bars and is cleared after
    // one identifier.
    if (pending_ != identifier_place::code) {
      place = pending_;
      // Only the first definition's line is kept; a later "@d" of the same name leaves it alone.
      if (pending_ == identifier_place::macro_definition && id >= 0 && a_.identifiers[size_t(id)].macro_line.empty()) {
        std::string &line = a_.identifiers[size_t(id)].macro_line;
        line.assign(macro_line_);
      }
      pending_ = identifier_place::code;
    }
    emit(keyword ? token_kind::reserved : token_kind::identifier, first, last,
         place == identifier_place::macro_definition || place == identifier_place::underlined ||
             place == identifier_place::format_definition);
    // Words without a table entry are recorded too, with a negative id, and so are reserved ones.
    // The count of sections is the current section's number, or 0 in limbo.
    a_.identifier_places.push_back({{file_, line_, int(first), int(last)}, id, int(a_.sections.size()), place});
  }

  // The two identifiers after "@s" or "@f", from i; where reading goes on.
  size_t format_definition(std::string_view s, size_t i) {
    // The first word is marked as defined and the second as plain code. Reading stops early at a
    // digit or at anything that is no identifier.
    for (identifier_place place : {identifier_place::format_definition, identifier_place::code}) {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
      size_t k = i;
      while (k < s.size() && is_identifier_char(static_cast<unsigned char>(s[k]))) k++;
      if (k == i || is_digit(static_cast<unsigned char>(s[i]))) break;
      pending_ = place;
      identifier(s.substr(i, k - i), i, k);
      i = k;
    }
    return i;
  }

  // A string or character constant from i, after its opening delimiter;
  // `first` is where the token began on this line.
  size_t scan_string(std::string_view s, size_t i, size_t first, char delimiter = 0) {
    // A delimiter of 0 means that a string from the line before goes on, so in_string_ keeps the
    // one it was opened with.
    if (delimiter != 0) in_string_ = delimiter;
    size_t n = s.size();
    while (i < n) {
      char c = s[i++];
      if (c == '\\') {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string; at the line end there is none to take.
        if (i < n) i++;
        continue;
      }
      if (c == in_string_) {
        in_string_ = 0;
        emit(token_kind::string, first, i);
        return i;
      }
    }
    // The string is still open, and line() emits the piece from here and decides whether it goes
    // on.
    piece_ = first;
    return n;
  }

  // Comment text from i, up to its end, a bar, or the end of the line.
  size_t scan_comment(std::string_view s, size_t i) {
    size_t n = s.size();
    // The remembered start serves once. A comment resumed on a new line or after bars begins its
    // token at i.
    size_t first = comment_start_ != npos ? comment_start_ : i;
    comment_start_ = npos;
    while (i < n) {
      char c = s[i];
      if (comment_ == long_comment && c == '*' && i + 1 < n && s[i + 1] == '/') {
        emit(token_kind::comment, first, i + 2);
        comment_ = no_comment;
        return i + 2;
      }
      if (c == '|') {
        emit(token_kind::comment, first, i + 1);
        in_bars_ = true;
        return i + 1;
      }
      if (c == '@' && i + 1 < n) {
        char d = s[i + 1];
        // Returning with the "@" unread lets line() start the section itself. Any other control
        // pair is skipped whole, so a bar after "@" opens nothing.
        if (d == ' ' || d == '\t' || d == '*') {
          // A section starts: the comment never ended.
          emit(token_kind::comment, first, i);
          comment_ = no_comment;
          return i;
        }
        i += 2;
        continue;
      }
      i++;
    }
    emit(token_kind::comment, first, n);
    return n;
  }

  // Leaves pending_ alone; the "@d" case sets it just after this call.
  void enter_code() {
    mode_ = in_code;
    in_bars_ = false;
    comment_ = no_comment;
    end_title();
  }

  void start_section(std::string_view s, size_t at, bool starred, size_t &i) {
    section_info info{};
    info.number = int(a_.sections.size()) + 1;
    info.starred = starred;
    info.depth = 0;
    if (starred) {
      if (i < s.size() && s[i] == '*') {
        // The depth is -1 for "@**", 0 for a bare "@*" and 3 for "@*3". As i is a reference, the
        // caller's token covers these characters too.
        info.depth = -1;
        i++;
      } else {
        int depth = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
          // Further digits are passed over once depth reaches 1000, so it cannot overflow: "12345"
          // gives 1234.
          if (depth < 1000) depth = depth * 10 + (s[i] - '0');
          i++;
        }
        info.depth = depth;
      }
    }
    info.start = {file_, line_, int(at), int(i)};
    info.end_line = line_;
    info.end_column = int(s.size());
    // Must come before the push, since end_title trims the title of the last section in the list.
    end_title();
    a_.sections.push_back(std::move(info));
    mode_ = in_tex;
    in_bars_ = false;
    comment_ = no_comment;
    in_string_ = 0;
    pending_ = identifier_place::code;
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
    if (is_white_space(static_cast<unsigned char>(c))) {
      // Leading blanks are dropped and runs reduced to one. A word is counted at the blank after
      // it, so the eighth such blank ends the title and end_title trims it.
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
    // Calling this again once the title has ended does nothing, so every way into code can call it
    // freely.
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
      // Removes the dots and the blanks before them, so "Sort ..." and "Sort..." both give "Sort".
      o.typed.resize(o.typed.size() - 3);
      while (!o.typed.empty() && o.typed.back() == ' ') o.typed.pop_back();
    }
    o.name = a_.resolve(o.typed, o.abbreviated);
    // A span holds one line, so for a name over several lines it covers only the last, from column
    // 0.
    if (name_start_.file == file_ && name_start_.line == line_) {
      o.span = {file_, line_, name_start_.first, int(end)};
    } else {
      o.span = {file_, line_, 0, int(end)};
    }
    // If the name began in another file, its start falls back to the beginning of the current
    // line, keeping both ends in one file.
    o.start_line = name_start_.file == file_ ? name_start_.line : line_;
    o.start_column = name_start_.file == file_ ? name_start_.first : 0;
    bool defines = name_defines(s, end);
    // Decided before enter_code changes the mode. A name between bars in commentary therefore
    // counts as cited.
    o.role = defines ? name_role::defined : mode_ == in_code ? name_role::used : name_role::cited;
    o.section = int(a_.sections.size());
    if (defines) {
      // Only the first definition names the section.
      if (!a_.sections.empty() && a_.sections.back().defined_name < 0) a_.sections.back().defined_name = o.name;
      enter_code();
    }
    a_.occurrences.push_back(std::move(o));
  }

  static constexpr size_t npos = std::string_view::npos;

  analysis &a_;
  int file_ = 0, line_ = 0;
  modes mode_ = in_limbo;
  bool in_bars_ = false;
  bool in_control_text_ = false;
  bool in_name_ = false;
  char in_string_ = 0;  // the closing delimiter of a string being read
  comments comment_ = no_comment;
  size_t comment_start_ = npos;
  size_t piece_ = 0;  // where the token that goes on over lines began on this line
  bool preprocessor_line_ = false, continues_preprocessor_ = false, include_line_ = false;
  identifier_place pending_ = identifier_place::code;
  std::string macro_line_;
  std::string name_text_;
  text_span name_start_;
  title_modes title_mode_ = no_title;
  int words_ = 0;
};

}  // namespace

// Blanks at both ends go and inner runs become one, so "  Sort   it " gives "Sort it" and names
// compare equal however they are spaced or broken over lines.
std::string collapse_blanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (is_white_space(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void analysis::scan_sections() {
  // Room for the tokens and the identifiers' places of the whole input at
  // once: large blocks are mapped pages, of which only those filled are
  // touched, and none is copied as the lists grow.
  size_t bytes = 0;
  for (const auto &f : files) bytes += f->text.size();
  tokens.reserve(bytes / 3 + 16);
  identifier_places.reserve(bytes / 4 + 16);
  section_walk walk(*this);
  while (next_line()) {
    // The line comes from the change file only while that file is being read at the level where
    // the change applies; otherwise from the current include file.
    bool from_change = reading_change && include_level == change_level;
    const char *opened = from_change ? change_name : input_names[include_level];
    auto known = opened_names.find(opened);
    // Lines of a file the analysis does not know are skipped, as there is no index to place them
    // under.
    if (known == opened_names.end()) continue;
    // The reader counts lines from 1 and the analysis from 0; the test below keeps a count of 0
    // from turning negative.
    int line = (from_change ? change_line_number : line_numbers[include_level]) - 1;
    walk.line(known->second, line < 0 ? 0 : line, std::string_view(line_buf, size_t(line_end - line_buf)));
  }
}

}  // namespace lang_server
