// The fuzz harness: scratch directory, input files, the run, clean-up.
#include "fuzz_harness.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "output_file.h"
#include "run_frame.h"

namespace {

// What one run may do with files.
// Both are far above what the seeds need, and low enough that an input which
// includes itself or expands fragments many times over stays cheap: the
// fuzzer keeps such inputs and mutates them often.
constexpr size_t max_output_size = 1 << 18;  // bytes written to one output file
constexpr int max_opens = 100;               // files opened, sources and outputs

// Names the current run opened for writing, to be removed after it, and the
// number of files it opened.
std::vector<std::string> written_files;
int opens_in_run;

void throw_run_ended(int status) { throw run_ended{status}; }

// The terminal output of the runs is thrown away without a system call:
// every diagnostic flushes standard output.
ssize_t discard(void *, const char *, size_t size) { return ssize_t(size); }

// An output file exists on disk (so that opening it fails or succeeds as a
// real one would), but the bytes written to it are only counted: past the
// limit a write fails, and the run stops with its own message.  Fragments
// that use each other many times over would otherwise write without end.
struct counted_output {
  FILE *file;
  size_t written;
};

ssize_t count_output(void *cookie, const char *, size_t size) {
  auto *out = static_cast<counted_output *>(cookie);
  if (size > max_output_size - out->written) {
    errno = EFBIG;
    return -1;
  }
  out->written += size;
  return ssize_t(size);
}

int close_counted_output(void *cookie) {
  auto *out = static_cast<counted_output *>(cookie);
  int result = std::fclose(out->file);
  delete out;
  return result;
}

// Only names inside the scratch directory are opened: a name with a "/"
// could reach any file of the machine (or a device that never ends), so
// it is refused, except the null device that stands for a missing change
// file.  A source that includes itself several times is read a number of
// times exponential in the nesting depth, so a run opens at most max_opens
// files.
FILE *open_in_scratch(const char *name, const char *mode) {
  // The null device may be read (it is the missing change file) but never
  // written: writes to it would escape the size limit.
  bool null_device = mode[0] == 'r' && std::strcmp(name, null_device_name) == 0;
  if (std::strchr(name, '/') != nullptr && !null_device) {
    errno = EACCES;
    return nullptr;
  }
  if (++opens_in_run > max_opens) {
    errno = EMFILE;
    return nullptr;
  }
  FILE *file = std::fopen(name, mode);
  // The null device is never one of the run's own files: it is not counted
  // and, above all, never removed after the run.
  if (file == nullptr || mode[0] != 'w' || std::strcmp(name, null_device_name) == 0) return file;
  written_files.emplace_back(name);
  cookie_io_functions_t counted{nullptr, count_output, nullptr, close_counted_output};
  FILE *stream = fopencookie(new counted_output{file, 0}, mode, counted);
  if (stream == nullptr) std::abort();
  return stream;
}

void write_file(const char *name, const uint8_t *data, size_t size) {
  FILE *file = std::fopen(name, "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::perror(name);
    std::abort();
  }
}

std::string scratch_dir;

void remove_scratch_dir() {
  for (const char *name : {"fuzz.q", "fuzz.ch"}) std::remove(name);
  for (const std::string &name : written_files) std::remove(name.c_str());
  if (chdir("/") == 0) rmdir(scratch_dir.c_str());
}

// Once per process: the scratch directory becomes the working directory,
// the terminal output is thrown away, and the run's exits, file
// opens and file sizes are taken in hand.
void set_up_process() {
  // Each run writes and removes a few small files: memory is much faster
  // than a disk for that.
  const char *tmp = std::getenv("TMPDIR");
  if (tmp == nullptr || *tmp == '\0') tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(tmp) + "/drux-fuzz-XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  if (mkdtemp(path.data()) == nullptr || chdir(path.data()) != 0) {
    std::perror("scratch directory");
    std::abort();
  }
  scratch_dir = path.data();
  std::atexit(remove_scratch_dir);
  cookie_io_functions_t sink{nullptr, discard, nullptr, nullptr};
  std::fflush(stdout);
  stdout = fopencookie(nullptr, "w", sink);
  if (stdout == nullptr) std::abort();
  unsetenv("DRUXINPUTS");
  setenv("DRUXCAPACITY", fuzz_capacities(), 1);
  run_exit_hook = throw_run_ended;
  file_open_hook = open_in_scratch;
}

}  // namespace

// The programs allocate only their stores, once per run, so a small
// quarantine and no filling of fresh blocks cost no findings and keep each
// run cheap and the memory flat.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=16:max_malloc_fill_size=0"; }

int fuzz_one_input(int (*run)(int argc, char **argv), const char *program, fuzz_inputs inputs, const uint8_t *data,
                   size_t size) {
  static bool process_ready = false;
  if (!process_ready) {
    set_up_process();
    process_ready = true;
  }
  char program_arg[64], source_arg[] = "fuzz.q", change_arg[] = "fuzz.ch";
  std::snprintf(program_arg, sizeof program_arg, "%s", program);
  char *argv[] = {program_arg, source_arg, change_arg, nullptr};
  int argc = 2;
  if (inputs == fuzz_inputs::source) {
    write_file(source_arg, data, size);
  } else {
    const void *nul = std::memchr(data, 0, size);
    size_t source_size = nul == nullptr ? size : size_t(static_cast<const uint8_t *>(nul) - data);
    write_file(source_arg, data, source_size);
    size_t rest = nul == nullptr ? 0 : size - source_size - 1;
    write_file(change_arg, data + size - rest, rest);
    argc = 3;
  }
  // Inputs of odd length run with stores that start at these sizes and
  // grow, the others with these sizes as caps: both ways of meeting a full
  // store are fuzzed.
  bool growing = size % 2 != 0;
  if (growing) {
    unsetenv("DRUXCAPACITY");
  } else {
    setenv("DRUXCAPACITY", fuzz_capacities(), 1);
  }
  grow_from_classic_sizes = growing;
  opens_in_run = 0;
  try {
    run(argc, argv);
  } catch (const run_ended &) {
  }
  for (const std::string &name : written_files) std::remove(name.c_str());
  written_files.clear();
  return 0;
}
