// Paragraphs of plain TeX that are more than text: \beginsection's
// heading and \proclaim's statement, each the rest of its paragraph.
#include <algorithm>

#include "converter_state.h"

namespace html_tool {

// The text from here to the end of the paragraph: to an empty line or a
// \par outside braces (read too), or to what ends the commentary, or to
// the end of the group it stands in (both left to be read).
std::string_view converter::paragraph_text() {
  std::string_view rest = rd_.rest();
  size_t i = 0, end = std::string_view::npos, after = 0;
  int depth = 0;
  while (i < rest.size() && end == std::string_view::npos) {
    char c = rest[i];
    if (c == '\\') {
      size_t j = i + 1;
      while (j < rest.size() && is_letter(static_cast<unsigned char>(rest[j]))) ++j;
      if (j == i + 1) j = std::min(i + 2, rest.size());
      std::string_view word = rest.substr(i + 1, j - i - 1);
      if (depth == 0 && word == "par") {
        end = i;
        after = j;
      } else if (depth == 0 && (word == "Y" || word == "B" || word == "M" || word == "N" || word == "fi" ||
                                word == "inx" || word == "fin" || word == "con" || word == "ch")) {
        end = after = i;
      }
      i = j;
    } else if (c == '%') {
      while (i < rest.size() && rest[i] != '\n') ++i;
    } else if (c == '}' && depth == 0) {
      end = after = i;
    } else if (c == '\n') {
      size_t j = i + 1;
      while (j < rest.size() && (rest[j] == ' ' || rest[j] == '\t' || rest[j] == '\r')) ++j;
      if (j < rest.size() && rest[j] == '\n') {
        end = i;
        after = j + 1;
      }
      ++i;
    } else {
      depth += c == '{' ? 1 : c == '}' ? -1 : 0;
      ++i;
    }
  }
  if (end == std::string_view::npos) end = after = rest.size();
  rd_.skip(after);
  return rest.substr(0, end);
}

// \beginsection Title: the rest of the paragraph as a heading, below the
// heading of the section it stands in.
void converter::subheading() {
  std::string_view title = paragraph_text();
  heading_level_ = std::min(starred_level_ + 1, 6);
  char open[] = "<h3>";
  open[2] = char('0' + heading_level_);
  begin_block(block::heading, open);
  push_argument(title, closer::line_block);
}

// \proclaim Theorem 1. Text.: a paragraph of its own, the label up to the
// first period and blank in bold, the statement slanted.
void converter::statement() {
  std::string_view text = paragraph_text();
  size_t dot = std::string_view::npos;
  int depth = 0;
  for (size_t k = 0; k + 1 < text.size() && dot == std::string_view::npos; ++k) {
    char c = text[k];
    if (c == '\\') ++k;
    else if (c == '{') ++depth;
    else if (c == '}') --depth;
    else if (c == '.' && depth == 0 && (text[k + 1] == ' ' || text[k + 1] == '\n')) dot = k;
  }
  begin_block(block::paragraph, "<p class=\"proclaim\">");
  // Read in turn: the label, the statement, then the end of the paragraph.
  push_argument({}, closer::line_block);
  if (dot == std::string_view::npos) {
    push_argument(text, closer::element, "</i>");
    ensure_block();
    out_.raw("<i>");
    return;
  }
  push_argument(text.substr(dot + 2), closer::element, "</i>");
  ensure_block();
  out_.raw("<b>");
  push_argument(text.substr(0, dot), closer::element, ".</b>\u2002<i>");
}

}  // namespace html_tool
