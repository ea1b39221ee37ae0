// Message dispatch, documents, the scheduling of analyses, and publishing.
#include "server.h"

#include <malloc.h>
#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>

namespace lang_server {

namespace {

// A failed stat ends the test before status is read. A directory of that name does not count as a
// file; a symbolic link counts when it leads to a regular file.
bool file_exists(const std::string &path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A missing key, or a value that is no object, gives the shared null, so lookups can be passed
// straight to a decoder without a test. The result refers into `object`, which must outlive it.
const json &member(const json &object, const char *key) {
  static const json missing;
  if (!object.is_object()) return missing;
  auto found = object.find(key);
  return found == object.end() ? missing : *found;
}

// Requests answered from the analysis of one document.
using at_a_place = json (*)(const analysis &, const request_place &, position_encoding);
// The last resort of answer for a request at a place: clangd is asked first, and the function here
// is called when it has nothing.
const std::map<std::string, at_a_place> place_requests = {
    {"textDocument/definition", definition},
    {"textDocument/hover", hover},
    {"textDocument/completion", completion},
    {"textDocument/prepareRename", prepare_rename},
};
// Requests that clangd answers at a place in C code.
const std::set<std::string> compiler_requests = {
    "textDocument/hover",         "textDocument/completion",    "textDocument/definition",        "textDocument/declaration",
    "textDocument/signatureHelp", "textDocument/references",    "textDocument/documentHighlight",
};
// A method found in none of the three tables is refused as unknown before its parameters are
// looked at. "textDocument/references" stands in two of them: clangd may answer it, and the index
// can do so without clangd.
const std::set<std::string> document_requests = {
    "textDocument/documentSymbol",      "textDocument/foldingRange", "textDocument/semanticTokens/full",
    "textDocument/semanticTokens/range", "textDocument/references",   "textDocument/rename",
    "textDocument/inlayHint",           "textDocument/codeAction",
};

// The stretch where two texts differ: their longest common start and end
// left out.
text_drift drift_between(std::string_view analysed, std::string_view current) {
  text_drift d;
  size_t shorter = std::min(analysed.size(), current.size());
  constexpr size_t block = 4096;  // compared a block at a time first
  size_t start = 0;
  while (start + block <= shorter && std::memcmp(analysed.data() + start, current.data() + start, block) == 0) start += block;
  while (start < shorter && analysed[start] == current[start]) start++;
  // The common end may reach back only as far as the common start, or the two would overlap and
  // the lengths below would wrap round. From "aa" to "aaa" the start takes 2 bytes, which leaves 0
  // for the end: nothing removed, 1 byte inserted at offset 2.
  size_t end = 0;
  while (end + block <= shorter - start &&
         std::memcmp(analysed.data() + analysed.size() - end - block, current.data() + current.size() - end - block, block) == 0) {
    end += block;
  }
  while (end < shorter - start && analysed[analysed.size() - 1 - end] == current[current.size() - 1 - end]) end++;
  // Set for equal texts too; carry settles it afterwards from the two lengths.
  d.changed = true;
  d.offset = start;
  d.removed = analysed.size() - start - end;
  d.inserted = current.size() - start - end;
  return d;
}

}  // namespace

// With both wake descriptors watched, a finished job or news from clangd can end the wait in
// read_message, and serve goes round its loop to take it.
server::server(transport &channel) : channel_(channel) {
  channel_.watch(worker_.wake_fd());
  channel_.watch_also(clangd_.wake_fd());
}

// Each round takes at most one finished job, then what clangd sent, then one message. "exit" just
// sets exit_status_, and the loop sees it at its next test.
int server::serve() {
  std::string body;
  while (!exit_status_) {
    // Taken before the next message is read, so that a request is answered from the newest
    // analysis.
    if (std::optional<finished_job> done = worker_.take_finished()) finished(std::move(*done));
    hear_clangd();
    switch (channel_.read_message(body)) {
      case transport::end_of_input:
        // Requests that wait for a first analysis are answered before the end.
        while (!waiting_.empty() && worker_.busy()) {
          // There is no more input to wait for, so this blocks on the worker alone. A wake without
          // a finished job sends the loop round again.
          pollfd wake{worker_.wake_fd(), POLLIN, 0};
          ::poll(&wake, 1, -1);
          // This answers the requests that can now be answered and may start the next wanted job,
          // which keeps the loop going while requests still wait for it.
          if (std::optional<finished_job> done = worker_.take_finished()) finished(std::move(*done));
        }
        return shut_down_ ? 0 : 1;
      case transport::woken:
        break;
      case transport::bad_header:
        // No id could be read, so the error carries a null one, as JSON-RPC asks.
        respond_error(nullptr, parse_error, "bad message header: a Content-Length is needed");
        break;
      case transport::message_read:
        handle(body);
        // A whole document's text is not kept as spare room.
        if (body.capacity() > transport::large_message) std::string().swap(body);
        break;
    }
  }
  return *exit_status_;
}

void server::send(const json &message) {
  // Texts from the documents may hold bytes that are not UTF-8: replaced.
  channel_.write_message(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

// A braced list becomes a JSON object when each of its elements is a pair that starts with a
// string; otherwise it becomes an array. Keep that shape when adding fields here or in the
// messages below.
void server::respond(const json &id, json result) { send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}); }

void server::respond_error(const json &id, int code, const std::string &message) {
  send(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void server::notify(const std::string &method, json params) {
  send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

// The result goes into the message as it stands, neither parsed nor passed through send's
// replacement of bad UTF-8, so it must already be valid JSON. With id 7 and the result [] the
// client gets {"jsonrpc":"2.0","id":7,"result":[]}.
void server::respond_text(const json &id, const std::string &result) {
  channel_.write_message("{\"jsonrpc\":\"2.0\",\"id\":" + id.dump(-1, ' ', false, json::error_handler_t::replace) +
                         ",\"result\":" + result + "}");
}

void server::handle(const std::string &body) {
  // The false turns exceptions off: text that does not parse comes back as a discarded value.
  json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    respond_error(nullptr, parse_error, "the message is not JSON");
    return;
  }
  // This and `method` refer into `message` or to the shared null, so `message` has to live until
  // dispatch returns. A request that must wait is copied by answer.
  const json &id = member(message, "id");
  // An id has to be an integer or a string. One that is present but of another kind, such as 1.5
  // or null, makes the message invalid, and the error then goes out with a null id.
  bool has_id = message.is_object() && message.contains("id") && (id.is_number_integer() || id.is_string());
  const json &method = member(message, "method");
  if (!message.is_object() || !method.is_string() || (message.contains("id") && !has_id)) {
    // A response from the client to a request of ours is not answered.
    if (message.is_object() && (message.contains("result") || message.contains("error"))) return;
    respond_error(has_id ? id : json(nullptr), invalid_request, "not a JSON-RPC request");
    return;
  }
  // A null pointer for the id marks a notification, which gets no response, not even an error.
  dispatch(method.get<std::string>(), member(message, "params"), has_id ? &id : nullptr);
}

// The order of the tests is the server's life cycle: "exit" works in any state, then comes the
// wait for "initialize", then the state after "shutdown". In the last two a request is refused
// with an error and a notification is dropped.
void server::dispatch(const std::string &method, const json &params, const json *id) {
  if (method == "exit") {
    exit_status_ = shut_down_ ? 0 : 1;
    return;
  }
  if (!initialized_ && method != "initialize") {
    if (id != nullptr) respond_error(*id, server_not_initialized, "initialize first");
    return;
  }
  // A second "initialize" is let through so that answer can refuse it as already initialized.
  if (shut_down_ && method != "initialize") {
    if (id != nullptr) respond_error(*id, invalid_request, "the server has shut down");
    return;
  }
  if (id == nullptr) {
    try {
      if (method == "textDocument/didOpen") did_open(params);
      if (method == "textDocument/didChange") did_change(params);
      if (method == "textDocument/didClose") did_close(params);
    } catch (const bad_params &) {
      // A notification that makes no sense is ignored.
    }
    return;  // other notifications ("initialized", "$/cancelRequest", ...) need nothing
  }
  answer(method, params, *id);
}

// Each path either sends one response, leaves it to answer_from_compiler, or puts the request in
// waiting_, from where answer_waiting calls this again. Helpers refuse a request by throwing, and
// the handlers at the end turn that into an error response.
void server::answer(const std::string &method, const json &params, const json &id) {
  try {
    if (method == "initialize") {
      if (initialized_) {
        respond_error(id, invalid_request, "already initialized");
        return;
      }
      respond(id, initialize(params));
      // Set after the response: if the parameters are bad, initialize throws, the flag stays
      // false, and the client can try again.
      initialized_ = true;
      return;
    }
    if (method == "shutdown") {
      shut_down_ = true;
      respond(id, nullptr);
      return;
    }
    if (method == "druxls/status") {
      // What the analyses are doing: for tests and for the curious.
      respond(id, json{{"started", started_}, {"finished", completed_}, {"abandoned", abandoned_},
                       {"busy", worker_.busy()}, {"wanted", wanted_.size()}, {"waiting", waiting_.size()}});
      return;
    }
    if (method == "workspace/symbol") {
      respond(id, workspace_symbols(all_analyses(), decode_query(params), encoding_));
      return;
    }
    auto found = place_requests.find(method);
    if (document_requests.count(method) == 0 && found == place_requests.end() && compiler_requests.count(method) == 0) {
      respond_error(id, method_not_found, "unknown method " + method);
      return;
    }
    std::string path = decode_document(params).path;
    int file = 0;
    // The pointer belongs to analyses_ and already has its drift brought up to the current texts,
    // so it is good for this request and must not be kept beyond it.
    const analysis *a = covering(path, file);
    if (a == nullptr) {
      // An open document not analysed yet, or a file an analysis under way
      // may read: answered when that analysis is in.
      if (documents_.count(path) == 0 && !worker_.busy() && wanted_.empty()) throw bad_params{"the document is not open"};
      // The id and the parameters are copied, since the message they refer to goes away when
      // handle returns.
      waiting_.push_back({id, method, params});
      return;
    }
    if (method == "textDocument/documentSymbol") {
      respond(id, document_symbols(*a, file, encoding_));
    } else if (method == "textDocument/foldingRange") {
      respond(id, folding_ranges(*a, file));
    } else if (method == "textDocument/semanticTokens/full") {
      // Line bounds that take in the whole file, so that the full request and the range request
      // share one function.
      respond_text(id, semantic_tokens(*a, file, 0, 1 << 30, encoding_));
    } else if (method == "textDocument/semanticTokens/range") {
      client_range range = decode_range(member(params, "range"));
      place_of(*a, file, range.start, encoding_);  // checked, as any place
      place_of(*a, file, range.end, encoding_);
      respond_text(id, semantic_tokens(*a, file, int(range.start.line), int(range.end.line), encoding_));
    } else if (method == "textDocument/codeAction") {
      respond(id, code_actions(*a, file, decode_range(member(params, "range"))));
    } else if (method == "textDocument/inlayHint") {
      client_range range = decode_range(member(params, "range"));
      hear_clangd();  // whether clangd has compiled the program by now
      respond(id, clangd_.inlay_hints(*a, file, int(range.start.line), int(range.end.line), encoding_));
    } else {
      request_place at = place_of(*a, file, decode_position(params).position, encoding_);
      // True means the request has been dealt with; a second response to the same id must not
      // follow.
      if (answer_from_compiler(method, params, id, *a, at)) return;
      // That leaves declaration, signatureHelp and documentHighlight, for which the server has no
      // answer of its own. Past this test and the two below, `found` is a real entry, which the
      // last branch relies on.
      if (found == place_requests.end() && method != "textDocument/references" && method != "textDocument/rename") {
        respond(id, nullptr);  // a compiler request where there is no C code
      } else if (method == "textDocument/references") {
        respond(id, references(*a, at, decode_include_declaration(params), encoding_));
      } else if (method == "textDocument/rename") {
        // A name may be used from several roots, so each analysis is handed over, with its drift
        // carried, and not just the one that covers the place.
        respond(id, rename(all_analyses(), *a, at, decode_new_name(params), encoding_));
      } else {
        respond(id, found->second(*a, at, encoding_));
      }
    }
  } catch (const bad_params &bad) {
    respond_error(id, invalid_params, bad.message);
  } catch (const request_refused &refused) {
    respond_error(id, request_failed, refused.message);
  } catch (const text_changed &) {
    respond_error(id, content_modified, "the text there has changed since its analysis; ask again when it is in");
  } catch (const json::exception &e) {
    // json::exception derives from std::exception, so this handler must stay ahead of the general
    // one, or a parameter of the wrong type would be reported as an internal error.
    respond_error(id, invalid_params, e.what());
  } catch (const std::exception &e) {
    respond_error(id, internal_error, e.what());
  }
}

// Decoding comes first, so bad parameters throw before a setting is touched. The encoding chosen
// here is the unit of each column exchanged with the client from then on; UTF-16 stays unless the
// client offers UTF-8.
json server::initialize(const json &params) {
  initialize_params init = decode_initialize(params);
  clangd_.configure(decode_clangd_settings(member(params, "initializationOptions")));
  if (init.utf8_offered) encoding_ = position_encoding::utf8;
  token_refresh_ = init.token_refresh;
  hint_refresh_ = init.hint_refresh;
  // Three cases are kept apart: no option, where input_for looks for a file beside the source; an
  // empty name, which means no change file; and a name to use.
  if (init.change_file) {
    change_file_given_ = true;
    change_file_ = *init.change_file;
  }
  // The value 2 for "change" asks the client for incremental edits, which did_change applies by
  // range; it takes whole texts as well.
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
                {"completionProvider", {{"triggerCharacters", {"<", "(", ".", ">"}}}},
                {"declarationProvider", true},
                {"signatureHelpProvider", {{"triggerCharacters", {"(", ","}}}},
                {"documentHighlightProvider", true},
                {"inlayHintProvider", true},
                {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}}}},
              {"serverInfo", {{"name", "druxls"}, {"version", "3.61"}}}};
}

