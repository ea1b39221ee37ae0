// The end of a C++ raw string literal, which both tools look for: ")", the
// delimiter that stood before "(", and a quote.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

class raw_string_end {
 public:
  static constexpr size_t max_delimiter = 17;
  // The delimiter is cut to max_delimiter characters.
  explicit raw_string_end(std::string_view delimiter) {
    if (delimiter.size() > max_delimiter) delimiter = delimiter.substr(0, max_delimiter);
    text_[0] = ')';
    std::memcpy(text_ + 1, delimiter.data(), delimiter.size());
    text_[delimiter.size() + 1] = '"';
    length_ = delimiter.size() + 2;
  }
  size_t length() const { return length_; }
  // Whether the end stands at p, before end.
  bool at(const char *p, const char *end) const {
    return size_t(end - p) >= length_ && std::memcmp(p, text_, length_) == 0;
  }

 private:
  char text_[max_delimiter + 2];
  size_t length_;
};
