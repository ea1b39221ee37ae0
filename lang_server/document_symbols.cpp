// The outline: starred sections as groups by depth, every section under
// the group it falls in, with its number and its name or first words.
#include "protocol.h"

namespace lang_server {

namespace {

constexpr int kind_namespace = 3;
constexpr int kind_function = 12;

// A starred section shows its title even when it also defines a name; an unstarred one prefers the
// name, as in "12. <Read the input>".
std::string label(const analysis &a, const section_info &s) {
  std::string text = std::to_string(s.number) + ". ";
  if (!s.starred && s.defined_name >= 0) {
    text += "<" + a.names[size_t(s.defined_name)].text + ">";
  } else {
    text += s.title.empty() ? "(no commentary)" : s.title;
  }
  return text;
}

}  // namespace

// Builds the tree in one pass over the sections, which must come in source order. The groups
// vector is a stack of open starred sections whose depths strictly increase, and a new symbol goes
// under its top. With depths 0, 1, 1, the second 1 first closes the earlier 1 into the children of
// 0, then opens beside it.
json document_symbols(const analysis &a, int file, position_encoding encoding) {
  struct open_group {
    int depth;
    json symbol;
  };
  std::vector<open_group> groups;
  json top = json::array();
  auto close_group = [&]() {
    // The symbol is moved out before the pop, because it then goes into the children of whichever
    // group is on top afterwards.
    json done = std::move(groups.back().symbol);
    groups.pop_back();
    (groups.empty() ? top : groups.back().symbol["children"]).push_back(std::move(done));
  };
  for (const section_info &s : a.sections) {
    if (s.start.file != file) continue;
    json symbol{{"name", label(a, s)},
                {"kind", s.starred ? kind_namespace : kind_function},
                {"range", range_between(a, file, s.start.line, s.start.first, s.end_line, s.end_column, encoding)},
                {"selectionRange", range_of(a, s.start, encoding)}};
    if (s.starred) {
      symbol["detail"] = s.depth < 0 ? "@**" : "@*" + std::to_string(s.depth);
      while (!groups.empty() && groups.back().depth >= s.depth) close_group();
      // Set even if no member follows; widen tells groups from plain sections by this key.
      symbol["children"] = json::array();
      groups.push_back({s.depth, std::move(symbol)});
    } else {
      (groups.empty() ? top : groups.back().symbol["children"]).push_back(std::move(symbol));
    }
  }
  while (!groups.empty()) close_group();
  // A group's range reaches to the end of its last member.
  std::function<void(json &)> widen = [&](json &symbol) {
    if (!symbol.contains("children")) return;
    for (json &child : symbol["children"]) {
      // Children are widened first, so that the end compared below already includes their own
      // members.
      widen(child);
      const json &end = child["range"]["end"];
      const json &mine = symbol["range"]["end"];
      // Character columns decide only when both ends fall on the same line.
      if (end["line"].get<int>() > mine["line"].get<int>() ||
          (end["line"] == mine["line"] && end["character"].get<int>() > mine["character"].get<int>())) {
        symbol["range"]["end"] = end;
      }
    }
  };
  for (json &symbol : top) widen(symbol);
  return top;
}

}  // namespace lang_server
