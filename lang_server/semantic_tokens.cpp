// Semantic tokens: every stretch of a file the analysis classified, in the
// protocol's relative encoding, so that an editor colours a literate source
// without a grammar of its own.
#include <charconv>

#include "protocol.h"

namespace lang_server {

namespace {

// The legend's types, each once, and the type of each of token_kind's
// classes: commentary and C comments are both comments, told apart by the
// documentation modifier.
constexpr const char *type_names[] = {"comment", "keyword", "variable", "string", "number", "macro", "function", "decorator"};
constexpr int type_of_kind[] = {0, 1, 2, 3, 4, 0, 5, 6, 7};
static_assert(sizeof type_of_kind / sizeof type_of_kind[0] == size_t(token_kind::control_code) + 1);
constexpr int documentation_modifier = 1;  // commentary
constexpr int declaration_modifier = 2;    // a name being defined, an identifier after "@d" or "@!"

}  // namespace

json semantic_tokens_legend() {
  json types = json::array();
  for (const char *name : type_names) types.push_back(name);
  return json{{"tokenTypes", types}, {"tokenModifiers", {"documentation", "declaration"}}};
}

std::string semantic_tokens(const analysis &a, int file, int first_line, int last_line, position_encoding encoding) {
  const source_file &f = *a.files[size_t(file)];
  // Lines and columns of the client's text: the analysed text's, carried
  // through the edits since; a token an edit touched is left out.
  const text_drift *d = a.drift_of(file);
  std::string_view text = d != nullptr ? d->current : std::string_view(f.text);
  const line_index &lines = d != nullptr ? *d->current_lines : f.lines;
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
    if (t.span.file != file) continue;
    int token_line = t.span.line, first = t.span.first, last = t.span.last;
    if (d != nullptr && !carried_span(a, t.span, token_line, first, last)) continue;
    if (token_line < first_line || token_line > last_line) continue;
    if (token_line < previous_line) continue;  // out of order: cannot be encoded
    if (token_line != line_number) {
      line_number = token_line;
      line = lines.line(text, line_number);
      ascii = std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }
    int start = column(first), end = column(last);
    if (token_line == previous_line && start < previous_column) continue;
    if (end <= start) continue;
    append(token_line - previous_line);
    append(token_line == previous_line ? start - previous_column : start);
    append(end - start);
    append(type_of_kind[size_t(t.kind)]);
    append((t.kind == token_kind::commentary ? documentation_modifier : 0) | (t.defining ? declaration_modifier : 0));
    previous_line = token_line;
    previous_column = start;
  }
  if (!data.empty()) data.pop_back();
  return "{\"data\":[" + data + "]}";
}

bool same_tokens(const analysis &a, int file, const analysis &b, int b_file) {
  auto x = a.tokens.begin(), y = b.tokens.begin();
  for (;;) {
    while (x != a.tokens.end() && x->span.file != file) ++x;
    while (y != b.tokens.end() && y->span.file != b_file) ++y;
    if (x == a.tokens.end() || y == b.tokens.end()) return x == a.tokens.end() && y == b.tokens.end();
    if (x->span.line != y->span.line || x->span.first != y->span.first || x->span.last != y->span.last || x->kind != y->kind ||
        x->defining != y->defining) {
      return false;
    }
    ++x;
    ++y;
  }
}

}  // namespace lang_server
