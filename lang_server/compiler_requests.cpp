// The server's side of the bridge to clangd: its news taken in, and the
// requests it answers at places in C code.
#include "server.h"

namespace lang_server {

void server::hear_clangd() {
  if (clangd_.take_news()) publish();
  // Inlay hints withheld while clangd compiled: the client asks again.
  if (clangd_.take_hints_ready() && hint_refresh_) {
    send(json{{"jsonrpc", "2.0"}, {"id", "druxls-refresh-" + std::to_string(++refreshes_)}, {"method", "workspace/inlayHint/refresh"}});
  }
  if (std::optional<std::string> log = clangd_.take_log()) notify("window/logMessage", json{{"type", 3}, {"message", *log}});
}

bool server::answer_from_compiler(const std::string &method, const json &params, const json &id, const analysis &a,
                                  const request_place &at) {
  static const std::set<std::string> asked = {
      "textDocument/hover",         "textDocument/completion", "textDocument/definition",        "textDocument/declaration",
      "textDocument/signatureHelp", "textDocument/references", "textDocument/documentHighlight",
  };
  if (asked.count(method) == 0) return false;
  // The request's own fields but its document and place.
  json extra = params.is_object() ? params : json::object();
  extra.erase("textDocument");
  extra.erase("position");
  // What clangd has sent so far first: whether it has compiled the program.
  hear_clangd();
  std::optional<json> result = clangd_.at_place(a, method, at, extra, encoding_);
  hear_clangd();
  if (!result || result->is_null()) return false;
  if (method == "textDocument/references") {
    // The index's places first, then the compiler's that it lacks.
    json merged = references(a, at, decode_include_declaration(params), encoding_);
    if (!merged.is_array()) merged = json::array();
    for (json &place : *result) {
      if (std::find(merged.begin(), merged.end(), place) == merged.end()) merged.push_back(std::move(place));
    }
    respond(id, std::move(merged));
    return true;
  }
  bool empty = (result->is_array() && result->empty()) ||
               (result->is_object() && result->contains("items") && (*result)["items"].empty()) ||
               (result->is_object() && result->contains("signatures") && (*result)["signatures"].empty());
  if (empty) return false;
  if (method == "textDocument/hover") {
    // The index's sections first, then the compiler's type.
    json index = hover(a, at, encoding_);
    const json &ours = index.is_object() && index.contains("contents") ? index["contents"] : json();
    json &theirs = (*result)["contents"];
    if (ours.is_object() && ours.contains("value") && theirs.is_object() && theirs.contains("value") && theirs["value"].is_string()) {
      theirs["value"] = ours["value"].get<std::string>() + "\n\n---\n\n" + theirs["value"].get<std::string>();
      theirs["kind"] = "markdown";
    }
  }
  respond(id, std::move(*result));
  return true;
}

}  // namespace lang_server
