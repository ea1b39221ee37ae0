// druxls under libFuzzer: a whole session of the server on one input.  The
// bytes before the first NUL are a document, opened after "initialize";
// the bytes after it are the rest of the message stream as the client would
// send it (framing, JSON and requests all the fuzzer's).  Without a NUL the
// stream is every request of the server at places spread over the document,
// a change, and the requests again.  The server's clangd is a stand-in
// (fake_clangd, beside the target) that answers everything at once, with
// places good and bad.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz_harness.h"
#include "server.h"

namespace {

using lang_server::json;

constexpr const char document_uri[] = "file:///druxls-fuzz/doc.q";

std::string framed(const json &message) {
  std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

json request(int id, const std::string &method, json params) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

json notification(const std::string &method, json params) {
  return json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// Requests at places over the document's first lines, and on it whole.
std::string every_request(int lines, int &id) {
  json document{{"uri", document_uri}};
  std::string stream;
  for (const char *method : {"textDocument/documentSymbol", "textDocument/foldingRange", "textDocument/semanticTokens/full"}) {
    stream += framed(request(id++, method, {{"textDocument", document}}));
  }
  stream += framed(request(id++, "textDocument/semanticTokens/range",
                           {{"textDocument", document}, {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", lines / 2}, {"character", 0}}}}}}));
  stream += framed(request(id++, "workspace/symbol", {{"query", "a"}}));
  int step = lines > 24 ? lines / 12 : 1;
  for (int line = 0; line < lines; line += step) {
    for (int character : {0, 2, 5, 11}) {
      json place{{"textDocument", document}, {"position", {{"line", line}, {"character", character}}}};
      for (const char *method : {"textDocument/definition", "textDocument/hover", "textDocument/completion", "textDocument/prepareRename",
                                 "textDocument/declaration", "textDocument/signatureHelp", "textDocument/documentHighlight"}) {
        stream += framed(request(id++, method, place));
      }
      json with_context = place;
      with_context["context"] = {{"includeDeclaration", character % 2 == 0}};
      stream += framed(request(id++, "textDocument/references", with_context));
      json range{{"start", place["position"]}, {"end", {{"line", line + step}, {"character", character}}}};
      stream += framed(request(id++, "textDocument/codeAction", {{"textDocument", document}, {"range", range}, {"context", {{"diagnostics", json::array()}}}}));
      stream += framed(request(id++, "textDocument/inlayHint", {{"textDocument", document}, {"range", range}}));
      json renamed = place;
      renamed["newName"] = character % 2 == 0 ? "renamed_word" : "A new name...";
      stream += framed(request(id++, "textDocument/rename", renamed));
    }
  }
  return stream;
}

}  // namespace

static std::string fake_clangd;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setenv("DRUXCAPACITY", fuzz_capacities(), 1);
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? size_t(n) : 0);
  fake_clangd = path.substr(0, path.rfind('/') + 1) + "fake_clangd";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string input(reinterpret_cast<const char *>(data), size);
  size_t nul = input.find('\0');
  std::string text = input.substr(0, nul);
  int id = 1;
  std::string stream = framed(request(id++, "initialize", {{"capabilities", json::object()}, {"initializationOptions", {{"clangd", fake_clangd}}}}));
  stream += framed(notification("textDocument/didOpen", {{"textDocument", {{"uri", document_uri}, {"languageId", "drux"}, {"version", 1}, {"text", text}}}}));
  if (nul != std::string::npos) {
    stream += input.substr(nul + 1);
  } else {
    int lines = 1;
    for (char c : text) lines += c == '\n';
    stream += every_request(lines, id);
    json change{{"range", {{"start", {{"line", lines / 2}, {"character", 0}}}, {"end", {{"line", lines / 2}, {"character", 0}}}}},
                {"text", "@<x@>|y|"}};
    stream += framed(notification("textDocument/didChange", {{"textDocument", {{"uri", document_uri}, {"version", 2}}}, {"contentChanges", {change}}}));
    stream += every_request(lines, id);
    stream += framed(request(id++, "shutdown", nullptr));
    stream += framed(notification("exit", nullptr));
  }
  int in = memfd_create("druxls-fuzz-input", 0);
  int out = open("/dev/null", O_WRONLY);
  if (in < 0 || out < 0) __builtin_trap();
  for (size_t written = 0; written < stream.size();) {
    ssize_t n = write(in, stream.data() + written, stream.size() - written);
    if (n <= 0) __builtin_trap();
    written += size_t(n);
  }
  lseek(in, 0, SEEK_SET);
  {
    lang_server::transport channel(in, out);
    lang_server::server server(channel);
    server.serve();
  }
  close(in);
  close(out);
  return 0;
}
