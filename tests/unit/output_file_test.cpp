// Output files: the bytes arrive in order whatever the sizes of the pieces,
// and the end of a run closes every file still open.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "output_file.h"

namespace {

std::string read_file(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "<missing>";
  std::string text;
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, got);
  std::fclose(f);
  return text;
}

std::string test_path(const char *suffix) {
  return testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
}

output_file first, second;

TEST(OutputFile, PiecesOfEverySizeArriveInOrder) {
  const size_t full = output_file::buffer_size;
  // Pieces that fit, that fill the buffer exactly, that are larger than the
  // whole buffer, and single characters between them.
  const size_t sizes[] = {1, full - 1, 1, full, 3, 2 * full + 5, full - 2, 0, 7};
  std::string path = test_path(".out"), expected;
  ASSERT_TRUE(open_output(first, path.c_str()));
  char next = 'a';
  for (size_t size : sizes) {
    std::string piece(size, next);
    write_output(first, piece.data(), piece.size());
    put_output(first, '|');
    expected += piece + '|';
    next = next == 'z' ? 'a' : char(next + 1);
  }
  close_output(first);
  EXPECT_EQ(first.file, nullptr);
  close_output(first);  // closing a closed file does nothing
  EXPECT_EQ(read_file(path), expected);
}

TEST(OutputFile, EndOfRunClosesWhatIsStillOpen) {
  std::string a = test_path(".a"), b = test_path(".b");
  ASSERT_TRUE(open_output(first, a.c_str()));
  ASSERT_TRUE(open_output(second, b.c_str()));
  write_output(first, "one", 3);
  put_output(second, '2');
  close_open_outputs();
  EXPECT_EQ(first.file, nullptr);
  EXPECT_EQ(second.file, nullptr);
  EXPECT_EQ(read_file(a), "one");
  EXPECT_EQ(read_file(b), "2");
  // Discarding (a reset) closes without writing what waits in the buffer.
  ASSERT_TRUE(open_output(first, a.c_str()));
  write_output(first, "lost", 4);
  discard_open_outputs();
  EXPECT_EQ(first.file, nullptr);
  EXPECT_EQ(read_file(a), "");
}

TEST(OutputFile, NamesThatCannotBeOpenedAreRefused) {
  EXPECT_FALSE(open_output(first, (testing::TempDir() + "no/such/dir.c").c_str()));
  EXPECT_FALSE(open_output(first, std::string(FILENAME_MAX, 'n').c_str()));
  EXPECT_EQ(first.file, nullptr);
}

}  // namespace
