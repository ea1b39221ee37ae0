// Rename: a section name at every definition, use and citation, and an
// identifier at every place it stands in C text ("@d" lines and the text
// between bars included) of every open and included document.  An
// abbreviation that still names its section alone is left as typed; one that
// would stop matching, or would match another name too, is written out in full.
#include "protocol.h"

namespace lang_server {

namespace {

// The inside of an occurrence of a section name: after its "@<", before its "@>".
json name_interior(const analysis &a, const name_occurrence &o, position_encoding encoding) {
  // An occurrence may run over several lines while its span covers the last one only, so the start
  // comes from start_line and start_column. For "@<Sort@>" at column 4, last is 12 and the range
  // runs from 6 to 10.
  return range_between(a, o.span.file, o.start_line, o.start_column + 2, o.span.line, o.span.last - 2, encoding);
}

// A word of TeX text at the place, for the refusal's message.
std::string tex_word_at(const analysis &a, const request_place &at) {
  // The word is grown both ways from the column, so a place just after its last letter still finds
  // it. The result is empty when neither neighbour is an identifier character, and the callers
  // test for that.
  const source_file &f = *a.files[size_t(at.file)];
  std::string_view line = f.lines.line(f.text, at.line);
  size_t first = size_t(at.column), last = size_t(at.column);
  while (first > 0 && is_identifier_char(static_cast<unsigned char>(line[first - 1]))) first--;
  while (last < line.size() && is_identifier_char(static_cast<unsigned char>(line[last]))) last++;
  return std::string(line.substr(first, last - first));
}

// A negative identifier means the word has no entry in the table; it passes, since there is no
// reserved flag to look up.
void check_identifier(const analysis &a, const identifier_occurrence &here) {
  if (here.identifier >= 0 && a.identifiers[size_t(here.identifier)].reserved) {
    throw request_refused{"\"" + std::string(span_text(a, here.span)) + "\" is a reserved word"};
  }
}

void add_edit(json &changes, const std::string &uri, json range, const std::string &text) {
  // Indexing by a URI not seen before creates a null entry, which then becomes the list for that
  // file.
  json &list = changes[uri];
  if (list.is_null()) list = json::array();
  list.push_back(json{{"range", std::move(range)}, {"newText", text}});
}

json rename_section_name(const analysis &a, const name_occurrence &here, const std::string &wanted, position_encoding encoding) {
  // Tested on the text as sent, before collapse_blanks folds the white space in it.
  if (wanted.find_first_of("\n\r") != std::string::npos) throw request_refused{"a section name is one line"};
  std::string name = collapse_blanks(wanted);
  if (name.empty()) throw request_refused{"a section name cannot be empty"};
  // finish_name takes a trailing "..." for the mark of an abbreviation, so such a name would not
  // be read back as a full one.
  if (name.ends_with("...")) throw request_refused{"a full name cannot end in \"...\""};
  for (size_t i = 0; i < name.size(); i++) {
    if (name[i] == '@') {
      if (i + 1 < name.size() && name[i + 1] == '@') {
        // Steps over the second "@" of a pair, so "@@" passes while "@@@" is refused at its third
        // character.
        i++;
      } else {
        throw request_refused{"a section name holds no control code (write \"@@\" for \"@\")"};
      }
    }
  }
  int target = here.name;
  for (size_t i = 0; i < a.names.size(); i++) {
    // The target itself is left out of the comparison, so giving a section the name it already has
    // is not refused.
    if (int(i) != target && a.names[i].text == name) throw request_refused{"there is already a section named <" + name + ">"};
  }
  // The names as they will be.
  auto text_of = [&](int n) -> const std::string & { return n == target ? name : a.names[size_t(n)].text; };
  json changes = json::object();
  // Each occurrence is judged against the names as they stand after the renaming, so abbreviations
  // of other sections may need an edit too.
  for (const name_occurrence &o : a.occurrences) {
    if (o.name < 0) continue;
    bool rewrite;
    if (!o.abbreviated) {
      rewrite = o.name == target;
    } else if (o.name != target && !name.starts_with(o.typed)) {
      rewrite = false;  // the new name does not compete with this abbreviation
    } else {
      // Counting stops at two, which already settles it. With "Sort the list" and "Print the
      // list", renaming the second to "Sort quickly" makes "Sort..." match both, so that
      // abbreviation is written out as "Sort the list".
      int matches = 0;
      bool own = false;
      for (size_t j = 0; j < a.names.size() && matches < 2; j++) {
        if (text_of(int(j)).starts_with(o.typed)) {
          matches++;
          own = own || int(j) == o.name;
        }
      }
      // A single match is not enough: it must also be the name this occurrence stood for, or the
      // abbreviation would silently change its section.
      rewrite = matches != 1 || !own;
      if (rewrite && o.name != target && a.names[size_t(o.name)].abbreviated) rewrite = false;  // no full name to write
    }
    if (!rewrite) continue;
    add_edit(changes, uri_of_path(a.files[size_t(o.span.file)]->path), name_interior(a, o, encoding), text_of(o.name));
  }
  return json{{"changes", std::move(changes)}};
}

}  // namespace

// A section name is looked for before an identifier, in the same order as in rename, so the range
// offered here belongs to what rename would change.
json prepare_rename(const analysis &a, const request_place &at, position_encoding encoding) {
  if (const name_occurrence *here = name_at(a, at)) {
    if (here->name < 0) throw request_refused{"the name matches no section name"};
    return json{{"range", name_interior(a, *here, encoding)}, {"placeholder", a.names[size_t(here->name)].text}};
  }
  if (const identifier_occurrence *here = identifier_at(a, at)) {
    check_identifier(a, *here);
    return json{{"range", range_of(a, here->span, encoding)}, {"placeholder", std::string(span_text(a, here->span))}};
  }
  std::string word = tex_word_at(a, at);
  if (!word.empty()) throw request_refused{"\"" + word + "\" stands here in TeX text, which is not renamed"};
  // With no word at the place the answer is null rather than a refusal.
  return nullptr;
}

// A section name is changed in the analysis of the request alone, an identifier in all the
// analyses given.
json rename(const std::vector<const analysis *> &all, const analysis &a, const request_place &at, const std::string &new_name,
            position_encoding encoding) {
  if (const name_occurrence *here = name_at(a, at)) {
    if (here->name < 0) throw request_refused{"the name matches no section name"};
    return rename_section_name(a, *here, new_name, encoding);
  }
  const identifier_occurrence *here = identifier_at(a, at);
  if (here == nullptr) {
    std::string word = tex_word_at(a, at);
    throw request_refused{word.empty() ? "no section name or identifier here" : "\"" + word + "\" stands here in TeX text, which is not renamed"};
  }
  check_identifier(a, *here);
  std::string old_text(span_text(a, here->span));
  if (new_name.empty() || (new_name[0] >= '0' && new_name[0] <= '9') ||
      !std::all_of(new_name.begin(), new_name.end(), [](char c) { return is_identifier_char(static_cast<unsigned char>(c)); })) {
    throw request_refused{"\"" + new_name + "\" is not an identifier"};
  }
  // Every analysis is checked before the first edit is built, so a clash in any document refuses
  // the whole request.
  for (const analysis *other : all) {
    int id = other->identifier_named(new_name);
    if (id >= 0 && other->identifiers[size_t(id)].reserved) throw request_refused{"\"" + new_name + "\" is a reserved word"};
    // Without the comparison with old_text, renaming a defined identifier to itself would be
    // refused as already defined.
    if (id >= 0 && new_name != old_text && !other->identifiers[size_t(id)].defined.empty()) {
      throw request_refused{"\"" + new_name + "\" is already defined in section " + std::to_string(other->identifiers[size_t(id)].defined[0])};
    }
  }
  json changes = json::object();
  // Keyed by path, line and first column: a file included by two documents is met once in each
  // analysis, and its places must be edited only once.
  std::set<std::tuple<std::string, int, int>> done;
  for (const analysis *other : all) {
    int id = other->identifier_named(old_text);
    for (const identifier_occurrence &o : other->identifier_places) {
      // Where the old name has a table entry, ids are compared. Where it has none, only places
      // that also lack an id are compared by their text.
      if (id >= 0 ? o.identifier != id : o.identifier >= 0 || span_text(*other, o.span) != old_text) continue;
      const std::string &path = other->files[size_t(o.span.file)]->path;
      if (!done.insert({path, o.span.line, o.span.first}).second) continue;
      add_edit(changes, uri_of_path(path), range_of(*other, o.span, encoding), new_name);
    }
  }
  return json{{"changes", std::move(changes)}};
}

}  // namespace lang_server
