// Workspace symbols: every section name and every defined identifier of
// the open documents' analyses whose text holds the query, in any case.
#include <cctype>

#include "protocol.h"

namespace lang_server {

namespace {

// Collects the section names and identifiers that match a query, without regard to case, into one
// JSON array. For each analysis the section names are offered first, then the identifiers, and the
// local `add` filters, removes duplicates and caps the total for both.
constexpr size_t max_symbols = 1000;
constexpr int kind_function = 12;
constexpr int kind_variable = 13;
constexpr int kind_constant = 14;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char &c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

json workspace_symbols(const std::vector<const analysis *> &all, const std::string &query, position_encoding encoding) {
  json found = json::array();
  std::string wanted = lower(query);
  std::set<std::string> seen;
  auto add = [&](const analysis &a, const std::string &name, int kind, const text_span &span, const std::string &container) {
    // An empty query is found in every name, so it lists everything up to the cap.
    if (found.size() >= max_symbols || lower(name).find(wanted) == std::string::npos) return;
    // The same file can appear in several analyses; name, path and line together let its symbol
    // through once, while a definition on another line stays separate.
    std::string key = name + '\0' + a.files[size_t(span.file)]->path + '\0' + std::to_string(span.line);
    if (!seen.insert(key).second) return;
    found.push_back(json{{"name", name}, {"kind", kind}, {"location", location_of(a, span, encoding)}, {"containerName", container}});
  };
  for (const analysis *a : all) {
    for (const name_occurrence &o : a->occurrences) {
      if (o.name < 0 || o.role != name_role::defined) continue;
      const section_name_info &name = a->names[size_t(o.name)];
      if (name.defined.empty() || name.defined.front() != o.section) continue;  // the first definition only
      add(*a, "<" + name.text + ">", kind_function, o.span, "section " + std::to_string(o.section));
    }
    for (size_t id = 0; id < a->identifiers.size(); id++) {
      const identifier_info &info = a->identifiers[id];
      // The query is tested here as well as in `add`, so that definition places are looked up only
      // for identifiers that match.
      if (info.reserved || info.defined.empty() || lower(info.text).find(wanted) == std::string::npos) continue;
      std::vector<const identifier_occurrence *> places = definition_places(*a, int(id));
      // An identifier can be marked as defined and yet have no occurrence to point at.
      if (places.front() == nullptr) continue;
      add(*a, info.text, info.macro_line.empty() ? kind_variable : kind_constant, places.front()->span,
          "section " + std::to_string(info.defined.front()));
    }
  }
  return found;
}

}  // namespace lang_server
