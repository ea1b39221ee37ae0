// Output files: the bytes arrive in order whatever the sizes of the pieces,
// and the end of a run closes every file still open.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "output_file.h"
#include "run_frame.h"
#include "whole_run.h"

namespace {

using whole_run::read_file;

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
  std::remove(a.c_str());
  std::remove(b.c_str());
  ASSERT_TRUE(open_output(first, a.c_str()));
  ASSERT_TRUE(open_output(second, b.c_str()));
  write_output(first, "one", 3);
  put_output(second, '2');
  close_open_outputs();
  EXPECT_EQ(first.file, nullptr);
  EXPECT_EQ(second.file, nullptr);
  // Finished files take their targets' places only when put in place.
  EXPECT_NE(access(a.c_str(), F_OK), 0);
  EXPECT_EQ(read_file(a), "one");
  EXPECT_EQ(read_file(b), "2");
  // Discarding (a stopped run, a reset) leaves the old file as it was, both
  // for a file still open and for one finished but not yet in place.
  ASSERT_TRUE(open_output(first, a.c_str()));
  write_output(first, "lost", 4);
  ASSERT_TRUE(open_output(second, b.c_str()));
  put_output(second, '3');
  close_output(second);
  discard_open_outputs();
  EXPECT_EQ(first.file, nullptr);
  EXPECT_EQ(read_file(a), "one");
  EXPECT_EQ(read_file(b), "2");
}

// A stream that takes nothing: every write fails, as on a full disk, and the
// C library still counts every byte of a large write as taken.
ssize_t refuse(void *, const char *, size_t) {
  errno = ENOSPC;
  return -1;
}
FILE *open_refusing(const char *, const char *mode) {
  cookie_io_functions_t io{nullptr, refuse, nullptr, nullptr};
  return fopencookie(nullptr, mode, io);
}
void throw_run_ended(int status) { throw run_ended{status}; }

TEST(OutputFile, AFailedWriteStopsTheRunOnce) {
  const struct {
    const char *label;
    void (*write)();
  } ways[] = {
      {"a block larger than the buffer", [] {
         std::string block(output_file::buffer_size + 1, 'x');
         write_output(first, block.data(), block.size());
       }},
      {"the buffer handed over when full", [] {
         for (size_t i = 0; i <= output_file::buffer_size; i++) put_output(first, 'x');
       }},
      {"the rest handed over at the close", [] {
         write_output(first, "x", 1);
         close_output(first);
       }},
      {"the rest handed over at the end of the run", [] {
         write_output(first, "x", 1);
         close_open_outputs();
       }},
  };
  file_open_hook = open_refusing;
  run_exit_hook = throw_run_ended;
  for (const auto &way : ways) {
    SCOPED_TRACE(way.label);
    reset_front_end();
    ASSERT_TRUE(open_output(first, "refused.out"));
    testing::internal::CaptureStdout();
    int status = -1;
    try {
      way.write();
    } catch (const run_ended &ended) {
      status = ended.status;
    }
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "! Cannot write output file refused.out\n(That was a fatal error, my friend.)\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(first.file, nullptr);
  }
  reset_front_end();
}

TEST(OutputFile, NamesThatCannotBeOpenedAreRefused) {
  EXPECT_FALSE(open_output(first, (testing::TempDir() + "no/such/dir.c").c_str()));
  EXPECT_FALSE(open_output(first, std::string(FILENAME_MAX, 'n').c_str()));
  EXPECT_EQ(first.file, nullptr);
}

}  // namespace
