// The host side of the engine: one run of its main program with the files it
// may read and where it writes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace drux::tex_engine {

struct MachineRun {
  // The line the engine reads first from its terminal ("&plain \batchmode
  // \input prog", say).
  std::string first_line;
  // Directories a file the engine reads is looked for in, in order, when
  // its name is relative.
  std::vector<std::filesystem::path> search;
  // Where a format (.fmt) and the string pool (tex.pool) are looked for.
  std::filesystem::path format_dir;
  // Where files with relative names are written.
  std::filesystem::path output_dir;
};

struct MachineOutcome {
  bool finished = false;  // the engine reached its final end
  int trap = 0;           // nonzero: the machine stopped on a trap
  std::string trap_name;
  std::string terminal;   // what the engine wrote on its terminal
  // Files \input could not find (read as empty), in order.
  std::vector<std::string> missing_inputs;
};

// Runs the engine once. One run at a time in a process: a second caller
// waits.
MachineOutcome run_machine(const MachineRun &run);

}  // namespace drux::tex_engine
