// Message dispatch, documents, analyses and publishing.
#include "server.h"

#include <sys/stat.h>

namespace lang_server {

namespace {

bool file_exists(const std::string &path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

const json &member(const json &object, const char *key) {
  static const json missing;
  if (!object.is_object()) return missing;
  auto found = object.find(key);
  return found == object.end() ? missing : *found;
}

std::string string_member(const json &object, const char *key) {
  const json &value = member(object, key);
  if (!value.is_string()) throw bad_params{std::string("missing string ") + key};
  return value.get<std::string>();
}

}  // namespace

int server::serve() {
  std::string body;
  while (!exit_status_) {
    switch (channel_.read_message(body)) {
      case transport::end_of_input:
        return shut_down_ ? 0 : 1;
      case transport::bad_header:
        respond_error(nullptr, parse_error, "bad message header: a Content-Length is needed");
        break;
      case transport::message_read:
        handle(body);
        break;
    }
  }
  return *exit_status_;
}

void server::send(const json &message) {
  // Texts from the documents may hold bytes that are not UTF-8: replaced.
  channel_.write_message(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

void server::respond(const json &id, json result) { send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}); }

void server::respond_error(const json &id, int code, const std::string &message) {
  send(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void server::notify(const std::string &method, json params) {
  send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

void server::handle(const std::string &body) {
  json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    respond_error(nullptr, parse_error, "the message is not JSON");
    return;
  }
  const json &id = member(message, "id");
  bool has_id = message.is_object() && message.contains("id") && (id.is_number_integer() || id.is_string());
  const json &method = member(message, "method");
  if (!message.is_object() || !method.is_string() || (message.contains("id") && !has_id)) {
    // A response from the client to a request of ours is not answered.
    if (message.is_object() && (message.contains("result") || message.contains("error"))) return;
    respond_error(has_id ? id : json(nullptr), invalid_request, "not a JSON-RPC request");
    return;
  }
  try {
    dispatch(method.get<std::string>(), member(message, "params"), has_id ? &id : nullptr);
  } catch (const bad_params &bad) {
    if (has_id) respond_error(id, invalid_params, bad.message);
  } catch (const request_refused &refused) {
    if (has_id) respond_error(id, request_failed, refused.message);
  } catch (const json::exception &e) {
    if (has_id) respond_error(id, invalid_params, e.what());
  } catch (const std::exception &e) {
    if (has_id) respond_error(id, internal_error, e.what());
  }
}

void server::dispatch(const std::string &method, const json &params, const json *id) {
  if (method == "exit") {
    exit_status_ = shut_down_ ? 0 : 1;
    return;
  }
  if (!initialized_ && method != "initialize") {
    if (id != nullptr) respond_error(*id, server_not_initialized, "initialize first");
    return;
  }
  if (method == "initialize") {
    if (id == nullptr) return;
    if (initialized_) {
      respond_error(*id, invalid_request, "already initialized");
      return;
    }
    respond(*id, initialize(params));
    initialized_ = true;
    return;
  }
  if (shut_down_) {
    if (id != nullptr) respond_error(*id, invalid_request, "the server has shut down");
    return;
  }
  if (id == nullptr) {
    if (method == "textDocument/didOpen") did_open(params);
    if (method == "textDocument/didChange") did_change(params);
    if (method == "textDocument/didClose") did_close(params);
    return;  // other notifications ("initialized", "$/cancelRequest", ...) need nothing
  }
  if (method == "shutdown") {
    shut_down_ = true;
    respond(*id, nullptr);
    return;
  }
  using feature = json (*)(const analysis &, const request_place &, position_encoding);
  static const std::map<std::string, feature> at_a_place = {
      {"textDocument/definition", definition},
      {"textDocument/hover", hover},
      {"textDocument/completion", completion},
      {"textDocument/prepareRename", prepare_rename},
  };
  if (method == "workspace/symbol") {
    const json &query = member(params, "query");
    respond(*id, workspace_symbols(all_analyses(), query.is_string() ? query.get<std::string>() : "", encoding_));
    return;
  }
  static const std::set<std::string> whole_document = {"textDocument/documentSymbol", "textDocument/foldingRange",
                                                       "textDocument/semanticTokens/full", "textDocument/semanticTokens/range"};
  static const std::set<std::string> other_places = {"textDocument/references", "textDocument/rename"};
  auto found = at_a_place.find(method);
  if (whole_document.count(method) == 0 && other_places.count(method) == 0 && found == at_a_place.end()) {
    respond_error(*id, method_not_found, "unknown method " + method);
    return;
  }
  std::string path = document_path(params);
  int file = 0;
  const analysis *a = covering(path, file);
  if (a == nullptr) throw bad_params{"the document is not open"};
  if (method == "textDocument/documentSymbol") {
    respond(*id, document_symbols(*a, file, encoding_));
  } else if (method == "textDocument/foldingRange") {
    respond(*id, folding_ranges(*a, file));
  } else if (method == "textDocument/semanticTokens/full") {
    respond_text(*id, semantic_tokens(*a, file, 0, a->files[size_t(file)]->lines.line_count(), encoding_));
  } else if (method == "textDocument/semanticTokens/range") {
    const json &range = member(params, "range");
    request_place start = place_of(*a, file, member(range, "start"), encoding_);
    request_place end = place_of(*a, file, member(range, "end"), encoding_);
    respond_text(*id, semantic_tokens(*a, file, start.line, end.line, encoding_));
  } else {
    request_place at = place_of(*a, file, member(params, "position"), encoding_);
    if (method == "textDocument/references") {
      const json &include = member(member(params, "context"), "includeDeclaration");
      respond(*id, references(*a, at, !include.is_boolean() || include.get<bool>(), encoding_));
    } else if (method == "textDocument/rename") {
      respond(*id, rename(all_analyses(), *a, at, string_member(params, "newName"), encoding_));
    } else {
      respond(*id, found->second(*a, at, encoding_));
    }
  }
}

std::vector<const analysis *> server::all_analyses() const {
  std::vector<const analysis *> all;
  for (const auto &[root, a] : analyses_) all.push_back(a.get());
  return all;
}

void server::respond_text(const json &id, const std::string &result) {
  channel_.write_message("{\"jsonrpc\":\"2.0\",\"id\":" + id.dump(-1, ' ', false, json::error_handler_t::replace) +
                         ",\"result\":" + result + "}");
}

json server::initialize(const json &params) {
  const json &encodings = member(member(member(params, "capabilities"), "general"), "positionEncodings");
  if (encodings.is_array()) {
    for (const json &e : encodings) {
      if (e == "utf-8") encoding_ = position_encoding::utf8;
    }
  }
  const json &options = member(params, "initializationOptions");
  if (options.is_object() && options.contains("changeFile")) {
    const json &change = options["changeFile"];
    change_file_given_ = true;
    change_file_ = change.is_string() ? change.get<std::string>() : "";
  }
  return json{{"capabilities",
               {{"positionEncoding", encoding_ == position_encoding::utf8 ? "utf-8" : "utf-16"},
                {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
                {"definitionProvider", true},
                {"referencesProvider", true},
                {"hoverProvider", true},
                {"documentSymbolProvider", true},
                {"workspaceSymbolProvider", true},
                {"renameProvider", {{"prepareProvider", true}}},
                {"foldingRangeProvider", true},
                {"semanticTokensProvider", {{"legend", semantic_tokens_legend()}, {"full", true}, {"range", true}}},
                {"completionProvider", {{"triggerCharacters", {"<", "("}}}}}},
              {"serverInfo", {{"name", "druxls"}, {"version", "3.61"}}}};
}

std::string server::document_path(const json &params) const {
  std::string uri = string_member(member(params, "textDocument"), "uri");
  std::string path;
  if (!path_of_uri(uri, path)) throw bad_params{"not a file URI: " + uri};
  return path;
}

analysis_input server::input_for(const std::string &path) const {
  analysis_input input;
  input.source_path = path;
  size_t slash = path.rfind('/');
  std::string directory = path.substr(0, slash);
  if (change_file_given_) {
    if (!change_file_.empty()) input.change_path = normal_path(change_file_[0] == '/' ? change_file_ : directory + "/" + change_file_);
  } else {
    std::string base = path.substr(slash + 1);
    size_t dot = base.rfind('.');
    std::string candidate = directory + "/" + (dot == std::string::npos ? base : base.substr(0, dot)) + ".ch";
    if (candidate != path && (texts_.count(candidate) != 0 || file_exists(candidate))) input.change_path = candidate;
  }
  return input;
}

const analysis *server::covering(const std::string &path, int &file) const {
  auto own = analyses_.find(path);
  if (own != analyses_.end()) {
    file = 0;
    return own->second.get();
  }
  for (const auto &[root, a] : analyses_) {
    file = a->file_of(path);
    if (file >= 0) return a.get();
  }
  return nullptr;
}

void server::did_open(const json &params) {
  std::string path = document_path(params);
  const json &text = member(member(params, "textDocument"), "text");
  if (!text.is_string()) throw bad_params{"missing text"};
  texts_[path] = text.get<std::string>();
  changed(path);
}

void server::did_change(const json &params) {
  std::string path = document_path(params);
  auto doc = texts_.find(path);
  if (doc == texts_.end()) return;
  const json &changes = member(params, "contentChanges");
  if (!changes.is_array()) return;
  std::string &text = doc->second;
  for (const json &change : changes) {
    const json &new_text = member(change, "text");
    if (!new_text.is_string()) continue;
    if (!change.contains("range")) {
      text = new_text.get<std::string>();
      continue;
    }
    // An incremental change: the range in the client's columns.
    const json &range = change["range"];
    line_index lines(text);
    size_t offsets[2];
    bool valid = true;
    int k = 0;
    for (const char *end : {"start", "end"}) {
      const json &position = member(range, end);
      const json &line = member(position, "line"), &character = member(position, "character");
      int column = 0;
      if (!line.is_number_integer() || !character.is_number_integer() || line.get<long long>() < 0 ||
          line.get<long long>() >= lines.line_count() ||
          !byte_column(lines.line(text, int(line.get<long long>())), character.get<long long>(), encoding_, column)) {
        valid = false;
        break;
      }
      offsets[k++] = lines.line_start(int(line.get<long long>())) + size_t(column);
    }
    if (!valid || offsets[0] > offsets[1]) continue;  // a change that fits no text is dropped
    text.replace(offsets[0], offsets[1] - offsets[0], new_text.get<std::string>());
  }
  changed(path);
}

void server::did_close(const json &params) {
  std::string path = document_path(params);
  texts_.erase(path);
  analyses_.erase(path);
  changed(path);
}

void server::changed(const std::string &path) {
  std::vector<std::string> again;
  for (const auto &[root, a] : analyses_) {
    if (root == path || a->file_of(path) >= 0) again.push_back(root);
  }
  if (texts_.count(path) != 0 && analyses_.count(path) == 0) {
    bool covered = false;
    for (const auto &[root, a] : analyses_) covered = covered || a->file_of(path) >= 0;
    if (!covered) again.push_back(path);
  }
  for (const std::string &root : again) {
    if (texts_.count(root) == 0) {
      analyses_.erase(root);
      continue;
    }
    analyses_[root] = analysis::run(input_for(root), texts_);
  }
  // An open document that another analysis reads is analysed only as its
  // part; one that no analysis reads any more is analysed on its own.
  for (auto it = analyses_.begin(); it != analyses_.end();) {
    bool included = false;
    for (const auto &[root, a] : analyses_) {
      if (root != it->first && a->file_of(it->first) >= 0 && it->second->file_of(root) < 0) included = true;
    }
    it = included ? analyses_.erase(it) : std::next(it);
  }
  for (const auto &[doc_path, text] : texts_) {
    int file;
    if (covering(doc_path, file) == nullptr) analyses_[doc_path] = analysis::run(input_for(doc_path), texts_);
  }
  publish();
}

void server::publish() {
  std::map<std::string, json> by_uri;
  for (const auto &[root, a] : analyses_) {
    for (size_t f = 0; f < a->files.size(); f++) {
      json list = published_diagnostics(*a, int(f), encoding_);
      std::string uri = uri_of_path(a->files[f]->path);
      json &all = by_uri[uri];
      if (all.is_null()) all = json::array();
      for (json &d : list) all.push_back(std::move(d));
    }
  }
  for (const std::string &uri : published_) {
    if (by_uri.count(uri) == 0) by_uri[uri] = json::array();
  }
  published_.clear();
  for (auto &[uri, list] : by_uri) {
    if (!list.empty()) published_.insert(uri);
    notify("textDocument/publishDiagnostics", json{{"uri", uri}, {"diagnostics", std::move(list)}});
  }
}

}  // namespace lang_server
