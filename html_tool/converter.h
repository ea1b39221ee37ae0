// The converter: reads the TeX file, the index and the list of section
// names that druxdoc wrote and writes one HTML page of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace html_tool {

// The three files, read whole; a missing index or list is empty.
struct document {
  std::string_view tex, index, names;
  std::string_view job;  // the TeX file's name without directory and extension
};

struct conversion {
  std::string page;
  // "! Untranslated TeX in section 12: \halign", one line per place.
  std::vector<std::string> warnings;
};

// The first line of every TeX file druxdoc writes.
inline constexpr std::string_view druxdoc_first_line = "\\input druxmac\n";

// False (and nothing converted) when the TeX file does not begin with the
// line druxdoc writes first.
bool convert(const document &doc, conversion &result);

}  // namespace html_tool
