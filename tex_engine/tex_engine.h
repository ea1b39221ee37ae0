// The bundled TeX engine: e-TeX, compiled to native code at build time, with
// the plain format DRUX dumps and the font metrics it ships.
#pragma once

#include <filesystem>

namespace drux::tex_engine {

struct Job {
  std::filesystem::path tex_file;    // prog.tex (the job name is its stem)
  std::filesystem::path output_dir;  // <job>.dvi and <job>.log are written here
};

struct Outcome {
  bool dvi_written = false;
  std::filesystem::path dvi_file, log_file;
  int pages = 0, errors = 0, warnings = 0;
};

// Typesets the job in TeX's batch mode: every error is recovered as TeX
// recovers, and the pages are written. TeX's errors, and its overfull and
// underfull boxes as warnings, are reported through common/'s diagnostics.
// Files are read from the TeX file's directory, the output directory, the
// current directory, each directory of DRUXINPUTS (separated by ':'), then
// share_dir()/tex and share_dir()/fonts/tfm.
Outcome typeset(const Job &job);

// <directory of the running program>/../share/drux: the format, the macros,
// the pool and the fonts.
std::filesystem::path share_dir();

}  // namespace drux::tex_engine
