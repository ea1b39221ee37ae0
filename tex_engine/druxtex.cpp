// druxtex, the bundled TeX engine as a command:
//
//   druxtex [options] texfile[.tex]
//
// typesets texfile.tex with the plain format and writes texfile.dvi and
// texfile.log (the TeX file's name without its directory) in the current
// directory. TeX runs in batch mode: errors are recovered as TeX recovers
// them and the pages are written; each error, and each overfull or
// underfull box as a warning, is reported at its place. The exit status is
// 1 after an error, 0 otherwise.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "companion_command.h"
#include "diagnostics.h"
#include "tex_engine.h"
#include "terminal.h"

#ifndef DRUX_VERSION
#define DRUX_VERSION "3.61"
#endif

namespace {

constexpr const char *banner = "This is DRUXTEX (Version " DRUX_VERSION ")\n";
constexpr const char *usage = "Usage: druxtex [options] texfile[.tex]\n";

}  // namespace

int main(int argc, char **argv) {
  diagnostic_program = "druxtex";
  located_diagnostics = true;
  const companion_command command{
      banner, usage,
      "Typesets the TeX file with DRUX's TeX engine and plain format, and writes its\n"
      "pages (texfile.dvi) and TeX's log (texfile.log) in the current directory.\n"
      "TeX runs in batch mode: every error is recovered and the pages are written.\n",
      ".tex", nullptr};
  companion_arguments arguments;
  if (int status = read_companion_arguments(argc, argv, command, arguments); status >= 0) return status;
  bool show_closing = arguments.show_closing;
  const std::string &tex_name = arguments.in_name;
  std::FILE *probe = std::fopen(tex_name.c_str(), "rb");
  if (!probe) return fatal("! Cannot open input file ", tex_name);
  std::fclose(probe);

  drux::tex_engine::Job job;
  job.tex_file = tex_name;
  job.output_dir = ".";
  drux::tex_engine::Outcome outcome = drux::tex_engine::typeset(job);
  if (outcome.dvi_written) {
    term_printf("Output written on %s (%d page%s).\n", outcome.dvi_file.filename().c_str(), outcome.pages,
                outcome.pages == 1 ? "" : "s");
  } else {
    term_write("No pages of output.\n");
  }
  if (outcome.errors > 0) term_write("(Pardon me, but I think I spotted something wrong.)\n");
  else if (outcome.warnings > 0) term_write("(Did you see the warning message above?)\n");
  else if (show_closing) term_write("(No errors were found.)\n");
  term_flush();
  return outcome.errors > 0 ? 1 : 0;
}
