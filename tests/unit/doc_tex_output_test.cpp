// The documentation tool's TeX output line: what reaches the file when lines
// are finished and broken, and what the terminal says about a line that has
// no break point.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "name_table.h"
#include "output_file.h"
#include "run_frame.h"
#include "source_reader.h"
#include "tex_output.h"
#include "whole_run.h"

namespace {

using namespace doc_tool;

using whole_run::read_file;

output_file test_output;

class DocTexOutput : public testing::Test {
 protected:
  void SetUp() override {
    reset_source_reader();
    reset_name_table();
    reset_tex_output();
    path_ = testing::TempDir() + "doc_tex_output_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".tex";
    ASSERT_TRUE(open_output(test_output, path_.c_str()));
    active_output = &test_output;
    run_status = status_clean;
    set_input_line("");
  }
  void TearDown() override {
    close_output(test_output);
    close_output(tex_file);
    reset_tex_output();
    set_input_line("");
  }
  // The input line that finish_tex_line looks at when the buffer is empty.
  static void set_input_line(const char *text) {
    size_t n = std::strlen(text);
    std::memcpy(line_buf, text, n);
    line_end = line_buf + n;
    *line_end = ' ';
  }
  std::string written() {
    close_output(test_output);
    return read_file(path_);
  }
  // Writes the text, finishes the line and returns the file and what the
  // terminal said.
  std::pair<std::string, std::string> write_lines(const std::string &text) {
    testing::internal::CaptureStdout();
    put_string(text.c_str());
    finish_tex_line();
    std::string terminal = testing::internal::GetCapturedStdout();
    return {written(), terminal};
  }
  std::string path_;
};

TEST_F(DocTexOutput, LinesBreakAtTheLastBlankOrBeforeTheLastControlSequence) {
  const std::string a75(75, 'a'), a70(70, 'a'), b10(10, 'b');
  struct {
    std::string text, expected;
  } cases[] = {
      // Exactly 80 characters stay on one line.
      {std::string(79, 'x') + " ", std::string(79, 'x') + "\n"},
      {std::string(80, 'x'), std::string(80, 'x') + "\n"},
      // A control sequence near the end moves to the next line; "%" hides the break.
      {a75 + "\\foo" + "bar", a75 + "%\n\\foobar\n"},
      // A doubled backslash is passed over as a whole.
      {a75 + "\\\\" + "xxxxx", a75 + "%\n\\\\xxxxx\n"},
      // The blank at the break goes, with the blanks before it.
      {a70 + "   " + b10, a70 + "\n" + b10 + "\n"},
      // The rightmost break point wins: a blank after a control sequence.
      {std::string(60, 'a') + "\\x y" + std::string(20, 'b'), std::string(60, 'a') + "\\x\ny" + std::string(20, 'b') + "\n"},
      // A break inside a TeX comment keeps the carried text a comment.
      {"% " + a70 + " " + b10, "% " + a70 + "\n%" + b10 + "\n"},
      {"ab % " + std::string(73, 'c') + "\\de", "ab % " + std::string(73, 'c') + "%\n%\\de\n"},
      // An escaped "%" opens no comment.
      {"\\% " + a70 + " " + b10, "\\% " + a70 + "\n" + b10 + "\n"},
      // A "%" at position 1 does, although position 0 holds a backslash.
      {"%" + std::string(75, 'a') + " " + b10, "%" + std::string(75, 'a') + "\n%" + b10 + "\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    TearDown();
    SetUp();
    auto [file, terminal] = write_lines(c.text);
    EXPECT_EQ(file, c.expected);
    EXPECT_EQ(terminal, "");
    EXPECT_EQ(run_status, status_clean);
  }
}

TEST_F(DocTexOutput, LineWithoutBreakPointIsBrokenBeforeItsLastCharacterWithWarning) {
  put_string("one");
  finish_tex_line();
  put_string("two");
  finish_tex_line();
  auto [file, terminal] = write_lines(std::string(79, 'x') + "yz");
  EXPECT_EQ(file, "one\ntwo\n" + std::string(79, 'x') + "%\nyz\n");
  EXPECT_EQ(terminal, "\n! Line had to be broken (output l. 3):\n" + std::string(79, 'x') + "\n");
  EXPECT_EQ(run_status, status_warning);
  EXPECT_EQ(output_line_number, 5);
}

// A line without a break point is not cut inside a UTF-8 character, even
// one whose last bytes are still to come; bytes that form no character are
// cut as any other.
TEST_F(DocTexOutput, LineWithoutBreakPointKeepsUtf8CharactersWhole) {
  const std::string x78(78, 'x'), x79(79, 'x'), x77(77, 'x');
  const std::string cases[][2] = {
      {x79 + "\xD0\xB6", x79 + "%\n\xD0\xB6\n"},
      {x78 + "\xD0\xB6z", x78 + "%\n\xD0\xB6z\n"},
      {x78 + "\xE2\x82\xAC", x78 + "%\n\xE2\x82\xAC\n"},
      {x77 + "\xF0\x9F\x98\x80", x77 + "%\n\xF0\x9F\x98\x80\n"},
      {x78 + "\xB6\xB6z", x78 + "\xB6%\n\xB6z\n"},
  };
  for (const auto &c : cases) {
    SetUp();
    testing::internal::CaptureStdout();
    put_string(c[0].c_str());
    finish_tex_line();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(written(), c[1]) << c[0];
    TearDown();
  }
}

// A TeX comment holding a long URL: after its first break the line starts
// "%\url{", and the backslash after that "%" must not be taken as a break
// point, or the line would never shrink.
TEST_F(DocTexOutput, CommentWithLongUrlIsBrokenWithoutOverrunningTheLine) {
  const std::string url = "\\url{https://example.org/papers/2019/hashing-with-chains/long-title-of-paper.pdf}";
  auto [file, terminal] = write_lines("% see " + url);
  const std::string second = "%\\url{https://example.org/papers/2019/hashing-with-chains/long-title-of-paper.p";
  EXPECT_EQ(file, "% see %\n" + second + "%\n%df}\n");
  EXPECT_EQ(terminal, "\n! Line had to be broken (output l. 2):\n" + second + "\n");
  EXPECT_EQ(run_status, status_warning);
  EXPECT_LE(tex_line_pos, tex_line_end);
}

TEST_F(DocTexOutput, FinishingAnEmptyLineWritesAnEmptyLineOnlyForABlankInputLine) {
  struct {
    const char *input;
    std::string expected;
  } cases[] = {
      {"", "text\n\n"},
      {" \t\f\r\v", "text\n\n"},
      {"x", "text\n"},
      {"   x", "text\n"},
      {"\xa0", "text\n"},  // bytes of 128 and above are not white space
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    TearDown();
    SetUp();
    set_input_line(c.input);
    put_string("text");
    finish_tex_line();
    finish_tex_line();
    EXPECT_EQ(written(), c.expected);
  }
}

TEST_F(DocTexOutput, FlushingPositionZeroWritesAnEmptyLineAndKeepsTheBuffer) {
  put_string("abc");
  flush_tex_line(0, false, false);
  EXPECT_EQ(tex_line_pos, 3);
  finish_tex_line();
  EXPECT_EQ(written(), "\nabc\n");
  EXPECT_EQ(output_line_number, 3);
}

TEST_F(DocTexOutput, FirstLineLoadsTheMacroPackage) {
  std::string path = testing::TempDir() + "doc_tex_output_first_line.tex";
  ASSERT_TRUE(open_output(tex_file, path.c_str()));
  start_tex_output();
  EXPECT_EQ(active_output, &tex_file);
  finish_tex_line();
  put_string("\\M{1}");
  finish_tex_line();
  close_output(tex_file);
  EXPECT_EQ(read_file(path), "\\input druxmac\n\\M{1}\n");
  EXPECT_EQ(output_line_number, 3);
}

TEST_F(DocTexOutput, SectionNumbersAndNames) {
  int16_t saved_tool = tool_kind;
  auto saved_matches = entry_matches;
  auto saved_init = init_identifier;
  tool_kind = code_tool_kind;
  entry_matches = [](name_index p, const char *first, int length, int) {
    return std::memcmp(name_chars(p), first, size_t(length)) == 0;
  };
  init_name_table();
  name_index p = lookup_identifier("x_$y", nullptr, 0);
  section_changed[7] = 1;
  put_section_number(12);
  put_char(' ');
  put_section_number(7);
  put_char(' ');
  put_name(p, true);
  put_char(' ');
  put_name(p, false);
  finish_tex_line();
  section_changed[7] = 0;
  tool_kind = saved_tool;
  entry_matches = saved_matches;
  init_identifier = saved_init;
  EXPECT_EQ(written(), "12 7\\* {x\\_\\$y} {x_$y}\n");
}

}  // namespace
