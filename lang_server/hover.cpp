// Hover on a section name: its full name, the sections that define, use
// and cite it, and the code it stands for as the code tool expands it.
#include "protocol.h"

namespace lang_server {

namespace {

constexpr int hover_lines = 40;

std::string sections(const char *what, const std::vector<int> &list) {
  return std::string(what) + (list.size() == 1 ? " section " : " sections ") + number_list(list);
}

}  // namespace

json hover(const analysis &a, const request_place &at, position_encoding encoding) {
  const name_occurrence *here = name_at(a, at);
  if (here == nullptr) {
    if (const identifier_occurrence *word = identifier_at(a, at)) return identifier_hover(a, *word, encoding);
    return nullptr;
  }
  if (here->name < 0) return nullptr;
  const section_name_info &name = a.names[size_t(here->name)];
  std::string text = "**@<" + name.text + (name.abbreviated ? "...@>**" : "@>**") + "\n\n";
  text += name.defined.empty() ? "never defined" : sections("defined in", name.defined);
  text += name.used.empty() ? "; never used" : "; " + sections("used in", name.used);
  if (!name.cited.empty()) text += "; " + sections("cited in", name.cited);
  std::optional<std::string> code = a.expand(here->name, hover_lines);
  if (!code) {
    text += "\n\n(the code is shown once the analysis under way has finished)";
  } else if (!code->empty()) {
    text += "\n\n```c\n" + *code + "```";
  }
  return json{{"contents", {{"kind", "markdown"}, {"value", text}}}, {"range", range_of(a, here->span, encoding)}};
}

}  // namespace lang_server
