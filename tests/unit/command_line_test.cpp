// File names and options derived from the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "capacity.h"
#include "run_frame.h"

namespace {

struct names {
  std::string source, alt, change, c, tex, idx, scn;
};

// Runs read_command_line on the given arguments with fresh state, under the
// given DRUXCAPACITY value.
void read_args(int kind, std::vector<std::string> args, const char *capacity_value = nullptr) {
  static std::vector<std::string> storage;
  static std::vector<char *> argv;
  storage = std::move(args);
  storage.insert(storage.begin(), "prog");
  argv.clear();
  for (auto &a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Whatever ran before in this process (options, callbacks such as the
  // statistics) is undone as at program start.
  choose_capacities(kind, capacity_value);
  reset_front_end();
  arg_count = int(storage.size());
  arg_values = argv.data();
  tool_kind = int16_t(kind);
  if (kind == doc_tool_kind) option_flags['f'] = option_flags['x'] = 1;
  read_command_line();
}

names current() {
  return {source_name, alt_source_name, change_name, c_name, tex_name, index_name, section_list_name};
}

struct name_case {
  int kind;
  std::vector<std::string> args;
  names expected;
};

const std::string s55(55, 'a'), s56(56, 'b');
// A path far beyond the classic limits.
const std::string long_dir = "/" + std::string(120, 'd') + "/" + std::string(120, 'e') + "/";

TEST(CommandLine, DerivesFileNames) {
  const name_case cases[] = {
      {1, {"foo"}, {"foo.q", "foo.qal", "/dev/null", "foo.c", "foo.tex", "foo.idx", "foo.scn"}},
      {0, {"dir/foo.src"}, {"dir/foo.src", "dir/foo.qal", "/dev/null", "foo.c", "foo.tex", "foo.idx", "foo.scn"}},
      {1, {"a.b/c"}, {"a.b/c.q", "a.b/c.qal", "/dev/null", "c.c", "c.tex", "c.idx", "c.scn"}},
      {1, {"a\\b:c.w"}, {"a\\b:c.w", "a\\b:c.qal", "/dev/null", "c.c", "c.tex", "c.idx", "c.scn"}},
      {1, {"x.y.z"}, {"x.y.z", "x.y.qal", "/dev/null", "x.y.c", "x.y.tex", "x.y.idx", "x.y.scn"}},
      {1, {"foo", "ch"}, {"foo.q", "foo.qal", "ch.ch", "foo.c", "foo.tex", "foo.idx", "foo.scn"}},
      {1, {"foo", "d/ch.txt"}, {"foo.q", "foo.qal", "d/ch.txt", "foo.c", "foo.tex", "foo.idx", "foo.scn"}},
      {0, {"foo", "-", "bar"}, {"foo.q", "foo.qal", "/dev/null", "bar.c", "bar.tex", "bar.idx", "bar.scn"}},
      {1, {"foo", "-", "out/bar"}, {"foo.q", "foo.qal", "/dev/null", "out/bar.c", "out/bar.tex", "out/bar.idx", "out/bar.scn"}},
      {1, {"foo", "-", "bar.out"}, {"foo.q", "foo.qal", "/dev/null", "bar.out", "bar.out", "bar.idx", "bar.scn"}},
      {1, {"-x", "foo", "-", "bar.out"}, {"foo.q", "foo.qal", "/dev/null", "bar.out", "bar.out", "foo.idx", "foo.scn"}},
      {1, {"foo", "-", "-x", "bar.out"}, {"foo.q", "foo.qal", "/dev/null", "bar.out", "bar.out", "foo.idx", "foo.scn"}},
      {1, {"foo", "-", "bar.out", "-x"}, {"foo.q", "foo.qal", "/dev/null", "bar.out", "bar.out", "bar.idx", "bar.scn"}},
      {0, {"-"}, {"-.q", "-.qal", "/dev/null", "-.c", "-.tex", "-.idx", "-.scn"}},
      {0, {"+", "-"}, {"+.q", "+.qal", "/dev/null", "+.c", "+.tex", "+.idx", "+.scn"}},
      {0, {s55}, {s55 + ".q", s55 + ".qal", "/dev/null", s55 + ".c", s55 + ".tex", s55 + ".idx", s55 + ".scn"}},
      {0, {"f", s56}, {"f.q", "f.qal", s56 + ".ch", "f.c", "f.tex", "f.idx", "f.scn"}},
      {1, {"f", "-", s55}, {"f.q", "f.qal", "/dev/null", s55 + ".c", s55 + ".tex", s55 + ".idx", s55 + ".scn"}},
      // Without the classic limits names have any length and take the same suffixes.
      {1, {long_dir + "prog"},
       {long_dir + "prog.q", long_dir + "prog.qal", "/dev/null", "prog.c", "prog.tex", "prog.idx", "prog.scn"}},
      {0, {long_dir + "p.w", long_dir + "p", long_dir + "out"},
       {long_dir + "p.w", long_dir + "p.qal", long_dir + "p.ch", long_dir + "out.c", long_dir + "out.tex",
        long_dir + "out.idx", long_dir + "out.scn"}},
      {1, {"p", long_dir + "c.txt", long_dir + "o.x"},
       {"p.q", "p.qal", long_dir + "c.txt", long_dir + "o.x", long_dir + "o.x", long_dir + "o.idx", long_dir + "o.scn"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    read_args(c.kind, c.args);
    names got = current();
    EXPECT_EQ(got.source, c.expected.source);
    EXPECT_EQ(got.alt, c.expected.alt);
    EXPECT_EQ(got.change, c.expected.change);
    EXPECT_EQ(got.c, c.expected.c);
    EXPECT_EQ(got.tex, c.expected.tex);
    EXPECT_EQ(got.idx, c.expected.idx);
    EXPECT_EQ(got.scn, c.expected.scn);
  }
}

TEST(CommandLine, OptionsSetAndClearFlags) {
  read_args(1, {"+s-f", "foo", "-bhp", "+\xe9q", "-s\x80z"});
  EXPECT_EQ(option_flags['s'], 0);  // the later setting wins
  EXPECT_EQ(option_flags['f'], 1);  // the sign is the argument's first character only
  EXPECT_EQ(option_flags['-'], 1);
  EXPECT_EQ(option_flags['x'], 1);
  EXPECT_EQ(option_flags['b'], 0);
  EXPECT_EQ(option_flags['h'], 0);
  EXPECT_EQ(option_flags['q'], 0);  // a byte of 128 or more ends the argument
  EXPECT_EQ(option_flags['z'], 0);
}

// Fatal cases end the process; their output goes to standard output, which
// the death test redirects to standard error to match it.
void read_args_to_stderr(int kind, std::vector<std::string> args, const char *capacity_value) {
  dup2(2, 1);
  read_args(kind, std::move(args), capacity_value);
  std::exit(0);
}

TEST(CommandLineDeathTest, RefusesBadArguments) {
  // With the default sizes a message that belongs to no line begins with
  // the program's name.
  const std::string usage_code = "druxcode: fatal error: Usage: druxcode \\[options\\] qalfile\\[\\.q\\] \\[\\{changefile\\[\\.ch\\]\\|-\\} \\[outfile\\[\\.c\\]\\]\\]\n\n";
  const std::string usage_doc = "druxdoc: fatal error: Usage: druxdoc \\[options\\] qalfile\\[\\.q\\] \\[\\{changefile\\[\\.ch\\]\\|-\\} \\[outfile\\[\\.tex\\]\\]\\]\n\n";
  const std::string fatal = "\\(That was a fatal error, my friend\\.\\)\n$";
  struct death_case {
    int kind;
    std::vector<std::string> args;
    std::string pattern;
    const char *capacity_value = nullptr;
  };
  const death_case cases[] = {
      {0, {}, "^" + usage_code + fatal},
      {1, {"-x", "+s"}, "^" + usage_doc + fatal},
      {1, {"a", "b", "c", "d"}, "^" + usage_doc + fatal},
      {1, {long_dir + "a", "b", "c", "d"}, "^" + usage_doc + fatal},
      // The classic limits.
      {0, {s55 + "x"}, "^! Filename too long\n" + s55 + "x\n" + fatal, "classic"},
      {0, {"f", s56 + "x"}, "^! Filename too long\n" + s56 + "x\n" + fatal, "classic,token=1000"},
      {1, {"f", "-", s55 + "x"}, "^! Filename too long\n" + s55 + "x\n" + fatal, "classic"},
  };
  for (const auto &c : cases) {
    EXPECT_EXIT(read_args_to_stderr(c.kind, c.args, c.capacity_value), testing::ExitedWithCode(1), c.pattern);
  }
}

}  // namespace
