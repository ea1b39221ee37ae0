// Build-time tool: the engine, started as initex from zeroed memory, reads a
// format's source and dumps it.
//
//   dump_format NAME FORMAT_DIR DIR...
//
// reads NAME.tex (found in the DIRs, in order; fonts too), with the string
// pool FORMAT_DIR/tex.pool, and writes FORMAT_DIR/NAME.fmt and NAME.log.
// Fails, showing the log's errors, when the source has any.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>

#include "host.h"

namespace fs = std::filesystem;

int main(int argc, char **argv) {
  if (argc < 4) {
    std::cerr << "usage: dump_format NAME FORMAT_DIR DIR...\n";
    return 2;
  }
  drux::tex_engine::MachineRun run;
  std::string name = argv[1];
  run.format_dir = argv[2];
  run.output_dir = argv[2];
  for (int i = 3; i < argc; ++i) run.search.emplace_back(argv[i]);
  run.first_line = "\\batchmode \\input " + name + " \\dump";
  fs::path format = run.format_dir / (name + ".fmt"), log = run.format_dir / (name + ".log");
  std::error_code ec;
  fs::remove(format, ec);
  drux::tex_engine::MachineOutcome outcome = drux::tex_engine::run_machine(run);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  std::string l;
  bool errors = false;
  while (std::getline(text, l)) {
    if (l.starts_with("! ")) {
      std::cerr << log.string() << ": " << l << "\n";
      errors = true;
    }
  }
  if (outcome.trap != 0) std::cerr << "dump_format: the engine stopped: " << outcome.trap_name << "\n";
  if (!fs::is_regular_file(format, ec)) {
    std::cerr << "dump_format: no format written (see " << log.string() << ")\n";
    return 1;
  }
  if (errors || outcome.trap != 0) {
    fs::remove(format, ec);
    return 1;
  }
  return 0;
}
