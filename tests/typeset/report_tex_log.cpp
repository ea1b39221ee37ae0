// Reports a TeX log at the literate source's places, as the typesetting
// command does once TeX has run: the end-to-end test of log_places runs it
// after the test engine.
//
// Usage: report_tex_log LOGFILE TEXFILE [SEARCHDIR...]
// Exit status 1 when the log has an error or cannot be read, 0 otherwise.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "diagnostics.h"
#include "log_places.h"
#include "terminal.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fputs("usage: report_tex_log LOGFILE TEXFILE [SEARCHDIR...]\n", stderr);
    return 2;
  }
  located_diagnostics = true;
  diagnostic_program = "report_tex_log";
  std::vector<std::filesystem::path> search(argv + 3, argv + argc);
  drux::tex_engine::LogTally tally = drux::tex_engine::report_tex_log_file(argv[1], argv[2], search);
  if (!tally.log_found) {
    std::fprintf(stderr, "report_tex_log: cannot read %s\n", argv[1]);
    return 1;
  }
  term_printf("%d page(s), %d error(s), %d warning(s)\n", tally.pages, tally.errors, tally.warnings);
  term_flush();
  return tally.errors > 0 ? 1 : 0;
}
