// Decoding requests' parameters: the JSON the client sends, checked and
// taken into the server's own types, once, where it arrives.
#include "protocol.h"

namespace lang_server {

namespace {

// Gives a shared null value when the object is no object or lacks the key, so calls can be nested
// without a test at each level. Otherwise the result refers into the caller's JSON, which must
// outlive it.
const json &member(const json &object, const char *key) {
  static const json missing;
  if (!object.is_object()) return missing;
  auto found = object.find(key);
  return found == object.end() ? missing : *found;
}

// A missing key and a value of another type raise the same error.
std::string string_member(const json &object, const char *key) {
  const json &value = member(object, key);
  if (!value.is_string()) throw bad_params{std::string("missing string ") + key};
  return value.get<std::string>();
}

std::string path_member(const json &params) {
  std::string uri = string_member(member(params, "textDocument"), "uri");
  std::string path;
  if (!path_of_uri(uri, path)) throw bad_params{"not a file URI: " + uri};
  return path;
}

client_position position_of(const json &position) {
  const json &line = member(position, "line"), &character = member(position, "character");
  // Both numbers must be integers, so 3.0 is refused. Their sign and size are not checked here.
  if (!line.is_number_integer() || !character.is_number_integer()) throw bad_params{"position must have integer line and character"};
  return {line.get<long long>(), character.get<long long>()};
}

// The version is optional: a missing, null or non-integer one reads as 0 instead of failing the
// request.
long long version_of(const json &params) {
  const json &version = member(member(params, "textDocument"), "version");
  return version.is_number_integer() ? version.get<long long>() : 0;
}

}  // namespace

document_params decode_document(const json &params) { return {path_member(params)}; }

position_params decode_position(const json &params) { return {path_member(params), position_of(member(params, "position"))}; }

// Throws bad_params when either end is malformed; decode_change catches that for a single change.
client_range decode_range(const json &range) { return {position_of(member(range, "start")), position_of(member(range, "end"))}; }

open_params decode_open(const json &params) {
  open_params open{path_member(params), version_of(params), {}};
  const json &text = member(member(params, "textDocument"), "text");
  // Unlike the version, the text is required, since there is no sensible default for an opened
  // document's content.
  if (!text.is_string()) throw bad_params{"missing text"};
  open.text = text.get<std::string>();
  return open;
}

change_params decode_change(const json &params) {
  change_params change{path_member(params), version_of(params), {}};
  const json &changes = member(params, "contentChanges");
  // Without a list of changes the result is an empty one, not an error.
  if (!changes.is_array()) return change;
  for (const json &c : changes) {
    const json &text = member(c, "text");
    if (!text.is_string()) continue;
    text_change one{std::nullopt, text.get<std::string>()};
    // The member lookup above found a text, so c is known to be an object here. With no range the
    // optional stays empty.
    if (c.contains("range")) {
      try {
        one.range = decode_range(c["range"]);
      } catch (const bad_params &) {
        continue;  // a change that fits no text is dropped
      }
    }
    change.changes.push_back(std::move(one));
  }
  return change;
}

// Every setting here is optional, so nothing throws bad_params: whatever is absent or of another
// type counts as not offered.
initialize_params decode_initialize(const json &params) {
  initialize_params init;
  const json &encodings = member(member(member(params, "capabilities"), "general"), "positionEncodings");
  if (encodings.is_array()) {
    for (const json &e : encodings) init.utf8_offered = init.utf8_offered || e == "utf-8";
  }
  const json &workspace = member(member(params, "capabilities"), "workspace");
  const json &refresh = member(member(workspace, "semanticTokens"), "refreshSupport");
  // The type is tested first because get<bool>() throws on a value that is not a boolean.
  init.token_refresh = refresh.is_boolean() && refresh.get<bool>();
  const json &hints = member(member(workspace, "inlayHint"), "refreshSupport");
  init.hint_refresh = hints.is_boolean() && hints.get<bool>();
  const json &options = member(params, "initializationOptions");
  // An absent key leaves change_file as constructed, while one that is present but not a string,
  // such as null, sets it to an empty string.
  if (options.is_object() && options.contains("changeFile")) {
    const json &change = options["changeFile"];
    init.change_file = change.is_string() ? change.get<std::string>() : "";
  }
  return init;
}

// Declarations are included unless the client sends an explicit false.
bool decode_include_declaration(const json &params) {
  const json &include = member(member(params, "context"), "includeDeclaration");
  return !include.is_boolean() || include.get<bool>();
}

std::string decode_new_name(const json &params) { return string_member(params, "newName"); }

// A missing query is taken as an empty one, whereas decode_new_name insists on its string.
std::string decode_query(const json &params) {
  const json &query = member(params, "query");
  return query.is_string() ? query.get<std::string>() : "";
}

}  // namespace lang_server
