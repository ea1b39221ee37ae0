// The page buffer (see html_out.h).
#include "html_out.h"

#include <algorithm>

namespace html_tool {

void html_out::grow(size_t n) {
  size_t used = size();
  // The filled part grows in steps, within the capacity while it lasts:
  // filling touches the memory only shortly before it is written.
  size_t want = used + std::max(n, size_t(1) << 16);
  if (want > buf_.capacity()) want = std::max(want, buf_.capacity() * 2);
  buf_.resize(want);
  set_pointers(used);
}

std::string html_out::take() {
  buf_.resize(size());
  std::string s = std::move(buf_);
  buf_.clear();
  set_pointers(0);
  return s;
}

void html_out::insert(size_t at, std::string_view s) {
  size_t used = size();
  if (at > used) at = used;
  size_t n = s.size();
  if (size_t(limit_ - pos_) < n) grow(n);
  char *p = buf_.data() + at;
  std::memmove(p + n, p, used - at);
  std::memcpy(p, s.data(), n);
  pos_ += n;
}

void html_out::number(long n) {
  char digits[24];
  char *end = digits + sizeof digits, *p = end;
  unsigned long u = n < 0 ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
  do {
    *--p = char('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (n < 0) *--p = '-';
  raw(std::string_view(p, size_t(end - p)));
}

void html_out::escaped(std::string_view s) {
  const char *data = s.data();
  size_t size = s.size();
  for (size_t i = 0; i < size; ++i) {
    size_t run = i;
    while (run < size && plain_byte[static_cast<unsigned char>(data[run])]) ++run;
    if (run > i) {
      raw(std::string_view(data + i, run - i));
      if (run == size) return;
      i = run;
    }
    auto c = static_cast<unsigned char>(data[i]);
    switch (c) {
      case '<': raw("&lt;"); continue;
      case '>': raw("&gt;"); continue;
      case '&': raw("&amp;"); continue;
      case '"': raw("&quot;"); continue;
      case '\'': raw("&#39;"); continue;
      default: break;
    }
    if (c < 0x80) {
      // Control characters other than tabs and ends of lines are shown as
      // the replacement character.
      if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) raw("\ufffd");
      else raw(char(c));
      continue;
    }
    // A well-formed UTF-8 sequence is copied; any other byte is a Latin-1
    // character.
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    bool ok = n != 0 && i + n <= size;
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(data[i + k]) & 0xC0) == 0x80;
    if (ok && n == 3) {  // no overlong forms and no surrogates
      auto c1 = static_cast<unsigned char>(data[i + 1]);
      ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
    }
    if (ok && n == 4) {
      auto c1 = static_cast<unsigned char>(data[i + 1]);
      ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (ok) {
      raw(std::string_view(data + i, n));
      i += n - 1;
    } else {
      char latin1[2] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
      raw(std::string_view(latin1, 2));
    }
  }
}

void append_without_tags(std::string &out, std::string_view html) {
  bool in_tag = false;
  for (char c : html) {
    if (c == '<') in_tag = true;
    else if (c == '>') in_tag = false;
    else if (!in_tag) out.push_back(c);
  }
}

}  // namespace html_tool
