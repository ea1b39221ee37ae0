// Merged lines and change marks as the tools see them through next_line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "run_frame.h"
#include "source_reader.h"

namespace {

void write_file(const std::string &path, const std::string &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Reads the merged input, counting a section at every line that starts
// with "@ " as the tools do; returns the delivered lines.
std::vector<std::string> merged(const std::string &source, const std::string &change) {
  // Each test runs in a process of its own, possibly beside the others.
  std::string dir = testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name();
  write_file(dir + "src.q", source);
  write_file(dir + "src.ch", change);
  source_name = dir + "src.q";
  change_name = dir + "src.ch";
  reset_source_reader();
  testing::internal::CaptureStdout();
  open_sources();
  std::vector<std::string> lines;
  while (next_line()) {
    if (line_end - line_buf >= 2 && line_buf[0] == '@' && line_buf[1] == ' ') cur_section++;
    lines.emplace_back(line_buf, line_end);
  }
  EXPECT_EQ(line_end, line_buf);  // the end of the input is an empty line
  EXPECT_FALSE(next_line());
  testing::internal::GetCapturedStdout();
  source_open = false;
  return lines;
}

using lines = std::vector<std::string>;

TEST(SourceReader, ChangeBlocksReplaceLinesAndMarkSections) {
  const std::string source = "limbo\n@ one\na\nb\n@ two\nc\n@ three\nd";
  // Replacing ordinary lines marks the current section.
  EXPECT_EQ(merged(source, "@x\nb\n@y\nB\nB2\n@z\n"), (lines{"limbo", "@ one", "a", "B", "B2", "@ two", "c", "@ three", "d"}));
  EXPECT_EQ(section_changed[1], 1);
  EXPECT_EQ(section_changed[2], 0);
  // A block that starts at a section start marks the section it delivers.
  EXPECT_EQ(merged(source, "@X\n@ two\n@Y\n@ TWO\n@Z\n"), (lines{"limbo", "@ one", "a", "b", "@ TWO", "c", "@ three", "d"}));
  EXPECT_EQ(section_changed[1], 0);
  // A section start replaced by ordinary text marks the current section.
  EXPECT_EQ(merged(source, "@x\n@ two\nc\n@y\nmerged\n@z\n"), (lines{"limbo", "@ one", "a", "b", "merged", "@ three", "d"}));
  EXPECT_EQ(section_changed[1], 1);
  EXPECT_EQ(section_changed[2], 0);
  // The last line without a newline can be replaced, and nothing is delivered twice.
  EXPECT_EQ(merged(source, "@x\nd\n@y\n@z\n"), (lines{"limbo", "@ one", "a", "b", "@ two", "c", "@ three"}));
  EXPECT_EQ(section_changed[3], 1);
}

TEST(SourceReader, IncludesInsideReplacementText) {
  write_file(testing::TempDir() + "inc.q", "i1\ni2");
  std::string change = "@x\nb\n@y\nB\n@i " + testing::TempDir() + "inc.q\nB2\n@z\n";
  EXPECT_EQ(merged("a\nb\nc\n", change), (lines{"a", "B", "i1", "i2", "B2", "c"}));
}

// Change lines as long as source lines: matched whole, replaced whole, and
// the one left unmatched is reported from the grown change buffer.
TEST(SourceReader, LongLinesInChangeBlocks) {
  const std::string k(5000, 'k'), l(20000, 'l'), m(3000, 'm');
  EXPECT_EQ(merged("a\n" + k + "\n" + l + "\nz\n", "@x\n" + k + "\n" + l + "\n@y\n" + m + "\n@z\n"), (lines{"a", m, "z"}));
  EXPECT_EQ(section_changed[0], 1);
  EXPECT_EQ(merged("a\n", "@x\n" + l + "\n@y\n@z\n"), (lines{"a"}));
  testing::internal::CaptureStdout();
  source_open = true;
  check_changes_used();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "\n! Change file entry did not match. (l. 2 of change file)\n" + l + " ");
  source_open = false;
}

}  // namespace
