// The analysis worker's thread.
#include "worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace lang_server {

// Runs analyses on one background thread and passes each result back through a mutex-guarded slot.
// `start` fills `job_` and wakes `loop`, which runs the job unlocked, stores `finished_` and
// writes a byte to the pipe; the server then calls `take_finished`, which clears `busy_` so that
// another job may start.
analysis_worker::analysis_worker() {
  int ends[2];
  // Non-blocking ends let the drain in `take_finished` stop at an empty pipe. If no pipe can be
  // made, both ends stay -1 and signalling is skipped.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_ = ends[0];
    wake_write_ = ends[1];
  }
  thread_ = std::thread([this] { loop(); });
}

analysis_worker::~analysis_worker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    abandon_.store(true, std::memory_order_relaxed);
  }
  wanted_.notify_all();
  // The thread may still write to the pipe, so it is joined before the ends are closed.
  thread_.join();
  if (wake_read_ >= 0) ::close(wake_read_);
  if (wake_write_ >= 0) ::close(wake_write_);
}

void analysis_worker::start(analysis_job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An earlier `abandon` would otherwise drop this new job too.
    abandon_.store(false, std::memory_order_relaxed);
    job_ = std::move(job);
    busy_ = true;
  }
  wanted_.notify_all();
}

std::optional<finished_job> analysis_worker::take_finished() {
  char drained[64];
  // Draining comes before taking: a job that finishes in between leaves its byte in the pipe, so
  // no signal is lost.
  while (wake_read_ >= 0 && ::read(wake_read_, drained, sizeof drained) > 0) {
  }
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<finished_job> done = std::move(finished_);
  // A moved-from optional still holds a value, so it is emptied by hand.
  finished_.reset();
  if (done) busy_ = false;
  return done;
}

void analysis_worker::loop() {
  for (;;) {
    analysis_job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wanted_.wait(lock, [this] { return stopping_ || job_.has_value(); });
      if (stopping_) return;
      job = std::move(*job_);
      job_.reset();
    }
    std::unique_ptr<analysis> result;
    size_t text_bytes = 0;
    try {
      if (job.take_texts) job.take_texts(job.texts, job.stamps);
      for (const auto &[path, file] : job.texts) text_bytes += file->text.size();
      result = analysis::run(job.input, job.texts, &abandon_);
    } catch (const std::exception &) {
      // Out of memory, say: no result, as for an abandoned run.
    }
    // An abandon that arrives late in the run still discards a completed result.
    if (result == nullptr || abandon_.load(std::memory_order_relaxed)) {
      result.reset();
    } else {
      result->stamps = std::move(job.stamps);
    }
    std::string root = std::move(job.root);
    job = analysis_job{};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = finished_job{std::move(root), std::move(result)};
    }
    char signal = 1;
    while (wake_write_ >= 0 && ::write(wake_write_, &signal, 1) < 0 && errno == EINTR) {
    }
    // What the run and its texts held goes back to the system (for large
    // texts) once the result is handed over, so that it is not kept waiting.
    give_back_memory(text_bytes);
  }
}

}  // namespace lang_server
