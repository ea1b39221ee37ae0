// A signal that ends a run, wherever it comes, leaves the old output as it
// was and no temporary beside it.  Each case runs in a child process that
// the signal really ends; the signal is sent at a chosen point of the
// replacement, so that no case depends on timing.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "file_replacement.h"
#include "whole_run.h"

namespace {

int signal_to_send;

// Makes the temporary, then sends the signal before open_replacement has
// returned: the moment between the making and the registering.
std::FILE *open_then_signal(const char *name, const char *mode) {
  std::FILE *file = std::fopen(name, mode);
  kill(getpid(), signal_to_send);
  return file;
}

std::set<std::string> directory_listing(const std::string &directory) {
  std::set<std::string> names;
  DIR *dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(dir);
  return names;
}

enum class moment { while_made, while_written, once_closed };

struct signal_case {
  int signal_number;
  moment when;
  const char *label;
};

TEST(FileReplacement, ASignalAtAnyMomentLeavesTheOldOutputAndNoTemporary) {
  const signal_case cases[] = {
      {SIGTERM, moment::while_made, "SIGTERM while the temporary is made"},
      {SIGINT, moment::while_made, "SIGINT while the temporary is made"},
      {SIGHUP, moment::while_made, "SIGHUP while the temporary is made"},
      {SIGTERM, moment::while_written, "SIGTERM while the output is written"},
      {SIGHUP, moment::once_closed, "SIGHUP once the output is closed, before it is put in place"},
  };
  for (const signal_case &c : cases) {
    SCOPED_TRACE(c.label);
    std::string directory = testing::TempDir() + "replacement-XXXXXX";
    ASSERT_NE(mkdtemp(directory.data()), nullptr);
    std::string target = directory + "/prog.tex";
    whole_run::write_file(target, "old\n");
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      remove_temporaries_on_signals();
      signal_to_send = c.signal_number;
      replacement_plan plan;
      std::FILE *file = open_replacement(target.c_str(), plan, c.when == moment::while_made ? open_then_signal : std::fopen);
      if (file == nullptr) _exit(2);
      std::fputs("new\n", file);
      if (c.when == moment::while_written) kill(getpid(), c.signal_number);
      std::fclose(file);
      if (c.when == moment::once_closed) kill(getpid(), c.signal_number);
      _exit(3);  // the signal did not end the run
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << "status " << status;
    EXPECT_EQ(directory_listing(directory), std::set<std::string>{"prog.tex"});
    EXPECT_EQ(whole_run::read_file(target), "old\n");
    std::remove(target.c_str());
    for (const std::string &name : directory_listing(directory)) std::remove((directory + "/" + name).c_str());
    rmdir(directory.c_str());
  }
}

}  // namespace
