// Conversions between byte columns and the client's columns.
#include "positions.h"

#include <algorithm>

namespace lang_server {

// The member initializer already supplies 0 for the first line. "a\nb\n" gives starts 0, 2, 4:
// three lines, the last one empty.
line_index::line_index(std::string_view text) {
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\n') starts_.push_back(i + 1);
  }
}

// Finds the first start beyond offset and steps back one. As the first start is 0, the result is
// never negative; an offset past the end of the text yields the last line.
int line_index::line_of(size_t offset) const {
  auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return int(after - starts_.begin()) - 1;
}

void line_index::edit(size_t offset, size_t removed, std::string_view inserted) {
  // Lines that started inside the replaced bytes go; the inserted text's
  // line breaks start new ones; every later start moves by the difference.
  auto first = std::upper_bound(starts_.begin(), starts_.end(), offset);
  // A start exactly at offset + removed goes too, since the newline before it was among the
  // removed bytes; a start exactly at offset stays. With starts 0, 2, 4, removing the one byte at
  // 1 drops the 2 and turns the 4 into 3.
  auto last = std::upper_bound(first, starts_.end(), offset + removed);
  size_t kept = size_t(first - starts_.begin());
  starts_.erase(first, last);
  // Runs before the new starts are inserted, as those are already in final coordinates.
  for (size_t k = kept; k < starts_.size(); k++) starts_[k] = starts_[k] - removed + inserted.size();
  std::vector<size_t> added;
  for (size_t i = 0; i < inserted.size(); i++) {
    if (inserted[i] == '\n') added.push_back(offset + i + 1);
  }
  starts_.insert(starts_.begin() + std::ptrdiff_t(kept), added.begin(), added.end());
}

std::string_view line_index::line(std::string_view text, int number) const {
  if (number < 0 || number >= line_count()) return {};
  size_t start = starts_[size_t(number)];
  // The - 1 leaves out the "\n"; the last line has none and runs to the end of the text.
  size_t end = number + 1 < line_count() ? starts_[size_t(number) + 1] - 1 : text.size();
  if (end > start && text[end - 1] == '\r') end--;
  return text.substr(start, end - start);
}

int sequence_length(std::string_view text, size_t i) {
  // Going through unsigned char keeps bytes from 0x80 up from comparing as negative numbers.
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b = byte(i);
  if (b < 0x80) return 1;
  int n;
  unsigned min;
  unsigned value;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, min = 0x80, value = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, min = 0x800, value = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, min = 0x10000, value = b & 0x07;
  } else {
    return 0;
  }
  if (i + size_t(n) > text.size()) return 0;
  for (int k = 1; k < n; k++) {
    unsigned char c = byte(i + size_t(k));
    if ((c & 0xC0) != 0x80) return 0;
    value = value << 6 | (c & 0x3F);
  }
  // Overlong forms fail against min: E0 80 80 decodes to 0, below 0x800. E2 82 AC gives 0x20AC and
  // passes with length 3.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return n;
}

int client_column(std::string_view line, int byte_column, position_encoding encoding) {
  size_t end = byte_column < 0 ? 0 : size_t(byte_column) < line.size() ? size_t(byte_column) : line.size();
  if (encoding == position_encoding::utf8) return int(end);
  int units = 0;
  for (size_t i = 0; i < end;) {
    int n = sequence_length(line, i);
    if (n == 0) n = 1;
    // A four-byte sequence takes a surrogate pair, hence two units; an invalid byte counts as one.
    // For a line holding sequences of 1, 2 and 4 bytes, byte column 7 becomes 1 + 1 + 2 = 4. A
    // byte column inside a sequence counts the whole character.
    units += n == 4 ? 2 : 1;
    i += size_t(n);
  }
  return units;
}

bool byte_column(std::string_view line, long long client_column, position_encoding encoding, int &column) {
  if (client_column < 0) return false;
  if (encoding == position_encoding::utf8) {
    if (size_t(client_column) > line.size()) return false;
    column = int(client_column);
    return true;
  }
  long long units = 0;
  size_t i = 0;
  // Stops at the first character boundary at or beyond the wanted column, so a column between the
  // two halves of a surrogate pair lands after the character.
  while (i < line.size() && units < client_column) {
    int n = sequence_length(line, i);
    if (n == 0) n = 1;
    units += n == 4 ? 2 : 1;
    i += size_t(n);
  }
  if (units < client_column) return false;
  column = int(i);
  return true;
}

}  // namespace lang_server
