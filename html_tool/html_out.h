// The page being written: an in-memory buffer with the escapes HTML needs.
// Everything taken from the input goes through text(), which escapes the
// characters that would start markup and turns bytes that are not UTF-8
// into the characters of Latin-1, so that the page is always valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace html_tool {

class html_out {
 public:
  std::string buffer;

  void raw(std::string_view s) { buffer.append(s); }
  void raw(char c) { buffer.push_back(c); }
  // Text from the input, escaped.
  void text(std::string_view s);
  void number(long n) { buffer.append(std::to_string(n)); }
  size_t size() const { return buffer.size(); }
};

// Appends the text with its markup removed: for the contents list, which
// repeats a heading without its links.
void append_without_tags(std::string &out, std::string_view html);

}  // namespace html_tool
