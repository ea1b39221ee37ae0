// The analysis worker: one background thread that runs analyses, one at a
// time, since the tools' state belongs to one run at a time.  The server
// hands it a job (the document to analyse and the open texts, shared),
// goes on answering requests, and takes the finished analysis when the
// worker signals on its wake descriptor.  A job whose texts have changed
// meanwhile is abandoned: its run reads the end of its input at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "analysis.h"

namespace lang_server {

struct analysis_job {
  std::string root;  // the analysed document's path
  analysis_input input;
  // Called on the worker's thread as the job starts: the open documents'
  // texts (shared) and their stamps, as they are then.
  std::function<void(open_texts &, std::map<std::string, document_stamp> &)> take_texts;
  open_texts texts;
  std::map<std::string, document_stamp> stamps;
};

struct finished_job {
  std::string root;
  std::unique_ptr<analysis> result;  // null when the job was abandoned
};

class analysis_worker {
 public:
  analysis_worker();
  ~analysis_worker();
  analysis_worker(const analysis_worker &) = delete;
  analysis_worker &operator=(const analysis_worker &) = delete;

  // Readable when a job has finished; drained by take_finished.
  int wake_fd() const { return wake_read_; }
  // Whether a job is running or finished and not yet taken.
  bool busy() const { return busy_; }
  // Starts a job; only when not busy.
  void start(analysis_job job);
  // Asks the running job to stop reading; its result is then dropped.
  void abandon() { abandon_.store(true, std::memory_order_relaxed); }
  // The finished job, if there is one.
  std::optional<finished_job> take_finished();

 private:
  void loop();

  int wake_read_ = -1, wake_write_ = -1;
  bool busy_ = false;  // the server's view: set by start, cleared by take_finished
  std::atomic<bool> abandon_{false};
  std::mutex mutex_;
  std::condition_variable wanted_;
  std::optional<analysis_job> job_;         // to run
  std::optional<finished_job> finished_;    // run
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace lang_server
