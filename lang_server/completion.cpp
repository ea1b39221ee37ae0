// Completion inside "@<" (or "@("): the section names that begin with what
// was typed after it, as "..." would match them.
#include "protocol.h"
#include "source_reader.h"

namespace lang_server {

namespace {

constexpr size_t max_items = 200;

}  // namespace

json completion(const analysis &a, const request_place &at, position_encoding encoding) {
  const source_file &f = *a.files[size_t(at.file)];
  std::string_view line = f.lines.line(f.text, at.line);
  std::string_view before = line.substr(0, size_t(at.column));
  size_t open = std::string_view::npos;
  // The scan runs back from the cursor, and k ends one past the two opening bytes, so open is the
  // column of the first byte typed. Meeting "@>" first means the nearest name is already closed:
  // in "@<Read@> x" with the cursor at the end, the loop stops there and nothing is offered.
  for (size_t k = before.size(); k >= 2; k--) {
    if (before[k - 2] == '@' && (before[k - 1] == '<' || before[k - 1] == '(')) {
      open = k;
      break;
    }
    if (before[k - 2] == '@' && before[k - 1] == '>') break;
  }
  json items = json::array();
  if (open == std::string_view::npos) return json{{"isIncomplete", false}, {"items", items}};
  // A blank typed last still separates a word to come.
  std::string typed = collapse_blanks(before.substr(open));
  if (!typed.empty() && is_white_space(static_cast<unsigned char>(before.back()))) typed.push_back(' ');
  // When "@>" already stands right at the cursor it is not inserted again; otherwise the new text
  // brings its own.
  bool closed = line.substr(size_t(at.column)).substr(0, 2) == "@>";
  // The replaced range starts after the opener and ends at the cursor, so "@<" or "@(" itself
  // stays as typed.
  json range = range_between(a, at.file, at.line, int(open), at.line, at.column, encoding);
  for (const section_name_info &name : a.names) {
    if (name.text.compare(0, typed.size(), typed) != 0) continue;
    std::string label = name.text + (name.abbreviated ? "..." : "");
    json item{{"label", label},
              {"kind", 18},  // a reference
              {"filterText", label},
              {"textEdit", {{"range", range}, {"newText", label + (closed ? "" : "@>")}}}};
    if (!name.defined.empty()) item["detail"] = "section " + std::to_string(name.defined.front());
    items.push_back(std::move(item));
    // At the cap the list is marked incomplete, which makes the client ask again as more is typed
    // instead of filtering these items alone.
    if (items.size() == max_items) return json{{"isIncomplete", true}, {"items", items}};
  }
  return json{{"isIncomplete", false}, {"items", items}};
}

}  // namespace lang_server
