// Positions: the analysis counts lines from 0 and columns in bytes; the
// client counts columns in UTF-8 bytes or in UTF-16 code units, as agreed
// at initialization.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lang_server {

enum class position_encoding { utf8, utf16 };

// Where each line of a text starts.  Lines end at "\n"; the position just
// after a final newline is the start of an empty last line.
class line_index {
 public:
  line_index() = default;
  explicit line_index(std::string_view text);
  int line_count() const { return int(starts_.size()); }
  // The bytes of a line without its line break ("\r\n" or "\n").
  std::string_view line(std::string_view text, int number) const;
  size_t line_start(int number) const { return starts_[size_t(number)]; }
  // The line that holds the byte at offset.
  int line_of(size_t offset) const;
  // Follows an edit of the text: `removed` bytes at offset replaced by `inserted`.
  void edit(size_t offset, size_t removed, std::string_view inserted);

 private:
  std::vector<size_t> starts_{0};
};

// The length of a valid UTF-8 sequence at text[i], or 0 when the byte
// there does not begin one (surrogates and overlong forms are not valid).
int sequence_length(std::string_view text, size_t i);

// Byte column -> client column on one line, and back.  A client column
// past the end of the line is refused (false); a byte column past it
// counts as the end.
int client_column(std::string_view line, int byte_column, position_encoding encoding);
bool byte_column(std::string_view line, long long client_column, position_encoding encoding, int &column);

}  // namespace lang_server
