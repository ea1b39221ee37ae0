// Output files: every file either program writes goes through these, so
// that a failed write, flush or close stops the run instead of leaving a
// short file behind a report of success.  Each is written to a temporary
// beside its target and put in place only at the end of a run that was not
// stopped (file_replacement.h): a fatal stop leaves every earlier output as
// it was, and an output that comes out the same keeps its file untouched.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "file_replacement.h"

// An output file with a buffer of its own: the bytes are handed to the
// stream in large blocks, and every hand-over is checked.
struct output_file {
  static constexpr size_t buffer_size = 1 << 16;
  FILE *file = nullptr;  // null while the file is not open
  size_t fill = 0;       // bytes waiting in the buffer
  output_file *next_open = nullptr;  // the chain of open files
  char name[FILENAME_MAX] = {};      // as opened, for the messages
  replacement_plan plan;             // the target and the temporary written for it
  char buffer[buffer_size];
};

// Every file either program opens, a source or an output, is opened
// through this hook; the default is std::fopen.  A fuzzer replaces it to keep
// its runs inside a scratch directory.  Resets leave it alone.
extern FILE *(*file_open_hook)(const char *name, const char *mode);

// Opens the file for writing.  False when it cannot be opened (a name too
// long for any file, or holding a NUL byte, names no file and is refused the
// same way); the caller reports that.
bool open_output(output_file &out, std::string_view name);

// Hands the buffered bytes to the stream; a short write stops the run with
// "! Cannot write output file " and the name.
void drain_output(output_file &out);
void write_output_block(output_file &out, const char *data, size_t length);

inline void write_output(output_file &out, const char *data, size_t length) {
  if (length <= output_file::buffer_size - out.fill) {
    std::memcpy(out.buffer + out.fill, data, length);
    out.fill += length;
    return;
  }
  write_output_block(out, data, length);
}

inline void put_output(output_file &out, char c) {
  if (out.fill == output_file::buffer_size) drain_output(out);
  out.buffer[out.fill++] = c;
}

// Writes what is buffered, then flushes and closes the stream, checking
// each step; a failure stops the run like a failed write.  Does nothing
// when the file is not open.  The finished file waits for
// put_outputs_in_place.
void close_output(output_file &out);

// Closes every file still open, in the order they were opened: the end of
// every run that was not stopped goes through this.
void close_open_outputs();

// Puts every finished output in place of its target, in the order they
// were finished; a target that cannot be replaced stops the run.
void put_outputs_in_place();

// Closes every file still open without writing what is buffered and
// without reports, and removes every temporary, finished or not: the end of
// a stopped run, and the return of the front end to its start.
void discard_open_outputs();

// No output is ever written over a file the run reads.  Each input the
// source reader opens, and each file the run will write, is noted; when an
// output turns out to be one of the inputs the run stops with
// "! Output file is also an input: " and the output's name.  Files that
// do not exist yet cannot be inputs; devices, pipes and terminals lose
// nothing when written and streams that are no files of the system (a
// language server's texts) are not compared.
// The reader reports a clash itself, so that the message cites the line
// that opened the input: this returns the output's name, or null.
const char *note_input_file(std::FILE *stream);
void note_output_target(const char *name);
[[noreturn]] void refuse_output_over_input(const char *output_name);
