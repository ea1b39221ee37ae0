// Physical lines as the source reader stores them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run_frame.h"
#include "source_reader.h"

namespace {

// Reads every line of a file with the given bytes; long-line reports are
// collected from standard output.
std::vector<std::string> lines_of(const std::string &bytes, std::string *messages = nullptr) {
  // Each test runs in a process of its own, possibly beside the others.
  std::string path = testing::TempDir() + "lines-" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  static input_stream stream;
  stream = input_stream{};
  stream.file = std::fopen(path.c_str(), "rb");
  source_open = false;
  std::vector<std::string> lines;
  testing::internal::CaptureStdout();
  while (read_raw_line(stream)) lines.emplace_back(line_buf, line_end);
  // A read after the end leaves the line as the last read left it: empty
  // when the file ended in a newline, else its last line.
  std::string last_line(line_buf, line_end);
  std::string tail = bytes.substr(bytes.rfind('\n') + 1);
  bool blank_tail = tail.find_first_not_of(' ') == std::string::npos;
  EXPECT_EQ(last_line, blank_tail ? "" : lines.back());
  EXPECT_FALSE(read_raw_line(stream));
  EXPECT_EQ(std::string(line_buf, line_end), last_line);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  if (messages) *messages = out;
  std::fclose(stream.file);
  return lines;
}

using lines = std::vector<std::string>;

TEST(LineReader, SplitsLines) {
  struct line_case {
    std::string bytes;
    lines expected;
  };
  const line_case cases[] = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},              // no final newline
      {"a  \n\t b\t\n", {"a", "\t b\t"}},  // trailing blanks dropped, tabs kept
      {"a\n   ", {"a"}},                  // a last line of blanks without newline ends the file
      {"a\n   \n", {"a", ""}},
      {"a\r\nb\r\n", {"a", "b"}},         // CR LF ends a line
      {"a\rb\n\r", {"a\rb", "\r"}},       // any other CR is a character
      {std::string("a\0b\n\xe9\n", 6), {std::string("a\0b", 3), "\xe9"}},
      {std::string(99, 'x') + "\r\ny", {std::string(99, 'x'), "y"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::string messages;
    EXPECT_EQ(lines_of(c.bytes, &messages), c.expected);
    EXPECT_EQ(messages, "");
  }
}

TEST(LineReader, SplitsOverlongLinesWithClassicLimits) {
  choose_capacities(code_tool_kind, "classic");
  reset_source_reader();
  std::string messages;
  std::string x99(99, 'x');
  EXPECT_EQ(lines_of(x99 + "yz\nw\n", &messages), (lines{x99, "yz", "w"}));
  EXPECT_EQ(messages, "\n! Input line too long");
  EXPECT_EQ(lines_of(x99 + "\r\r\n", &messages), (lines{x99, "\r"}));
  EXPECT_EQ(messages, "\n! Input line too long");
  EXPECT_EQ(lines_of(x99 + x99 + x99 + "q", &messages), (lines{x99, x99, x99, "q"}));
  // A character pushed back at the end of the file is still read.
  EXPECT_EQ(lines_of(x99 + "\r", &messages), (lines{x99, "\r"}));
  EXPECT_EQ(messages, "\n! Input line too long");
  EXPECT_EQ(line_buf_size, 10100);
}

// Without the classic limits a line is read whole, however long, across the
// stream's buffers and the line buffer's growth; the scratch space behind
// the longest line keeps its size, and what the line buffer held before it
// grew stays in place.
TEST(LineReader, ReadsLinesOfAnyLength) {
  choose_capacities(code_tool_kind, nullptr);
  reset_source_reader();
  std::string long_line;
  for (int i = 0; long_line.size() < 1000000; i++) long_line += "x" + std::to_string(i) + " ";
  long_line.pop_back();
  std::string messages;
  std::string x99(99, 'x');
  EXPECT_EQ(lines_of(x99 + "yz\nw\n", &messages), (lines{x99 + "yz", "w"}));
  EXPECT_EQ(lines_of("a\n" + long_line + "  \r\n" + long_line + "\nb", &messages), (lines{"a", long_line, long_line, "b"}));
  EXPECT_EQ(lines_of(x99 + x99 + "\r", &messages), (lines{x99 + x99 + "\r"}));
  EXPECT_EQ(messages, "");
  EXPECT_GE(line_buf_last + 1 - line_buf, long(long_line.size()));
  EXPECT_EQ(line_buf_size - (line_buf_last + 1 - line_buf), line_scratch_size);
}

TEST(LineReader, LineBreaksAcrossBufferBoundaries) {
  for (int pad = 0; pad < 6; pad++) {
    std::string bytes = std::string(size_t(pad), 'p') + "\n";
    lines expected{std::string(size_t(pad), 'p')};
    for (int i = 0; i < 12000; i++) {
      bytes += "abcd\r\n";
      expected.push_back("abcd");
    }
    EXPECT_EQ(lines_of(bytes), expected);
  }
}

}  // namespace
