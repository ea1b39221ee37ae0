// Protocol: conversions between the analysis's plain data and the JSON
// types of the language server protocol.  Nothing here runs an analysis.
#pragma once

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "analysis.h"
#include "positions.h"

namespace lang_server {

using json = nlohmann::json;

// JSON-RPC error codes.
enum error_code : int {
  parse_error = -32700,
  invalid_request = -32600,
  method_not_found = -32601,
  invalid_params = -32602,
  internal_error = -32603,
  server_not_initialized = -32002,
  request_failed = -32803,
  content_modified = -32801,
};

// A request whose parameters do not fit; answered with invalid_params.
struct bad_params {
  std::string message;
};

// A request the server understood but will not carry out (a rename it
// refuses); answered with request_failed and the reason.
struct request_refused {
  std::string message;
};

// A request that cannot be answered soundly from the latest analysis: the
// text it concerns has changed there since.  Answered with content_modified.
struct text_changed {};

// "file:///a%20b/c.q" <-> "/a b/c.q".  Only file URIs are taken.
bool path_of_uri(const std::string &uri, std::string &path);
std::string uri_of_path(const std::string &path);

// Request parameters decoded into the server's types; each throws
// bad_params when the JSON does not fit.
// A position as the client counts: line, and column in its units.
struct client_position {
  long long line = 0;
  long long character = 0;
};
struct client_range {
  client_position start, end;
};
// One change of a didChange: a range replaced, or the whole text.
struct text_change {
  std::optional<client_range> range;
  std::string text;
};
struct document_params {
  std::string path;  // of params.textDocument.uri
};
struct position_params {
  std::string path;
  client_position position;
};
struct open_params {
  std::string path;
  long long version = 0;
  std::string text;
};
struct change_params {
  std::string path;
  long long version = 0;
  std::vector<text_change> changes;  // changes that do not fit are left out
};
struct initialize_params {
  bool utf8_offered = false;  // "utf-8" among the position encodings
  std::optional<std::string> change_file;  // the option changeFile; "" for none
  bool token_refresh = false;  // the client takes workspace/semanticTokens/refresh
  bool hint_refresh = false;   // the client takes workspace/inlayHint/refresh
};
document_params decode_document(const json &params);
position_params decode_position(const json &params);
client_range decode_range(const json &range);
open_params decode_open(const json &params);
change_params decode_change(const json &params);
initialize_params decode_initialize(const json &params);
// References' context.includeDeclaration (true when absent), rename's
// newName, workspace/symbol's query ("" when absent).
bool decode_include_declaration(const json &params);
std::string decode_new_name(const json &params);
std::string decode_query(const json &params);

// The byte position a request names in the analysis's file; throws
// bad_params when the position lies outside it.
struct request_place {
  int file;
  int line;
  int column;
};
request_place place_of(const analysis &a, int file, const client_position &position, position_encoding encoding);

// The bytes a span covers.
std::string_view span_text(const analysis &a, const text_span &span);
// Section numbers as the index lists them: "3, 4, 7".
std::string number_list(const std::vector<int> &numbers);

// Ranges in the client's text: carried through the edits made since the
// analysis.  range_of is for a word or a name, which an edit that touches
// it changes (text_changed is thrown); range_between is for a stretch, which
// an edit inside only makes longer or shorter.
json range_of(const analysis &a, const text_span &span, position_encoding encoding);
json range_between(const analysis &a, int file, int line, int column, int end_line, int end_column, position_encoding encoding);
json location_of(const analysis &a, const text_span &span, position_encoding encoding);
// A line of the analysed file as a line of the client's text: the nearest
// one kept when it was replaced.
int current_line(const analysis &a, int file, int line);
// Whether a span of the analysed text stands unchanged in the client's, and
// where: its line and columns there.
bool carried_span(const analysis &a, const text_span &span, int &line, int &first, int &last);

// Requests, one file each; every one answers for the file of the analysis
// at the given place.
json document_symbols(const analysis &a, int file, position_encoding encoding);
json definition(const analysis &a, const request_place &at, position_encoding encoding);
json references(const analysis &a, const request_place &at, bool include_declaration, position_encoding encoding);
json hover(const analysis &a, const request_place &at, position_encoding encoding);
json completion(const analysis &a, const request_place &at, position_encoding encoding);
json published_diagnostics(const analysis &a, int file, position_encoding encoding);
// One of the tools' diagnostics as published, with its notes as related
// information.
json diagnostic_item(const analysis &a, const found_diagnostic &d, position_encoding encoding);
json prepare_rename(const analysis &a, const request_place &at, position_encoding encoding);
json folding_ranges(const analysis &a, int file);
json semantic_tokens_legend();
// The result of a semantic tokens request for the lines first_line to
// last_line, as JSON text: the array is written directly, being large.
std::string semantic_tokens(const analysis &a, int file, int first_line, int last_line, position_encoding encoding);
// Whether two analyses classify a file (the same text in both) alike.
bool same_tokens(const analysis &a, int file, const analysis &b, int b_file);
// Go to definition from a line of a change entry: the input's line it
// replaces, or null when the place is not in an entry that matched.
json change_definition(const analysis &a, const request_place &at, position_encoding encoding);

// Requests answered from the analyses of every open document.
json rename(const std::vector<const analysis *> &all, const analysis &a, const request_place &at, const std::string &new_name,
            position_encoding encoding);
json workspace_symbols(const std::vector<const analysis *> &all, const std::string &query, position_encoding encoding);

// Identifiers (the one at a place, or null), for the requests at a place.
const identifier_occurrence *identifier_at(const analysis &a, const request_place &at);
// The place that stands for the identifier's definition in each section
// the index underlines (its defined list, in order): a "@d" or "@!"
// occurrence, else its first in the section; null where there is none.
std::vector<const identifier_occurrence *> definition_places(const analysis &a, int id);
json identifier_definition(const analysis &a, const identifier_occurrence &here, position_encoding encoding);
json identifier_references(const analysis &a, const identifier_occurrence &here, bool include_declaration,
                           position_encoding encoding);
json identifier_hover(const analysis &a, const identifier_occurrence &here, position_encoding encoding);

// The occurrence of a section name at the place, or null.
const name_occurrence *name_at(const analysis &a, const request_place &at);

}  // namespace lang_server
