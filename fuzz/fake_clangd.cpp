// A stand-in for clangd that speaks just enough of the protocol for druxls's
// bridge: it answers every request at once, and publishes diagnostics for
// every text it is sent.  Its places are drawn from the text it was sent and
// from the places asked about, and some are deliberately wrong (beyond the
// last line or column, ends before starts, fields of the wrong type, other
// files), so that a fuzzer or a test drives the mapping of places back onto
// the literate source through everything a real clangd, or a broken one,
// might send.
//
// Usage: fake_clangd [ignored clangd options]
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

std::string input;  // read but not yet taken

bool fill() {
  char block[1 << 16];
  for (;;) {
    ssize_t n = ::read(0, block, sizeof block);
    if (n > 0) {
      input.append(block, size_t(n));
      return true;
    }
    if (n == 0) return false;
  }
}

// The next message's body; false at the end of input.
bool next_body(std::string &body) {
  for (;;) {
    size_t header_end = input.find("\r\n\r\n");
    if (header_end != std::string::npos) {
      size_t at = input.find("Content-Length:");
      size_t length = at < header_end ? std::strtoull(input.c_str() + at + 15, nullptr, 10) : 0;
      if (input.size() >= header_end + 4 + length) {
        body = input.substr(header_end + 4, length);
        input.erase(0, header_end + 4 + length);
        return true;
      }
    }
    if (!fill()) return false;
  }
}

void send(const json &message) {
  std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
  std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  size_t done = 0;
  while (done < framed.size()) {
    ssize_t n = ::write(1, framed.data() + done, framed.size() - done);
    if (n <= 0) std::exit(0);
    done += size_t(n);
  }
}

