// In-process fuzzing of a DRUX program with libFuzzer: the input bytes
// become the program's input files in a scratch directory, and the program
// runs there through its whole-run entry point.
//
// A target is one call:
//
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
//     return fuzz_one_input(code_tool::run_code_tool, "druxcode", fuzz_inputs::source, data, size);
//   }
//
// The harness changes the working directory once, to a scratch directory of
// its own (made with mkdtemp under TMPDIR, else /dev/shm, else /tmp); give
// libFuzzer its corpus directories and artifact prefix as absolute paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "capacity.h"

// How the input bytes become files.
enum class fuzz_inputs {
  source,             // every byte is the literate source, fuzz.q; no change file
  source_and_change,  // the bytes before the first NUL are fuzz.q, the bytes after it
                      // the change file fuzz.ch (empty when there is no NUL)
};

// Writes the input files, runs `run` with the arguments `program` fuzz.q
// (and fuzz.ch), catching the end of the run, and removes every file the run
// wrote.  The run may open only files of the scratch directory (and the
// null device), at most 100 of them; every other name is refused as if it
// could not be opened.  What it writes to a file is counted, not kept, and a
// write past 256 KB fails.  Returns 0.
int fuzz_one_input(int (*run)(int argc, char **argv), const char *program, fuzz_inputs inputs, const uint8_t *data,
                   size_t size);

// The store sizes of fuzzing runs, set as DRUXCAPACITY for the inputs of
// even length: for every store the larger of the two programs' classic
// sizes, listed rather than named "classic" so that a full store also goes
// through the line that names its setting.  Inputs of odd length run with
// DRUXCAPACITY unset and stores that start at the classic sizes and grow.  The default sizes would be reserved afresh
// for every run, many megabytes each time, and an input of a few kilobytes
// cannot fill more than these anyway.
inline const char *fuzz_capacities() {
  static std::string list;
  if (list.empty()) {
    capacity_sizes code = classic_capacities(0), doc = classic_capacities(1);
    for (int s = 0; s < setting_count; s++) {
      if (s > 0) list += ',';
      list += capacity_settings[s].name;
      list += '=';
      list += std::to_string(code.size[s] > doc.size[s] ? code.size[s] : doc.size[s]);
    }
  }
  return list.c_str();
}
