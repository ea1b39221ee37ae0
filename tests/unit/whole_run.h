// Running a tool's whole pipeline inside the test process: the exit path
// throws instead of ending the process, standard output is captured, and
// the files the run wrote are read back.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "run_frame.h"

namespace whole_run {

inline void throw_run_ended(int status) { throw run_ended{status}; }

inline void write_file(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// Outputs take their targets' places at the end of a run; a test that
// writes through them outside a whole run has them put in place first.
inline std::string read_file(const std::string &path) {
  put_outputs_in_place();
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "<missing>";
  std::string text;
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, got);
  std::fclose(f);
  return text;
}

struct result {
  int status;  // the returned exit status, or 100 + the status of a run that ended through the exit path
  std::string terminal;
  std::map<std::string, std::string> files;
  bool operator==(const result &) const = default;
};

// One program: its arguments and the files it writes.
struct program {
  const char *label;
  std::vector<std::string> args;
  std::vector<std::string> outputs;
};

// Runs entry(argc, argv) on the program's arguments in the current directory.
inline result run(int (*entry)(int, char **), const program &p) {
  for (const std::string &name : p.outputs) std::remove(name.c_str());
  std::vector<std::string> args = p.args;
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  result r;
  testing::internal::CaptureStdout();
  try {
    r.status = entry(int(args.size()), argv.data());
  } catch (const run_ended &ended) {
    r.status = 100 + ended.status;
  }
  std::fflush(stdout);
  r.terminal = testing::internal::GetCapturedStdout();
  for (const std::string &name : p.outputs) r.files[name] = read_file(name);
  return r;
}

// Runs f, which must end the run through the exit path; returns what the
// terminal showed.
template <typename F>
std::string stopped_run(F f) {
  testing::internal::CaptureStdout();
  bool stopped = false;
  try {
    f();
  } catch (const run_ended &) {
    stopped = true;
  }
  std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(stopped);
  return shown;
}

// A test fixture's working directory of its own, and the exit path
// intercepted while the test runs.
class scratch_directory : public testing::Test {
 protected:
  void SetUp() override {
    saved_hook = run_exit_hook;
    run_exit_hook = throw_run_ended;
    ASSERT_NE(getcwd(saved_dir, sizeof saved_dir), nullptr);
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = testing::TempDir() + "whole_run_" + test->test_suite_name() + "_" + test->name();
    mkdir(dir.c_str(), 0777);
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    run_exit_hook = saved_hook;
    ASSERT_EQ(chdir(saved_dir), 0);
  }

  void (*saved_hook)(int) = nullptr;
  char saved_dir[4096] = {};
};

}  // namespace whole_run
