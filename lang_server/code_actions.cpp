// Quick fixes: the section name the tools suggest for one that is not
// present, and the compiler's fixes that fall on pieces of the source.
#include "server.h"

namespace lang_server {

namespace {

// Lines are compared first and characters only within one line, so 3:9 comes before 4:0; equal
// positions give true.
bool before_or_at(const json &x, const json &y) {
  long long xl = x["line"].get<long long>(), yl = y["line"].get<long long>();
  return xl < yl || (xl == yl && x["character"].get<long long>() <= y["character"].get<long long>());
}

// Whether two ranges of client positions meet.
bool meets(const json &range, const json &start, const json &end) {
  // Both ends count as inside, so a bare cursor at 4:7 still meets a diagnostic spanning 4:2 to
  // 4:7.
  return before_or_at(range["start"], end) && before_or_at(start, range["end"]);
}

json quick_fix(const std::string &title, const json &diagnostic, bool preferred, json changes) {
  json action{{"title", title}, {"kind", "quickfix"}, {"diagnostics", json::array({diagnostic})}, {"edit", {{"changes", std::move(changes)}}}};
  if (preferred) action["isPreferred"] = true;
  return action;
}

}  // namespace

// The index's suggestions come first, then the compiler's fixes; with none the result is an empty
// array, not null. The file must be a valid index into a.files.
json server::code_actions(const analysis &a, int file, const client_range &asked) {
  json start{{"line", asked.start.line}, {"character", asked.start.character}};
  json end{{"line", asked.end.line}, {"character", asked.end.character}};
  std::string uri = uri_of_path(a.files[size_t(file)]->path);
  json actions = json::array();
  for (const found_diagnostic &d : a.diagnostics) {
    if (d.span.file != file || d.suggestion.empty()) continue;
    try {
      // The overlap is tested on the item's range because that is in client positions, like the
      // request, while d.span is not.
      json item = diagnostic_item(a, d, encoding_);
      if (!meets(item["range"], start, end)) continue;
      json changes{{uri, json::array({json{{"range", item["range"]}, {"newText", d.suggestion}}})}};
      actions.push_back(quick_fix("Change to " + d.suggestion, item, true, std::move(changes)));
    } catch (const text_changed &) {
      // Edited since the analysis: the next one offers it again.
    }
  }
  // Null when the compiler's diagnostics are not of this analysis's program.
  if (const std::vector<compiler_diagnostic> *compiler = clangd_.diagnostics_of(a)) {
    for (const compiler_diagnostic &d : *compiler) {
      if (d.span.file != file || d.fixes.empty()) continue;
      try {
        json item = compiler_diagnostic_item(a, d, encoding_);
        if (!meets(item["range"], start, end)) continue;
        for (const compiler_fix &fix : d.fixes) {
          json changes = json::object();
          for (const source_edit &edit : fix.edits) {
            // A fix may edit files other than the one asked about, so each edit is filed under its
            // own URI; push_back turns a new null entry into an array.
            changes[uri_of_path(a.files[size_t(edit.span.file)]->path)].push_back(
                json{{"range", range_of(a, edit.span, encoding_)}, {"newText", edit.text}});
          }
          // Added only once every edit has a range: text_changed drops this fix whole, and the
          // diagnostic's later ones.
          actions.push_back(quick_fix(fix.title, item, fix.preferred, std::move(changes)));
        }
      } catch (const text_changed &) {
      }
    }
  }
  return actions;
}

}  // namespace lang_server
