// Go to definition and find references on a section name: every section
// that defines it ("@<...@>=" and its "+=" continuations), and every place
// it is defined, used or cited, across the include files.  Elsewhere the
// requests go to identifiers, and from a change entry to what it changes.
#include "protocol.h"

namespace lang_server {

json definition(const analysis &a, const request_place &at, position_encoding encoding) {
  const name_occurrence *here = name_at(a, at);
  if (here == nullptr) {
    const identifier_occurrence *word = identifier_at(a, at);
    if (word != nullptr && (word->identifier < 0 || !a.identifiers[size_t(word->identifier)].reserved)) {
      return identifier_definition(a, *word, encoding);
    }
    return change_definition(a, at, encoding);
  }
  if (here->name < 0) return nullptr;
  json found = json::array();
  for (const name_occurrence &o : a.occurrences) {
    if (o.name == here->name && o.role == name_role::defined) found.push_back(location_of(a, o.span, encoding));
  }
  return found;
}

json references(const analysis &a, const request_place &at, bool include_declaration, position_encoding encoding) {
  const name_occurrence *here = name_at(a, at);
  if (here == nullptr) {
    if (const identifier_occurrence *word = identifier_at(a, at)) return identifier_references(a, *word, include_declaration, encoding);
    return nullptr;
  }
  if (here->name < 0) return nullptr;
  json found = json::array();
  for (const name_occurrence &o : a.occurrences) {
    if (o.name != here->name || (!include_declaration && o.role == name_role::defined)) continue;
    found.push_back(location_of(a, o.span, encoding));
  }
  return found;
}

}  // namespace lang_server