analysis_input server::input_for(const std::string &path) const {
  analysis_input input;
  input.source_path = path;
  // Without clangd nothing reads the map of the tangled program.
  input.map_tangled = clangd_.wanted();
  size_t slash = path.rfind('/');
  std::string directory = path.substr(0, slash);
  if (change_file_given_) {
    // A relative name is taken from the directory of the source: for "/p/src/a.x" the name "b.ch"
    // gives "/p/src/b.ch".
    if (!change_file_.empty()) input.change_path = normal_path(change_file_[0] == '/' ? change_file_ : directory + "/" + change_file_);
  } else {
    std::string base = path.substr(slash + 1);
    size_t dot = base.rfind('.');
    // The last extension is replaced, or ".ch" is added where there is none: "/p/a.x" and "/p/a"
    // both give "/p/a.ch".
    std::string candidate = directory + "/" + (dot == std::string::npos ? base : base.substr(0, dot)) + ".ch";
    // A source that itself ends in ".ch" is not its own change file. A candidate that is open in
    // the editor counts even if it is not yet on disk.
    if (candidate != path && (documents_.count(candidate) != 0 || file_exists(candidate))) input.change_path = candidate;
  }
  return input;
}

// Brings the drift of each file of the analysis up to the open texts, so that places can be mapped
// between the analysed text and the current one. The generation kept in each drift makes a
// repeated call cheap: texts are compared once for each edit at most.
void server::carry(const analysis &a) {
  a.drift.resize(a.files.size());
  for (size_t f = 0; f < a.files.size(); f++) {
    text_drift &d = a.drift[f];
    auto doc = documents_.find(a.files[f]->path);
    if (doc == documents_.end()) {
      d = text_drift{};  // a file on disk: taken as it was read
      continue;
    }
    document &current = doc->second;
    if (d.generation == current.generation) continue;  // carried already
    auto stamp = a.stamps.find(doc->first);
    // The analysis read this very text, so there is nothing to compare; just the generation is
    // noted.
    if (stamp != a.stamps.end() && stamp->second.generation == current.generation) {
      d = text_drift{};
      d.generation = current.generation;
      continue;
    }
    // From "int a;" to "int ab;" the drift is at offset 5, with 0 bytes removed and 1 inserted: 5
    // bytes are common at the start and 1 at the end.
    d = a.files[f] == current.file ? text_drift{} : drift_between(a.files[f]->text, current.file->text);
    d.changed = d.removed != 0 || d.inserted != 0;
    d.current = current.file->text;
    // A pointer into the document's source file, which an edit may replace. The edit also raises
    // the generation, so carry must run again before the drift is next read; covering and
    // all_analyses see to that.
    d.current_lines = &current.file->lines;
    d.generation = current.generation;
  }
}

