// The TeX reader (see tex_reader.h).
#include "tex_reader.h"

#include <algorithm>
#include <array>

namespace html_tool {

namespace {

// The length of the character that starts at p: a well-formed UTF-8
// sequence, or one byte.
size_t char_length(const char *p, const char *end) {
  auto b = static_cast<unsigned char>(*p);
  if (b < 0x80) return 1;
  // Lead bytes C2 to DF announce two bytes, E0 to EF three and F0 to F4 four. F5 and above also
  // pass the test for three, so the next line sets them back to one.
  size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
  if (b >= 0xF5) n = 1;
  // A sequence cut off by end counts as one byte, so the loop below never reads past the text.
  if (n == 1 || size_t(end - p) < n) return 1;
  for (size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

// The end of a line is left out on purpose: callers give it a meaning of its own, such as a space
// or a paragraph.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

constexpr std::array<bool, 256> byte_set(std::string_view bytes) {
  std::array<bool, 256> t{};
  // The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative
  // index.
  for (char c : bytes) t[static_cast<unsigned char>(c)] = true;
  return t;
}
// The bytes that plain_text does not copy as they stand.
constexpr std::array<bool, 256> plain_text_special = byte_set("\\%\n{}");
// The bytes that group_end looks at.
constexpr std::array<bool, 256> group_special = byte_set("\\%{}");

// The position just after the "}" that closes a group whose "{" came
// before p, or end when the group does not close.
const char *group_end(const char *p, const char *end, const char **inner_end) {
  // The opening brace is already behind p, so depth counts only inner groups. In "a{b}c}" it goes
  // to 1 and back to 0, and the last brace closes the group.
  int depth = 0;
  while (p < end) {
    if (!group_special[static_cast<unsigned char>(*p)]) {
      ++p;
      continue;
    }
    char c = *p++;
    if (c == '\\') {
      // The byte after a backslash is passed over unseen, so \{, \} and \% neither change the
      // depth nor start a comment.
      if (p < end) ++p;
    } else if (c == '%') {
      while (p < end && *p != '\n') ++p;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth == 0) {
        *inner_end = p - 1;
        return p;
      }
      --depth;
    }
  }
  *inner_end = end;
  return end;
}

// One token of a text for the matching of delimiters: its kind and text,
// with blanks after a control word passed over and a run of blanks (with
// at most one end of line) as one space.
struct lexed {
  token_kind kind = token_kind::end;
  std::string_view text;
};
// Unlike read, this keeps no state between calls and moves only the caller's p, so text can be
// tried without disturbing the reader.
lexed lex(const char *&p, const char *end) {
  for (;;) {
    if (p >= end) return {};
    const char *s = p;
    char c = *p;
    if (c == '%') {
      while (p < end && *p != '\n') ++p;
      // The end of line goes with the comment, so "a%\nb" gives a and b with no space between.
      if (p < end) ++p;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      int lines = 0;
      while (p < end && (is_blank(*p) || *p == '\n')) lines += *p++ == '\n';
      return {lines > 1 ? token_kind::paragraph : token_kind::space, {s, 1}};
    }
    if (c == '\\') {
      ++p;
      if (p < end && is_letter(static_cast<unsigned char>(*p))) {
        while (p < end && is_letter(static_cast<unsigned char>(*p))) ++p;
        lexed l{token_kind::control, {s + 1, size_t(p - s - 1)}};
        while (p < end && is_blank(*p)) ++p;
        return l;
      }
      // A backslash as the last byte gives a control token with an empty name.
      size_t n = p < end ? char_length(p, end) : 0;
      p += n;
      return {token_kind::control, {s + 1, n}};
    }
    size_t n = char_length(p, end);
    p += n;
    token_kind k = c == '{' ? token_kind::begin_group : c == '}' ? token_kind::end_group
                   : c == '$' ? token_kind::math_shift : token_kind::character;
    return {k, {s, n}};
  }
}

// The position after the tokens of delimiter when they follow p, or null.
const char *match_at(const char *p, const char *end, std::string_view delimiter) {
  // Here p is a copy, so a failed match leaves the caller's position alone. An empty delimiter
  // matches at once and gives p back.
  const char *d = delimiter.data(), *d_end = d + delimiter.size();
  for (;;) {
    lexed want = lex(d, d_end);
    if (want.kind == token_kind::end) return p;
    lexed have = lex(p, end);
    if (have.kind != want.kind) return nullptr;
    // Spaces match by kind alone: one blank in the delimiter stands for a run of blanks in the
    // text.
    if (want.kind != token_kind::space && have.text != want.text) return nullptr;
  }
}

}  // namespace

void tex_reader::drop_finished() {
  while (ranges_.size() > 1) {
    const range &r = ranges_.back();
    // A range with another tag stays even when it is used up, because its end must still be
    // reported as a range_end token. The outermost range is never dropped.
    if (r.tag != expansion_tag || r.pending || r.pos < r.end) break;
    ranges_.pop_back();
  }
}

bool tex_reader::push_token(token t) {
  drop_finished();
  if (ranges_.size() >= max_depth) return false;
  range r{nullptr, nullptr, expansion_tag};
  // Without this flag the range, which has no bytes, would look finished and drop_finished would
  // remove it before its token was read.
  r.pending = true;
  r.held = t;
  ranges_.push_back(r);
  return true;
}

std::string_view tex_reader::until(std::string_view delimiter, size_t *looked_at) {
  drop_finished();
  range &r = ranges_.back();
  if (state_ != state::mid_line) {
    while (r.pos < r.end && is_blank(*r.pos)) ++r.pos;
  }
  const char *start = r.pos, *p = r.pos;
  int depth = 0;
  while (p < r.end) {
    // The delimiter is tried before each token outside braces, so the shortest argument wins and
    // it may be empty. With "," as delimiter, "{a,b},c" passes the inner comma at depth 1, stops
    // at the second and gives "a,b".
    if (depth == 0) {
      if (const char *after = match_at(p, r.end, delimiter)) {
        std::string_view arg(start, size_t(p - start));
        r.pos = after;
        state_ = state::mid_line;
        // One brace group as the whole argument loses its braces.
        if (arg.size() >= 2 && arg.front() == '{' && arg.back() == '}') {
          const char *inner_end;
          // The first group must close exactly at the end of the argument. "{a}{b}" also begins
          // and ends with braces, but its first group closes after three bytes, so it stays whole.
          if (group_end(arg.data() + 1, arg.data() + arg.size(), &inner_end) == arg.data() + arg.size()) {
            arg = arg.substr(1, arg.size() - 2);
          }
        }
        return arg;
      }
    }
    lexed l = lex(p, r.end);
    if (l.kind == token_kind::begin_group) {
      ++depth;
    } else if (l.kind == token_kind::end_group) {
      // A closing brace without a partner belongs to an enclosing group, and the search does not
      // go beyond it.
      if (depth == 0) break;
      --depth;
    }
  }
  *looked_at = size_t(p - start);
  // The position has moved past leading blanks at most. An empty argument has non-null data, which
  // tells it apart from this result.
  return {};
}

bool tex_reader::match(std::string_view text) {
  drop_finished();
  range &r = ranges_.back();
  if (state_ != state::mid_line) {
    while (r.pos < r.end && is_blank(*r.pos)) ++r.pos;
  }
  // Blanks skipped above stay read even when the match fails; the reading state changes only on
  // success.
  const char *after = match_at(r.pos, r.end, text);
  if (!after) return false;
  r.pos = after;
  state_ = state::mid_line;
  return true;
}

void tex_reader::start(std::string_view input) {
  ranges_.clear();
  // Both push methods refuse at max_depth, so the vector never reallocates while ranges are added,
  // and a reference to a range survives a push.
  ranges_.reserve(max_depth + 1);
  ranges_.push_back({input.data(), input.data() + input.size(), 0});
  state_ = state::new_line;
}

bool tex_reader::push_range(std::string_view text, uint8_t tag) {
  // Finished expansions go before the depth is checked, so a macro that ends in another macro does
  // not use up a level each time.
  drop_finished();
  if (ranges_.size() >= max_depth) return false;
  ranges_.push_back({text.data(), text.data() + text.size(), tag});
  return true;
}

std::string_view tex_reader::rest() const {
  const range &r = ranges_.back();
  return {r.pos, size_t(r.end - r.pos)};
}

token tex_reader::read(range &r) {
  if (r.pending) {
    // Once the flag is cleared, the null positions make the next read report range_end with
    // expansion_tag, which next_token passes over.
    r.pending = false;
    const token &t = r.held;
    // A control word put back skips the blanks after it, just as on its first reading; a control
    // symbol or a character does not.
    state_ = t.kind == token_kind::control && !t.text.empty() && is_letter(static_cast<unsigned char>(t.text[0]))
                 ? state::skip_blanks : state::mid_line;
    return t;
  }
  for (;;) {
    if (r.pos >= r.end) return {token_kind::range_end, {}, r.tag};
    const char *p = r.pos;
    char c = *p;
    switch (c) {
      case '\n':
        r.pos = p + 1;
        // The state stays new_line, so "a\n\n\nb" gives a space for the first end of line and a
        // paragraph for each of the other two.
        if (state_ == state::new_line) return {token_kind::paragraph, {p, 1}};
        if (state_ == state::mid_line) {
          state_ = state::new_line;
          return {token_kind::space, {p, 1}};
        }
        // After a blank or a control word this end of line gives no token, but a following empty
        // line must still make a paragraph.
        state_ = state::new_line;
        continue;
      case ' ': case '\t': case '\r':
        r.pos = p + 1;
        // Only the first blank of a run gives a token; the new state swallows the rest, and an end
        // of line right after them.
        if (state_ == state::mid_line) {
          state_ = state::skip_blanks;
          return {token_kind::space, {p, 1}};
        }
        continue;
      case '%':
        while (r.pos < r.end && *r.pos != '\n') ++r.pos;
        if (r.pos < r.end) ++r.pos;
        state_ = state::new_line;
        continue;
      case '\\': {
        const char *q = p + 1;
        if (q >= r.end) {
          r.pos = q;
          state_ = state::mid_line;
          // The empty name still points just after its backslash, which argument relies on when it
          // steps back one byte from the text.
          return {token_kind::control, {q, 0}};
        }
        if (is_letter(static_cast<unsigned char>(*q))) {
          while (q < r.end && is_letter(static_cast<unsigned char>(*q))) ++q;
          // The blanks after a control word go with it, as TeX drops them
          // when it reads the word (not later, after an expansion).
          const char *after = q;
          while (after < r.end && is_blank(*after)) ++after;
          r.pos = after;
          state_ = state::skip_blanks;
          return {token_kind::control, {p + 1, size_t(q - p - 1)}};
        }
        if (*q == '\n' || is_blank(*q)) {  // a control space
          r.pos = q + 1;
          state_ = *q == '\n' ? state::new_line : state::skip_blanks;
          return {token_kind::control, {q, 1}};
        }
        size_t n = char_length(q, r.end);
        r.pos = q + n;
        state_ = state::mid_line;
        return {token_kind::control, {q, n}};
      }
      case '{':
        r.pos = p + 1;
        state_ = state::mid_line;
        return {token_kind::begin_group, {p, 1}};
      case '}':
        r.pos = p + 1;
        state_ = state::mid_line;
        return {token_kind::end_group, {p, 1}};
      case '$':
        r.pos = p + 1;
        state_ = state::mid_line;
        return {token_kind::math_shift, {p, 1}};
      default: {
        size_t n = char_length(p, r.end);
        r.pos = p + n;
        state_ = state::mid_line;
        return {token_kind::character, {p, n}};
      }
    }
  }
}

token tex_reader::next_token() {
  for (;;) {
    token t = read(ranges_.back());
    if (t.kind != token_kind::range_end) return t;
    // The outermost range is never popped, so calls after the end keep returning the end token.
    if (ranges_.size() == 1) return {token_kind::end, {}};
    ranges_.pop_back();
    if (t.tag == expansion_tag) continue;
    return t;
  }
}

token tex_reader::peek() {
  drop_finished();
  // The copy holds the pending flag as well as the position, so a token put back can be peeked at
  // and still be read. At the end of the outermost range the result is range_end with tag 0, not
  // end.
  range saved = ranges_.back();
  state s = state_;
  token t = read(ranges_.back());
  ranges_.back() = saved;
  state_ = s;
  return t;
}

std::string_view tex_reader::argument() {
  drop_finished();
  range &r = ranges_.back();
  if (r.pending) {
    // A token put back: a control sequence with its backslash, or itself.
    token t = read(r);
    if (t.kind == token_kind::control) return {t.text.data() - 1, t.text.size() + 1};
    return t.text;
  }
  for (;;) {
    while (r.pos < r.end && (is_blank(*r.pos) || *r.pos == '\n')) ++r.pos;
    if (r.pos < r.end && *r.pos == '%') {
      while (r.pos < r.end && *r.pos != '\n') ++r.pos;
      // The end of line after the comment is left for the blank loop above, which takes it on the
      // next round.
      continue;
    }
    break;
  }
  if (r.pos >= r.end) return {r.pos, 0};
  if (*r.pos == '{') {
    const char *inner = r.pos + 1, *inner_end;
    // When the group does not close, both the position and inner_end become the end of the range.
    r.pos = group_end(inner, r.end, &inner_end);
    state_ = state::mid_line;
    return {inner, size_t(inner_end - inner)};
  }
  const char *start = r.pos;
  token t = read(r);
  if (t.kind == token_kind::control) {
    // The control sequence itself, without the blanks skipped after it.
    return {start, size_t(t.text.data() + t.text.size() - start)};
  }
  if (t.kind == token_kind::end_group) {  // no argument: leave the "}" for the group
    r.pos = start;
    return {start, 0};
  }
  return {start, size_t(r.pos - start)};
}

std::string_view tex_reader::delimited(char c, std::string_view name) {
  drop_finished();
  range &r = ranges_.back();
  const char *start = r.pos;
  int depth = 0;
  for (;;) {
    // Ordinary bytes are characters that do not end the text, unless one
    // is the delimiter.
    if (r.pos < r.end && ordinary_byte[static_cast<unsigned char>(*r.pos)] && (!name.empty() || *r.pos != c)) {
      const char *p = r.pos + 1;
      while (p < r.end && ordinary_byte[static_cast<unsigned char>(*p)] && (!name.empty() || *p != c)) ++p;
      r.pos = p;
      state_ = state::mid_line;
      continue;
    }
    // The position is kept before each read so that the delimiter, or a closing brace, stays out
    // of the returned text.
    const char *before = r.pos;
    token t = read(r);
    switch (t.kind) {
      case token_kind::range_end:
        // Running out of text returns all that was left, just as if the delimiter had followed.
        // The range stays in place, so its end is still reported to the next reader.
        return {start, size_t(before - start)};
      case token_kind::begin_group:
        ++depth;
        break;
      case token_kind::end_group:
        if (depth == 0) {
          r.pos = before;
          return {start, size_t(before - start)};
        }
        --depth;
        break;
      case token_kind::character:
        // Only character tokens are compared, so a "$" or a blank passed as c is never found. With
        // "]", the text "a{]}b]c" gives "a{]}b" and c comes next.
        if (depth == 0 && name.empty() && t.text.size() == 1 && t.text[0] == c) {
          return {start, size_t(before - start)};
        }
        break;
      case token_kind::control:
        if (depth == 0 && !name.empty() && t.text == name) return {start, size_t(before - start)};
        break;
      default:
        break;
    }
  }
}

void tex_reader::back_to(const char *p) {
  range &r = ranges_.back();
  // A null or forward position is ignored, but one before the start of the range is not detected:
  // p must come from this range.
  if (r.pending || !p || p > r.pos) return;
  r.pos = p;
  state_ = state::mid_line;
}

void tex_reader::skip(size_t n) {
  range &r = ranges_.back();
  // The count is cut to what remains, so the position cannot pass the end of the range.
  r.pos += std::min(n, size_t(r.end - r.pos));
  state_ = state::mid_line;
}

void tex_reader::skip_line() {
  range &r = ranges_.back();
  while (r.pos < r.end && *r.pos != '\n') ++r.pos;
  if (r.pos < r.end) ++r.pos;
  state_ = state::new_line;
}

size_t plain_text(std::string_view text, char *out) {
  char *o = out;
  const char *p = text.data(), *end = p + text.size();
  while (p < end) {
    // What goes over as it stands.
    while (p < end && !plain_text_special[static_cast<unsigned char>(*p)]) *o++ = *p++;
    if (p >= end) break;
    char c = *p++;
    if (c == '\\') {
      // A lone backslash at the end of the text is dropped.
      if (p >= end) break;
      if (is_letter(static_cast<unsigned char>(*p))) {
        *o++ = '\\';  // a control word with its backslash
        while (p < end && is_letter(static_cast<unsigned char>(*p))) *o++ = *p++;
      } else {
        *o++ = *p++;
      }
    } else if (c == '%') {
      while (p < end && *p != '\n') ++p;
      // The end of line and the next line's indentation go with the comment: "\_{x}% c\n y"
      // becomes "_xy".
      if (p < end) ++p;
      while (p < end && is_blank(*p)) ++p;
    } else if (c == '\n') {
      while (p < end && is_blank(*p)) ++p;
    }
    // Braces are dropped.
  }
  return size_t(o - out);
}

void plain_text(std::string_view text, std::string &out) {
  size_t at = out.size();
  // Room for the longest possible result is made first and then cut to the length written. Since
  // out may move here, text must not be a view into it.
  out.resize(at + text.size());
  out.resize(at + plain_text(text, out.data() + at));
}

}  // namespace html_tool
