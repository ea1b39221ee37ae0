// The server: the documents the editor has open, the analysis of each
// document that is not included by another open one, the requests answered
// from those analyses, and the diagnostics published when they change.
// Analyses run on the worker's thread; requests are answered at once from
// the latest finished analysis, carried through the edits made since.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis.h"
#include "clangd_bridge.h"
#include "protocol.h"
#include "transport.h"
#include "worker.h"

namespace lang_server {

class server {
 public:
  explicit server(transport &channel);
  // Reads and answers messages until "exit" or the end of input; returns
  // the exit status.
  int serve();

 private:
  // An open document: the editor's text and version, and a count of the
  // server's edits that tells one text from the next.
  struct document {
    // Its text and line index, shared with the runs that read them: copied
    // before a change while another holds them.
    std::shared_ptr<source_file> file;
    long long version = 0;
    unsigned long long generation = 0;
  };
  // A request that waits for the first analysis of its document.
  struct waiting_request {
    json id;
    std::string method;
    json params;
  };

  void handle(const std::string &body);
  void dispatch(const std::string &method, const json &params, const json *id);
  void answer(const std::string &method, const json &params, const json &id);
  void respond(const json &id, json result);
  // A result already in JSON text.
  void respond_text(const json &id, const std::string &result);
  void respond_error(const json &id, int code, const std::string &message);
  void notify(const std::string &method, json params);
  void send(const json &message);

  json initialize(const json &params);
  void did_open(const json &params);
  void did_change(const json &params);
  void did_close(const json &params);

  // The analysis that covers the file, and the file's index in it, carried
  // through the edits made since it ran.
  const analysis *covering(const std::string &path, int &file);
  std::vector<const analysis *> all_analyses();
  void carry(const analysis &a);
  analysis_input input_for(const std::string &path) const;
  // Whether a document's text has changed since the analysis read it.
  bool outdated(const analysis &a) const;
  // After an edit of `path`: every analysis that read it is wanted again.
  void changed(const std::string &path);
  // Starts the next wanted analysis when the worker is free.
  void schedule();
  // Takes a finished analysis from the worker.
  void finished(finished_job done);
  // Which open documents are analysed on their own, after an analysis.
  void settle_roots();
  void publish();
  // Asks the client to fetch semantic tokens again when an analysis changed
  // those of an open document that it did not edit (an include file whose
  // names changed, say).
  void refresh_tokens(const analysis &before, const analysis &now);
  void answer_waiting();

  transport &channel_;
  clangd_bridge clangd_;
  // What clangd sent: compiler diagnostics published, its log passed on.
  void hear_clangd();
  // A request at a place in C code answered from clangd (references merged
  // with the index's); false when clangd has no answer there.
  bool answer_from_compiler(const std::string &method, const json &params, const json &id, const analysis &a,
                            const request_place &at);
  // Quick fixes for the diagnostics that meet a range of a file.
  json code_actions(const analysis &a, int file, const client_range &asked);
  bool initialized_ = false;
  bool shut_down_ = false;
  std::optional<int> exit_status_;
  position_encoding encoding_ = position_encoding::utf16;
  bool token_refresh_ = false;  // the client takes workspace/semanticTokens/refresh
  bool hint_refresh_ = false;   // the client takes workspace/inlayHint/refresh
  long long refreshes_ = 0;
  // The initialization option "changeFile": unset, a name, or none.
  bool change_file_given_ = false;
  std::string change_file_;
  // The open documents, by path.  The worker reads their texts as a job
  // starts: changes to them are made under texts_lock_.
  std::map<std::string, document> documents_;
  std::mutex texts_lock_;
  unsigned long long generations_ = 0;
  std::map<std::string, std::shared_ptr<analysis>> analyses_;  // by the analysed document's path
  std::set<std::string> wanted_;   // documents to analyse, merged: at most one analysis each
  std::optional<std::string> running_;  // the document under analysis
  std::vector<waiting_request> waiting_;
  std::map<std::string, json> published_;  // by URI: the diagnostics the client has
  // Counts for the status request: analyses started, finished, abandoned.
  long long started_ = 0, completed_ = 0, abandoned_ = 0;
  // Last, so that it ends first: a job may still be reading the documents
  // under texts_lock_ when the server ends, and the worker waits for it.
  analysis_worker worker_;
};

}  // namespace lang_server
