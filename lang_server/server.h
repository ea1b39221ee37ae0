// The server: the documents the editor has open, the analysis of each
// document that is not included by another open one, the requests answered
// from those analyses, and the diagnostics published after every change.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis.h"
#include "protocol.h"
#include "transport.h"

namespace lang_server {

class server {
 public:
  explicit server(transport &channel) : channel_(channel) {}
  // Reads and answers messages until "exit" or the end of input; returns
  // the exit status.
  int serve();

 private:
  void handle(const std::string &body);
  void dispatch(const std::string &method, const json &params, const json *id);
  void respond(const json &id, json result);
  // A result already in JSON text.
  void respond_text(const json &id, const std::string &result);
  std::vector<const analysis *> all_analyses() const;
  void respond_error(const json &id, int code, const std::string &message);
  void notify(const std::string &method, json params);
  void send(const json &message);

  json initialize(const json &params);
  void did_open(const json &params);
  void did_change(const json &params);
  void did_close(const json &params);

  std::string document_path(const json &params) const;
  // The analysis that covers the file, and the file's index in it.
  const analysis *covering(const std::string &path, int &file) const;
  analysis_input input_for(const std::string &path) const;
  // Re-analyses every analysis that read `path`, then settles which open
  // documents are analysed on their own, and publishes.
  void changed(const std::string &path);
  void publish();

  transport &channel_;
  bool initialized_ = false;
  bool shut_down_ = false;
  std::optional<int> exit_status_;
  position_encoding encoding_ = position_encoding::utf16;
  // The initialization option "changeFile": unset, a name, or none.
  bool change_file_given_ = false;
  std::string change_file_;
  open_texts texts_;  // the open documents, by path
  std::map<std::string, std::unique_ptr<analysis>> analyses_;  // by the analysed document's path
  std::set<std::string> published_;  // URIs that have diagnostics on the client
};

}  // namespace lang_server
