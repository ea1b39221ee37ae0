// Semantic tokens: every stretch of a file the analysis classified, in the
// protocol's relative encoding, so that an editor colours a literate source
// without a grammar of its own.
#include <charconv>

#include "protocol.h"

namespace lang_server {

namespace {

// The order of token_kind's classes in the legend's types.
constexpr const char *type_names[] = {"comment", "keyword", "variable", "string", "number", "comment", "macro", "function", "decorator"};
constexpr int documentation_modifier = 1;  // commentary
constexpr int declaration_modifier = 2;    // a name being defined, an identifier after "@d" or "@!"

}  // namespace

json semantic_tokens_legend() {
  json types = json::array();
  // Each class its own index: "comment" stands twice, for commentary and
  // for C comments, told apart by the documentation modifier.
  for (const char *name : type_names) types.push_back(name);
  return json{{"tokenTypes", types}, {"tokenModifiers", {"documentation", "declaration"}}};
}

std::string semantic_tokens(const analysis &a, int file, int first_line, int last_line, position_encoding encoding) {
  const source_file &f = *a.files[size_t(file)];
  std::string data;
  data.reserve(1024);
  int previous_line = 0, previous_column = 0;
  int line_number = -1;
  std::string_view line;
  bool ascii = true;
  auto column = [&](int byte) { return ascii || encoding == position_encoding::utf8 ? byte : client_column(line, byte, encoding); };
  char number[16];
  auto append = [&](int value) {
    char *end = std::to_chars(number, number + sizeof number - 1, value).ptr;
    *end++ = ',';
    data.append(number, size_t(end - number));
  };
  for (const lexical_token &t : a.tokens) {
    if (t.span.file != file || t.span.line < first_line || t.span.line > last_line) continue;
    if (t.span.line < previous_line) continue;  // out of order: cannot be encoded
    if (t.span.line != line_number) {
      line_number = t.span.line;
      line = f.lines.line(f.text, line_number);
      ascii = std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }
    int start = column(t.span.first), end = column(t.span.last);
    if (t.span.line == previous_line && start < previous_column) continue;
    if (end <= start) continue;
    append(t.span.line - previous_line);
    append(t.span.line == previous_line ? start - previous_column : start);
    append(end - start);
    append(int(t.kind));
    append((t.kind == token_kind::commentary ? documentation_modifier : 0) | (t.defining ? declaration_modifier : 0));
    previous_line = t.span.line;
    previous_column = start;
  }
  if (!data.empty()) data.pop_back();
  return "{\"data\":[" + data + "]}";
}

}  // namespace lang_server
