// Protocol: conversions between the analysis's plain data and the JSON
// types of the language server protocol.  Nothing here runs an analysis.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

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
};

// A request whose parameters do not fit; answered with invalid_params.
struct bad_params {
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

// The occurrence of a section name at the place, or null.
const name_occurrence *name_at(const analysis &a, const request_place &at);

}  // namespace lang_server