// A document's own analysis is preferred, where it is file 0; otherwise the first root in path
// order that reads the file is taken. Callers must test the pointer and not `file`, which has no
// meaning when nothing is found.
const analysis *server::covering(const std::string &path, int &file) {
  const analysis *found = nullptr;
  auto own = analyses_.find(path);
  if (own != analyses_.end()) {
    file = 0;
    found = own->second.get();
  } else {
    for (const auto &[root, a] : analyses_) {
      file = a->file_of(path);
      if (file >= 0) {
        found = a.get();
        break;
      }
    }
  }
  if (found != nullptr) carry(*found);
  return found;
}

// The pointers are borrowed from analyses_ and last until an entry there is replaced or erased.
std::vector<const analysis *> server::all_analyses() {
  std::vector<const analysis *> all;
  for (const auto &[root, a] : analyses_) {
    carry(*a);
    all.push_back(a.get());
  }
  return all;
}

void server::did_open(const json &params) {
  open_params open = decode_open(params);
  std::lock_guard<std::mutex> writing(texts_lock_);
  document &doc = documents_[open.path];
  doc.file = make_source_file(open.path, std::move(open.text));
  doc.version = open.version;
  // Counted over the whole server and not for each document, so a document closed and opened again
  // cannot match the stamp of an older analysis, even if the client starts its versions afresh.
  doc.generation = ++generations_;
  // Called with texts_lock_ held. A job started from here takes its texts on the worker's thread,
  // where it waits for the lock; taking them on this thread would deadlock.
  changed(open.path);
}

