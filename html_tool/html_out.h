// The page being written: an in-memory buffer with the escapes HTML needs.
// Everything taken from the input goes through text(), which escapes the
// characters that would start markup and turns bytes that are not UTF-8
// into the characters of Latin-1, so that the page is always valid UTF-8.
//
// The buffer is a string whose filled part runs ahead of what is written:
// raw() is a bounds check and a copy, and the string is handed over whole
// at the end without being copied.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace html_tool {

class html_out {
 public:
  html_out() { set_pointers(0); }
  html_out(const html_out &) = delete;
  html_out &operator=(const html_out &) = delete;

  // Room for about n bytes without moving the buffer.
  void reserve(size_t n) {
    size_t used = size();
    buf_.reserve(n);
    set_pointers(used);
  }
  void raw(std::string_view s) {
    size_t n = s.size();
    if (size_t(limit_ - pos_) < n) grow(n);
    if (n <= 16) copy_short(pos_, s.data(), n);
    else std::memcpy(pos_, s.data(), n);
    pos_ += n;
  }
  void raw(char c) {
    if (pos_ == limit_) grow(1);
    *pos_++ = c;
  }
  // Text from the input, escaped.
  void text(std::string_view s) {
    if (s.size() == 1 && plain_byte[static_cast<unsigned char>(s[0])]) raw(s[0]);
    else escaped(s);
  }
  void number(long n);
  // Drops what was written from position n on.
  void truncate(size_t n) {
    if (n < size()) pos_ = buf_.data() + n;
  }
  // Puts s in at position at of what is written (the tail moves along).
  void insert(size_t at, std::string_view s);
  size_t size() const { return size_t(pos_ - buf_.data()); }
  std::string_view view() const { return {buf_.data(), size()}; }
  // The text written, as a string; the buffer is empty afterwards.
  std::string take();

 private:
  std::string buf_;
  char *pos_ = nullptr, *limit_ = nullptr;

  void set_pointers(size_t used) {
    pos_ = buf_.data() + used;
    limit_ = buf_.data() + buf_.size();
  }
  // Most of what is written is a few bytes: copied without a call, by two
  // moves that overlap in the middle.
  static void copy_short(char *to, const char *from, size_t n) {
    if (n >= 8) {
      uint64_t a, b;
      std::memcpy(&a, from, 8);
      std::memcpy(&b, from + n - 8, 8);
      std::memcpy(to, &a, 8);
      std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
      uint32_t a, b;
      std::memcpy(&a, from, 4);
      std::memcpy(&b, from + n - 4, 4);
      std::memcpy(to, &a, 4);
      std::memcpy(to + n - 4, &b, 4);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }
  // Makes room for n more bytes.
  void grow(size_t n);
  void escaped(std::string_view s);

  // Printable ASCII that needs no escape.
  static constexpr std::array<bool, 256> plain_byte = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x7f; ++c) t[size_t(c)] = c != '<' && c != '>' && c != '&' && c != '"' && c != '\'';
    return t;
  }();
};

// Appends the text with its markup removed: for the contents list, which
// repeats a heading without its links.
void append_without_tags(std::string &out, std::string_view html);

}  // namespace html_tool
