// The page buffer (see html_out.h).
#include "html_out.h"

namespace html_tool {

namespace {

// Printable ASCII that needs no escape.
constexpr bool plain(unsigned char c) {
  return c >= 0x20 && c < 0x7f && c != '<' && c != '>' && c != '&' && c != '"' && c != '\'';
}

}  // namespace

void html_out::text(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    size_t run = i;
    while (run < s.size() && plain(static_cast<unsigned char>(s[run]))) ++run;
    if (run > i) {
      buffer.append(s.data() + i, run - i);
      if (run == s.size()) return;
      i = run;
    }
    auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '<': buffer.append("&lt;"); continue;
      case '>': buffer.append("&gt;"); continue;
      case '&': buffer.append("&amp;"); continue;
      case '"': buffer.append("&quot;"); continue;
      case '\'': buffer.append("&#39;"); continue;
      default: break;
    }
    if (c < 0x80) {
      // Control characters other than tabs and ends of lines are shown as
      // the replacement character.
      if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) buffer.append("\ufffd");
      else buffer.push_back(char(c));
      continue;
    }
    // A well-formed UTF-8 sequence is copied; any other byte is a Latin-1
    // character.
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    bool ok = n != 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok && n == 3) {  // no overlong forms and no surrogates
      auto c1 = static_cast<unsigned char>(s[i + 1]);
      ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
    }
    if (ok && n == 4) {
      auto c1 = static_cast<unsigned char>(s[i + 1]);
      ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (ok) {
      buffer.append(s.substr(i, n));
      i += n - 1;
    } else {
      buffer.push_back(char(0xC0 | (c >> 6)));
      buffer.push_back(char(0x80 | (c & 0x3F)));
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