void server::did_change(const json &params) {
  change_params change = decode_change(params);
  auto found = documents_.find(change.path);
  if (found == documents_.end()) return;
  document &doc = found->second;
  std::lock_guard<std::mutex> writing(texts_lock_);
  // The changes apply in order, and each range refers to the text that the change before it left.
  for (text_change &c : change.changes) {
    if (!c.range) {
      doc.file = make_source_file(change.path, std::move(c.text));
      continue;
    }
    // An incremental change: the range in the client's columns.  A text
    // that a run or an analysis holds is copied first.  (Under the lock no
    // run can take it meanwhile; the others only let go.)
    if (doc.file.use_count() > 1) {
      // The holders keep the old text and index unchanged. The new copy belongs to the document
      // alone, so further changes in the same message are made in place.
      doc.file = std::make_shared<source_file>(*doc.file);
    } else {
      // What a run that has just let go of it read happens before the change.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    // Bound after the copy above; taken earlier, these would refer to the text that a run is still
    // reading.
    std::string &text = doc.file->text;
    line_index &lines = doc.file->lines;
    size_t offsets[2];
    bool valid = true;
    int k = 0;
    for (const client_position &p : {c.range->start, c.range->end}) {
      int column = 0;
      // The line is checked before it is narrowed to int and looked up. Columns come in the
      // client's units and leave as bytes: in UTF-16 the character 2 of "é=1" is byte 3, as é
      // takes one unit but two bytes.
      if (p.line < 0 || p.line >= lines.line_count() || !byte_column(lines.line(text, int(p.line)), p.character, encoding_, column)) {
        valid = false;
        break;
      }
      offsets[k++] = lines.line_start(int(p.line)) + size_t(column);
    }
    if (!valid || offsets[0] > offsets[1]) continue;  // a change that fits no text is dropped
    text.replace(offsets[0], offsets[1] - offsets[0], c.text);
    // The index is told of the same edit as the text, by the same offsets, or later line starts
    // would be wrong. That is why c.text is not moved in the line above.
    lines.edit(offsets[0], offsets[1] - offsets[0], c.text);
  }
  doc.version = change.version;
  // One step for the whole message, however many changes it held, so its edits lead to one new
  // round of analysis.
  doc.generation = ++generations_;
  changed(change.path);
}

void server::did_close(const json &params) {
  std::string path = decode_document(params).path;
  {
    // Held just for the erasure, since a job may be going through documents_ on the worker's
    // thread.
    std::lock_guard<std::mutex> writing(texts_lock_);
    documents_.erase(path);
  }
  analyses_.erase(path);
  clangd_.forget(path);
  wanted_.erase(path);
  // Other analyses that read this file are wanted again, because its text now comes from disk and
  // no longer from the editor.
  changed(path);
  // Closing may start no analysis whose end would publish, so files that nothing covers any more
  // have their diagnostics cleared here.
  publish();
}

bool server::outdated(const analysis &a) const {
  for (const auto &file : a.files) {
    auto doc = documents_.find(file->path);
    auto stamp = a.stamps.find(file->path);
    // True when the file was opened or closed since the analysis read it, so that its text came
    // from the other source. Past this line both iterators are valid or neither is, which the next
    // line needs.
    if ((doc == documents_.end()) != (stamp == a.stamps.end())) return true;
    if (doc != documents_.end() && doc->second.generation != stamp->second.generation) return true;
  }
  return false;
}

void server::changed(const std::string &path) {
  size_t forgotten = 0;  // the bytes of the texts of the analyses whose maps shrank
  for (const auto &[root, a] : analyses_) {
    if (root != path && a->file_of(path) < 0) continue;
    wanted_.insert(root);
    // Requests to clangd are not made through an analysis of older text, and
    // its diagnostics are not published: its map is of no more use.
    if (a->tangled != nullptr && a->tangled->forget()) forgotten += a->text_bytes();
  }
  give_back_memory(forgotten);
  bool covered = analyses_.count(path) != 0;
  for (const auto &[root, a] : analyses_) covered = covered || a->file_of(path) >= 0;
  // This is how a newly opened document gets its first analysis. One that an existing analysis
  // reads gets none of its own, as that root was wanted above.
  if (documents_.count(path) != 0 && !covered) wanted_.insert(path);
  // The analysis under way reads an outdated text: abandoned, and wanted again.
  if (running_ && (wanted_.count(*running_) != 0 || *running_ == path)) {
    // A first run that merely includes `path` is not recognised here, since no analysis yet tells
    // what it reads; finished then finds its result outdated and wants the root again.
    worker_.abandon();
    if (documents_.count(*running_) != 0) wanted_.insert(*running_);
  }
  schedule();
}

// One job runs at a time, and the rest wait in wanted_, where repeated edits of a root merge into
// one entry. Roots closed in the meantime are skipped, hence the loop.
void server::schedule() {
  while (!worker_.busy() && !wanted_.empty()) {
    std::string root = *wanted_.begin();
    wanted_.erase(wanted_.begin());
    if (documents_.count(root) == 0) continue;
    analysis_job job;
    job.root = root;
    job.input = input_for(root);
    // The texts are taken on the worker's thread, as the job starts: shared,
    // not copied (an edit copies a text that the run holds).
    job.take_texts = [this](open_texts &texts, std::map<std::string, document_stamp> &stamps) {
      // Texts and stamps are taken under one hold of the lock, so each stamp belongs to the text
      // beside it. An edit made after the job was scheduled but before this point is already
      // included.
      std::lock_guard<std::mutex> reading(texts_lock_);
      for (const auto &[path, doc] : documents_) {
        texts[path] = doc.file;
        stamps.emplace(path, document_stamp{doc.version, doc.generation});
      }
    };
    running_ = root;
    started_++;
    worker_.start(std::move(job));
  }
}

void server::finished(finished_job done) {
  running_.reset();
  // No result means that the run was abandoned. Its root, if still open, was put back in wanted_
  // by changed and starts again from the schedule call at the end.
  if (done.result == nullptr) {
    abandoned_++;
  } else {
    completed_++;
    if (documents_.count(done.root) != 0) {
      // Installed even when outdated: requests are answered from the
      // latest analysis there is; its diagnostics wait for the next.
      auto before = analyses_.find(done.root);
      // Keeps the old analysis alive past its replacement, for the comparison of tokens below.
      std::shared_ptr<const analysis> replaced = before == analyses_.end() ? nullptr : before->second;
      analyses_[done.root] = std::shared_ptr<analysis>(std::move(done.result));
      // settle_roots may erase this very entry, when another root turns out to read the document;
      // this reference keeps the analysis usable after that.
      std::shared_ptr<const analysis> installed = analyses_[done.root];
      clangd_.update(done.root, analyses_[done.root]);
      if (outdated(*analyses_[done.root])) wanted_.insert(done.root);
      // Before publish, so that a file read by another root is not reported twice, once from its
      // own analysis and once from the other's.
      settle_roots();
      publish();
      if (token_refresh_ && replaced != nullptr) refresh_tokens(*replaced, *installed);
      size_t text_bytes = installed->text_bytes();
      // Both references are dropped first, so that an analysis nothing else holds is already freed
      // when the memory is given back.
      replaced.reset();
      installed.reset();
      give_back_memory(text_bytes);  // the analysis it replaced
    }
  }
  // Done after an abandoned run too, since a request may be waiting for something that can no
  // longer come.
  answer_waiting();
  schedule();
}

void server::settle_roots() {
  // An open document that another analysis reads is analysed only as its
  // part; one that no analysis reads any more is analysed on its own.
  for (auto it = analyses_.begin(); it != analyses_.end();) {
    bool included = false;
    for (const auto &[root, a] : analyses_) {
      // If a reads b but b does not read a, then b loses its own analysis. Two documents that read
      // each other both keep theirs, or neither would be left to cover them.
      if (root != it->first && a->file_of(it->first) >= 0 && it->second->file_of(root) < 0) included = true;
    }
    it = included ? analyses_.erase(it) : std::next(it);
  }
  for (const auto &[path, doc] : documents_) {
    bool covered = analyses_.count(path) != 0;
    for (const auto &[root, a] : analyses_) covered = covered || a->file_of(path) >= 0;
    // An empty running_ is unequal to any path, so with no run under way each uncovered document
    // is wanted.
    if (!covered && running_ != path) wanted_.insert(path);
  }
}

void server::publish() {
  // Each file's diagnostics from the analysis that covers it, when that
  // analysis is of the current texts; a file's list goes out when it differs
  // from what the client has.
  std::map<std::string, json> by_uri;
  std::set<std::string> held;  // covered by an outdated analysis: left as they are
  std::map<std::string, long long> versions;
  for (const auto &[root, a] : analyses_) {
    bool current = !outdated(*a);
    for (size_t f = 0; f < a->files.size(); f++) {
      std::string uri = uri_of_path(a->files[f]->path);
      if (!current) {
        held.insert(uri);
        continue;
      }
      json &all = by_uri[uri];
      // The list exists even when there is nothing to report: an empty one is what clears the
      // client's older diagnostics.
      if (all.is_null()) all = json::array();
      for (json &d : published_diagnostics(*a, int(f), encoding_)) all.push_back(std::move(d));
      if (const std::vector<compiler_diagnostic> *compiler = clangd_.diagnostics_of(*a)) {
        for (const compiler_diagnostic &d : *compiler) {
          if (d.span.file != int(f)) continue;
          all.push_back(compiler_diagnostic_item(*a, d, encoding_));
        }
      }
      auto stamp = a->stamps.find(a->files[f]->path);
      // A version is sent just for files that were open when the analysis read them; a file read
      // from disk has no stamp.
      if (stamp != a->stamps.end()) versions[uri] = stamp->second.version;
    }
  }
  for (const auto &[uri, list] : published_) {
    // The client still shows these, but no analysis covers the file any more: an empty list
    // removes them.
    if (by_uri.count(uri) == 0 && held.count(uri) == 0) by_uri[uri] = json::array();
  }
  for (auto &[uri, list] : by_uri) {
    // One outdated analysis is enough to hold a file back, even if another that covers it is
    // current; otherwise part of its list would vanish until the next run.
    if (held.count(uri) != 0) continue;
    auto before = published_.find(uri);
    if (before != published_.end() && before->second == list) continue;
    json params{{"uri", uri}, {"diagnostics", list}};
    auto version = versions.find(uri);
    if (version != versions.end()) params["version"] = version->second;
    published_[uri] = list;
    notify("textDocument/publishDiagnostics", std::move(params));
  }
  for (auto it = published_.begin(); it != published_.end();) {
    it = it->second.empty() && by_uri.count(it->first) == 0 ? published_.erase(it) : std::next(it);
  }
}

void server::refresh_tokens(const analysis &before, const analysis &now) {
  // Only files whose text both analyses read alike: the client asks again
  // for the tokens of a file it edits.
  for (size_t f = 0; f < now.files.size(); f++) {
    const std::string &path = now.files[f]->path;
    int old_file = before.file_of(path);
    auto was = before.stamps.find(path), is = now.stamps.find(path);
    // Equal generations mean that both analyses read the same text, so tokens that differ come
    // from a change in some other file.
    if (old_file < 0 || documents_.count(path) == 0 || was == before.stamps.end() || is == now.stamps.end() ||
        was->second.generation != is->second.generation || same_tokens(now, int(f), before, old_file)) {
      continue;
    }
    send(json{{"jsonrpc", "2.0"}, {"id", "druxls-refresh-" + std::to_string(++refreshes_)}, {"method", "workspace/semanticTokens/refresh"}});
    // The request names no file and holds for the whole client, so one is enough. Its reply has no
    // method, and handle drops it.
    return;
  }
}

void server::answer_waiting() {
  std::vector<waiting_request> still;
  // Moved out first, because answer may add to waiting_ while this loop runs.
  std::vector<waiting_request> now = std::move(waiting_);
  waiting_.clear();
  for (waiting_request &w : now) {
    std::string path;
    try {
      path = decode_document(w.params).path;
    } catch (const bad_params &) {
    }
    int file;
    // When nothing can bring an analysis any more, the request goes to answer all the same, which
    // refuses it as not open, so the client is not left without a response.
    bool may_come = documents_.count(path) != 0 || worker_.busy() || !wanted_.empty();
    if (may_come && covering(path, file) == nullptr) {
      still.push_back(std::move(w));
    } else {
      answer(w.method, w.params, w.id);
    }
  }
  for (waiting_request &w : still) waiting_.push_back(std::move(w));
}

}  // namespace lang_server
