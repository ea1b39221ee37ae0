// Every test starts with the process hooks of a fresh process: a test that
// turns the end of a run into an exception, or opens files its own way, cannot
// change how the tests after it end their runs (a death test must really
// exit).
#include <gtest/gtest.h>

#include "output_file.h"
#include "run_frame.h"

namespace {

// Taken before any test runs: both hooks are set before dynamic
// initialisation begins.
void (*const fresh_exit_hook)(int) = run_exit_hook;
FILE *(*const fresh_open_hook)(const char *, const char *) = file_open_hook;

class restore_process_hooks : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo &) override {
    run_exit_hook = fresh_exit_hook;
    file_open_hook = fresh_open_hook;
  }
};

const bool installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new restore_process_hooks);
  return true;
}();

}  // namespace
