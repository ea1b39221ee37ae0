// Identifiers, as the documentation tool's index knows them: go to
// definition (the sections the index underlines: declarations, "@d"
// macros, "@!" marks, format definitions), references at their exact
// places in C text, and hover with the index entry.
#include "protocol.h"

namespace lang_server {

namespace {

bool is_definition_mark(identifier_place place) {
  return place == identifier_place::macro_definition || place == identifier_place::underlined;
}

// Which occurrence in a section stands for a definition made there: a mark
// first, then code, then the text between bars.
int rank(identifier_place place) { return is_definition_mark(place) ? 2 : place == identifier_place::code ? 1 : 0; }

}  // namespace

std::vector<const identifier_occurrence *> definition_places(const analysis &a, int id) {
  const identifier_info &info = a.identifiers[size_t(id)];
  std::vector<const identifier_occurrence *> found(info.defined.size(), nullptr);
  for (const identifier_occurrence &o : a.identifier_places) {
    if (o.identifier != id) continue;
    auto at = std::lower_bound(info.defined.begin(), info.defined.end(), o.section);
    if (at == info.defined.end() || *at != o.section) continue;
    const identifier_occurrence *&chosen = found[size_t(at - info.defined.begin())];
    if (chosen == nullptr || rank(o.place) > rank(chosen->place)) chosen = &o;
  }
  return found;
}

const identifier_occurrence *identifier_at(const analysis &a, const request_place &at) {
  for (const identifier_occurrence &o : a.identifier_places) {
    if (o.span.file == at.file && o.span.line == at.line && o.span.first <= at.column && at.column <= o.span.last) return &o;
  }
  return nullptr;
}

json identifier_definition(const analysis &a, const identifier_occurrence &here, position_encoding encoding) {
  if (here.identifier < 0) return nullptr;
  json found = json::array();
  const identifier_info &info = a.identifiers[size_t(here.identifier)];
  std::vector<const identifier_occurrence *> places = definition_places(a, here.identifier);
  for (size_t k = 0; k < places.size(); k++) {
    if (places[k] != nullptr) {
      found.push_back(location_of(a, places[k]->span, encoding));
    } else if (info.defined[k] >= 1 && size_t(info.defined[k]) <= a.sections.size()) {
      // Underlined in a section where the walk saw no occurrence of it.
      found.push_back(location_of(a, a.sections[size_t(info.defined[k]) - 1].start, encoding));
    }
  }
  if (found.empty()) {
    // A name declared nowhere in code: where "@s" or "@f" gives it a format.
    for (const identifier_occurrence &o : a.identifier_places) {
      if (o.identifier == here.identifier && o.place == identifier_place::format_definition) found.push_back(location_of(a, o.span, encoding));
    }
  }
  return found;
}

json identifier_references(const analysis &a, const identifier_occurrence &here, bool include_declaration,
                           position_encoding encoding) {
  json found = json::array();
  if (here.identifier < 0) {
    found.push_back(location_of(a, here.span, encoding));
    return found;
  }
  std::vector<const identifier_occurrence *> definitions;
  if (!include_declaration) definitions = definition_places(a, here.identifier);
  for (const identifier_occurrence &o : a.identifier_places) {
    if (o.identifier != here.identifier) continue;
    if (!include_declaration &&
        (is_definition_mark(o.place) || o.place == identifier_place::format_definition || std::find(definitions.begin(), definitions.end(), &o) != definitions.end())) {
      continue;
    }
    found.push_back(location_of(a, o.span, encoding));
  }
  return found;
}

std::string index_entry(const identifier_info &info) {
  std::string text;
  if (!info.defined.empty()) text = "defined in " + number_list(info.defined);
  if (!info.used.empty()) text += (text.empty() ? "used in " : ", used in ") + number_list(info.used);
  return text.empty() ? "not in the index" : text;
}

json identifier_hover(const analysis &a, const identifier_occurrence &here, position_encoding encoding) {
  std::string text = "**" + std::string(span_text(a, here.span)) + "**";
  if (here.identifier >= 0) {
    const identifier_info &info = a.identifiers[size_t(here.identifier)];
    if (info.reserved) {
      text += ": a reserved word";
    } else {
      text += ": " + index_entry(info);
      if (info.keyword) text += "; typeset as a reserved word";
      if (!info.macro_line.empty()) text += "\n\n```c\n" + info.macro_line + "\n```";
    }
  }
  return json{{"contents", {{"kind", "markdown"}, {"value", text}}}, {"range", range_of(a, here.span, encoding)}};
}

}  // namespace lang_server
