// The change sent to clangd when a program is written anew: found by
// comparing the new text with the file that holds what clangd has.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "clangd_bridge.h"

namespace lang_server {
namespace {

std::string written(const std::string &text) {
  char name[] = "/tmp/druxls-stretch-XXXXXX";
  int fd = ::mkstemp(name);
  EXPECT_GE(fd, 0);
  ::close(fd);
  std::ofstream(name, std::ios::binary) << text;
  return name;
}

// The old text with the stretch replaced by the new text's is the new text,
// and the stretch's lines and columns are its offsets'.
TEST(StretchReplaced, ReplacingTheStretchGivesTheNewText) {
  struct example {
    const char *old_text, *new_text;
    size_t start, end;  // in the old text
    size_t start_line, start_column, end_line, end_column;
  };
  const example examples[] = {
      {"int a;\nint b;\n", "int a;\nint bc;\n", 12, 12, 1, 5, 1, 5},                // typed within a line
      {"int a;\nint b;\nint c;\n", "int a;\nint c;\n", 11, 18, 1, 4, 2, 4},      // a line less
      {"x\ny\n", "x\ny\nz\n", 4, 4, 2, 0, 2, 0},                                  // added at the end
      {"a = 1;\n", "", 0, 7, 0, 0, 1, 0},                                          // all removed
      {"same\n", "same\n", 5, 5, 1, 0, 1, 0},                                      // nothing differs
      {"s = \"\xC3\xA9\";\n", "s = \"\xC3\xA8\";\n", 5, 7, 0, 5, 0, 7},            // whole characters of UTF-8
      {"aXa\nb\n", "aYa\nb\n", 1, 2, 0, 1, 0, 2},                                  // a repeated byte either side
  };
  for (const example &e : examples) {
    std::string old_text = e.old_text, new_text = e.new_text;
    std::string path = written(old_text);
    auto r = stretch_replaced(path, old_text.size(), text_hash(old_text), new_text, line_index(new_text));
    ::unlink(path.c_str());
    ASSERT_TRUE(r.has_value()) << e.old_text;
    EXPECT_EQ(old_text.substr(0, r->start) + new_text.substr(r->start, r->new_end - r->start) + old_text.substr(r->end), new_text)
        << e.old_text;
    EXPECT_EQ(r->start, e.start) << e.old_text;
    EXPECT_EQ(r->end, e.end) << e.old_text;
    EXPECT_EQ(r->start_line, e.start_line) << e.old_text;
    EXPECT_EQ(r->start_column, e.start_column) << e.old_text;
    EXPECT_EQ(r->end_line, e.end_line) << e.old_text;
    EXPECT_EQ(r->end_column, e.end_column) << e.old_text;
  }
}

// A file that does not hold what was sent is not trusted: the whole text goes.
TEST(StretchReplaced, NothingWhenTheFileIsNotWhatWasSent) {
  std::string sent = "int a;\n", next = "int c;\n";
  std::string path = written("int b;\n");
  auto found = [&] { return stretch_replaced(path, sent.size(), text_hash(sent), next, line_index(next)).has_value(); };
  EXPECT_FALSE(found());
  std::ofstream(path, std::ios::binary) << "int a;";  // cut short
  EXPECT_FALSE(found());
  ::unlink(path.c_str());
  EXPECT_FALSE(found());
}

}  // namespace
}  // namespace lang_server