// A small generator, seeded from what it answers, so that a run is repeatable.
struct draw {
  uint64_t state;
  explicit draw(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  long long below(long long n) { return n <= 0 ? 0 : (long long)(next() % uint64_t(n)); }
};

uint64_t hash_of(const std::string &text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

struct document {
  std::string text;
  json version;
};
std::map<std::string, document> documents;

// A position in the text, mostly good: at a line start, inside a line, at
// its end, past it, past the last line, or not numbers at all.
json position_in(const std::string &text, draw &d) {
  long long lines = 1;
  for (char c : text) lines += c == '\n';
  long long line = d.below(lines);
  long long length = 0;
  {
    long long l = 0;
    size_t i = 0;
    while (l < line && i < text.size()) l += text[i++] == '\n';
    while (i + size_t(length) < text.size() && text[i + size_t(length)] != '\n') length++;
  }
  switch (d.below(12)) {
    case 0: return json{{"line", lines + d.below(3)}, {"character", 0}};
    case 1: return json{{"line", line}, {"character", length + 1 + d.below(5)}};
    case 2: return json{{"line", -1}, {"character", -3}};
    case 3: return json{{"line", "two"}, {"character", nullptr}};
    default: return json{{"line", line}, {"character", d.below(length + 1)}};
  }
}

json range_in(const std::string &text, draw &d) {
  json start = position_in(text, d);
  json end = start;
  if (start["character"].is_number_integer()) {
    long long c = start["character"].get<long long>();
    switch (d.below(6)) {
      case 0: end["character"] = c > 0 ? c - 1 : 0; break;  // an end before the start
      case 1: end = position_in(text, d); break;
      default: end["character"] = c + d.below(8); break;
    }
  }
  if (d.below(20) == 0) return json("not a range");
  return json{{"start", start}, {"end", end}};
}

json edit_in(const std::string &uri, const std::string &text, draw &d) {
  json edit{{"range", range_in(text, d)}, {"newText", d.below(8) == 0 ? json(7) : json(d.below(2) ? ";" : "fixed_name")}};
  json changes{{d.below(10) == 0 ? "file:///elsewhere.c" : uri, json::array({edit})}};
  if (d.below(4) == 0) changes[uri].push_back(json{{"range", range_in(text, d)}, {"newText", ""}});
  json action{{"title", "fix"}, {"kind", "quickfix"}, {"isPreferred", d.below(2) == 0}};
  if (d.below(6) == 0) {
    action["edit"] = {{"documentChanges", json::array({json{{"textDocument", {{"uri", uri}, {"version", 1}}}, {"edits", changes[uri]}}})}};
  } else {
    action["edit"] = {{"changes", changes}};
  }
  return action;
}

void publish(const std::string &uri, const document &doc) {
  draw d(hash_of(doc.text));
  json list = json::array();
  long long count = d.below(12);
  for (long long i = 0; i < count; i++) {
    json diagnostic{{"range", range_in(doc.text, d)}, {"message", d.below(9) == 0 ? json(nullptr) : json("message " + std::to_string(i % 3))},
                    {"severity", d.below(7) == 0 ? json("high") : json(1 + d.below(4))}};
    if (d.below(3) == 0) diagnostic["code"] = "code";
    if (d.below(2) == 0) diagnostic["codeActions"] = json::array({edit_in(uri, doc.text, d), edit_in(uri, doc.text, d)});
    if (d.below(10) == 0) diagnostic["codeActions"] = "none";
    list.push_back(std::move(diagnostic));
  }
  json params{{"uri", uri}, {"version", doc.version}, {"diagnostics", list}};
  if (d.below(10) == 0) params["version"] = "old";
  send(json{{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", params}});
  // Now and then, diagnostics of a file nobody opened.
  if (d.below(5) == 0) {
    send(json{{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"},
              {"params", {{"uri", "file:///nowhere.c"}, {"diagnostics", list}}}});
  }
}

json location_in(const std::string &uri, const std::string &text, draw &d) {
  std::string where = d.below(5) == 0 ? "file:///usr/include/stdio.h" : uri;
  if (d.below(4) == 0) {
    return json{{"targetUri", where}, {"targetRange", range_in(text, d)}, {"targetSelectionRange", range_in(text, d)}};
  }
  return json{{"uri", where}, {"range", range_in(text, d)}};
}

json answer(const std::string &method, const json &params) {
  std::string uri;
  if (params.is_object() && params.contains("textDocument") && params["textDocument"].is_object()) {
    const json &u = params["textDocument"]["uri"];
    if (u.is_string()) uri = u.get<std::string>();
  }
  const std::string &text = documents[uri].text;
  draw d(hash_of(text) ^ hash_of(params.dump()));
  if (d.below(15) == 0) return json("an answer of the wrong type");
  if (method == "textDocument/hover") {
    json hover{{"contents", {{"kind", "markdown"}, {"value", "Type: `int`"}}}};
    if (d.below(2)) hover["range"] = range_in(text, d);
    return hover;
  }
  if (method == "textDocument/completion") {
    json items = json::array();
    for (long long i = d.below(4); i > 0; i--) {
      json item{{"label", "item" + std::to_string(i)}};
      if (d.below(2)) item["textEdit"] = json{{"range", range_in(text, d)}, {"newText", d.below(5) ? json("item") : json(3)}};
      if (d.below(3) == 0) item["additionalTextEdits"] = json::array({json{{"range", range_in(text, d)}, {"newText", "x"}}});
      items.push_back(std::move(item));
    }
    return d.below(2) ? json{{"isIncomplete", false}, {"items", items}} : items;
  }
  if (method == "textDocument/signatureHelp") {
    return json{{"signatures", json::array({json{{"label", "f(int n) -> int"}}})}, {"activeSignature", 0}};
  }
  if (method == "textDocument/inlayHint" || method == "clangd/inlayHints") {
    json hints = json::array();
    for (long long i = d.below(6); i > 0; i--) {
      hints.push_back(json{{"position", position_in(text, d)}, {"label", d.below(2) ? json("n: ") : json(nullptr)},
                           {"kind", d.below(3) == 0 ? json("parameter") : json(d.below(3))}});
    }
    return hints;
  }
  if (method == "textDocument/definition" || method == "textDocument/declaration" || method == "textDocument/references" ||
      method == "textDocument/documentHighlight") {
    json list = json::array();
    for (long long i = d.below(4); i > 0; i--) list.push_back(location_in(uri, text, d));
    if (d.below(6) == 0) return list.empty() ? json(nullptr) : list[0];
    return list;
  }
  return nullptr;
}

}  // namespace

int main() {
  std::string body;
  bool asked_progress = false;
  while (next_body(body)) {
    json message = json::parse(body, nullptr, false);
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) continue;
    std::string method = message["method"].get<std::string>();
    const json params = message.contains("params") ? message["params"] : json();
    if (method == "exit") return 0;
    if (method == "textDocument/didOpen" || method == "textDocument/didChange") {
      if (!params.is_object() || !params.contains("textDocument")) continue;
      const json &doc = params["textDocument"];
      if (!doc.is_object() || !doc.contains("uri") || !doc["uri"].is_string()) continue;
      document &known = documents[doc["uri"].get<std::string>()];
      known.version = doc.contains("version") ? doc["version"] : json(nullptr);
      if (doc.contains("text") && doc["text"].is_string()) known.text = doc["text"].get<std::string>();
      if (params.contains("contentChanges") && params["contentChanges"].is_array()) {
        for (const json &change : params["contentChanges"]) {
          // Whole texts only: a ranged change is taken as the text itself,
          // which is wrong but harmless here.
          if (change.is_object() && change.contains("text") && change["text"].is_string()) known.text = change["text"].get<std::string>();
        }
      }
      if (!asked_progress) {
        // A request of the server's own, as clangd makes.
        send(json{{"jsonrpc", "2.0"}, {"id", 0}, {"method", "window/workDoneProgress/create"}, {"params", {{"token", "fake"}}}});
        asked_progress = true;
      }
      publish(doc["uri"].get<std::string>(), known);
      continue;
    }
    if (method == "textDocument/didClose") {
      if (params.is_object() && params.contains("textDocument") && params["textDocument"].contains("uri")) {
        const json &uri = params["textDocument"]["uri"];
        if (uri.is_string()) documents.erase(uri.get<std::string>());
      }
      continue;
    }
    if (!message.contains("id")) continue;
    json reply{{"jsonrpc", "2.0"}, {"id", message["id"]}};
    if (method == "initialize") {
      reply["result"] = {{"capabilities", json::object()}, {"serverInfo", {{"name", "fake clangd"}}}};
    } else if (method == "shutdown") {
      reply["result"] = nullptr;
    } else if (method == "textDocument/inlayHint" && hash_of(body) % 2 == 0) {
      reply["error"] = {{"code", -32601}, {"message", "no such method"}};
    } else {
      reply["result"] = answer(method, params);
    }
    send(reply);
  }
  return 0;
}
