// The TeX reader: turns the bytes that druxdoc wrote into TeX tokens, with
// TeX's rules for spaces, ends of lines and comments. Every token is a view
// into the input buffer; nothing is allocated while reading. Arguments and
// macro bodies are read as nested ranges of the same buffer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace html_tool {

enum class token_kind : uint8_t {
  end,          // the outermost range is exhausted
  range_end,    // a nested range is exhausted (its tag says which)
  control,      // a control sequence: text is its name without the backslash
                // (a control space has a blank or an end of line as its name)
  character,    // one character: text is its bytes (a UTF-8 sequence or one byte)
  space,        // a space, or an end of line in the middle of a line
  paragraph,    // an empty line
  begin_group,  // {
  end_group,    // }
  math_shift,   // $
};

struct token {
  token_kind kind = token_kind::end;
  std::string_view text;
  uint8_t tag = 0;  // for range_end: the tag the range was pushed with
};

// The tag of a range that holds a macro's expansion: its end is passed
// over without a token, as TeX passes from the end of a macro's text to
// what follows it.
inline constexpr uint8_t expansion_tag = 2;

class tex_reader {
 public:
  // Nested ranges deeper than this are refused (push_range returns false).
  static constexpr size_t max_depth = 200;

  void start(std::string_view input);
  token next() {
    // A character of one byte that the reader passes on as it stands, the
    // most common token, without a look at the rest.
    range &r = ranges_.back();
    // (A range of one token has no bytes: pos and end are null.)
    if (r.pos < r.end && ordinary_byte[static_cast<unsigned char>(*r.pos)]) {
      state_ = state::mid_line;
      const char *p = r.pos++;
      return {token_kind::character, {p, 1}};
    }
    return next_token();
  }
  // The next token without reading it (only within the current range).
  token peek();

  // Reads a macro argument: skips blanks, then takes a brace group (its
  // inside) or a single token. An unterminated group runs to the end of the
  // current range.
  std::string_view argument();
  // Reads a delimited macro argument: the tokens up to the first place,
  // outside braces, where the tokens of delimiter follow; the delimiter is
  // read too. An argument that is one brace group loses its braces. Null
  // data when the delimiter does not come in the current range; then
  // looked_at is how much of it was read in vain.
  std::string_view until(std::string_view delimiter, size_t *looked_at);
  // Whether the tokens of text come next; if so they are read.
  bool match(std::string_view text);
  // Reads tokens up to the first occurrence, outside braces, of the
  // character c (when name is empty) or the control sequence name; returns
  // the text before it, and leaves the delimiter read.
  std::string_view delimited(char c, std::string_view name = {});
  // Goes back to p, a position of the current range already read.
  void back_to(const char *p);
  // Passes over n bytes of the current range (after a look at rest()).
  void skip(size_t n);
  // The rest of the current line, dropped.
  void skip_line();

  // Reads the given text (a view into the same input, or into storage that
  // outlives the range) before the rest; its end is reported as a
  // range_end token with the tag.
  bool push_range(std::string_view text, uint8_t tag);
  // Puts a token back in front of the rest (a control sequence's text must
  // have its backslash before it in memory).
  bool push_token(token t);
  // Ends the finished expansions at the top, as TeX does before it reads on.
  void drop_finished();
  size_t depth() const { return ranges_.size(); }

  // The bytes between the position and the end of the current range.
  std::string_view rest() const;

 private:
  struct range {
    const char *pos, *end;
    uint8_t tag;
    bool pending = false;  // a range of one token, not yet read
    token held{};
  };
  std::vector<range> ranges_;
  // TeX's reading states: at the start of a line blanks are skipped and an
  // end of line makes a paragraph; after a blank or a control word blanks
  // are skipped and an end of line is nothing.
  enum class state : uint8_t { new_line, skip_blanks, mid_line } state_ = state::new_line;
  token read(range &r);
  token next_token();

  // ASCII other than blanks, ends of lines, and % \ { } $.
  static constexpr std::array<bool, 256> ordinary_byte = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x80; ++c) t[size_t(c)] = true;
    for (char c : std::string_view(" \t\r\n%\\{}$")) t[static_cast<unsigned char>(c)] = false;
    return t;
  }();
};

// The visible characters of an argument, for keys and plain titles: control
// symbols give their character (\_ is "_"), control words are kept with
// their backslash, braces, comments and ends of lines are dropped.
void plain_text(std::string_view text, std::string &out);
// The same written at out, which has room for text.size() bytes (the plain
// text is never longer); returns its length.
size_t plain_text(std::string_view text, char *out);

inline bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace html_tool
