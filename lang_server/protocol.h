// Protocol: conversions between the analysis's plain data and the JSON
// types of the language server protocol.  Nothing here runs an analysis.
#pragma once

#include <algorithm>
#include <nlohmann/json.hpp>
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

// "file:///a%20b/c.q" <-> "/a b/c.q".  Only file URIs are taken.
bool path_of_uri(const std::string &uri, std::string &path);
std::string uri_of_path(const std::string &path);

// The byte position a request's textDocument and position name in the
// analysis's file; throws bad_params when the position lies outside it.
struct request_place {
  int file;
  int line;
  int column;
};
request_place place_of(const analysis &a, int file, const json &position, position_encoding encoding);

// The bytes a span covers.
std::string_view span_text(const analysis &a, const text_span &span);
// Section numbers as the index lists them: "3, 4, 7".
std::string number_list(const std::vector<int> &numbers);

json range_of(const analysis &a, const text_span &span, position_encoding encoding);
json range_between(const analysis &a, int file, int line, int column, int end_line, int end_column, position_encoding encoding);
json location_of(const analysis &a, const text_span &span, position_encoding encoding);

// Requests, one file each; every one answers for the file of the analysis
// at the given place.
json document_symbols(const analysis &a, int file, position_encoding encoding);
json definition(const analysis &a, const request_place &at, position_encoding encoding);
json references(const analysis &a, const request_place &at, bool include_declaration, position_encoding encoding);
json hover(const analysis &a, const request_place &at, position_encoding encoding);
json completion(const analysis &a, const request_place &at, position_encoding encoding);
json published_diagnostics(const analysis &a, int file, position_encoding encoding);
json prepare_rename(const analysis &a, const request_place &at, position_encoding encoding);
json folding_ranges(const analysis &a, int file);
json semantic_tokens_legend();
// The result of a semantic tokens request for the lines first_line to
// last_line, as JSON text: the array is written directly, being large.
std::string semantic_tokens(const analysis &a, int file, int first_line, int last_line, position_encoding encoding);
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
