// The command line, the files and the messages of druxpdf:
//
//   druxpdf [options] texfile[.tex] [outfile[.pdf]]
//
// typesets texfile.tex with the TeX engine that comes with DRUX (its DVI
// file and log in the current directory) and writes outfile.pdf (by default
// the TeX file's name without its directory, with .pdf, in the current
// directory).  A file named with .dvi is not typeset but read as it is.
#include "driver.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "companion_command.h"
#include "file_replacement.h"
#include "pdf_writer.h"

#ifdef DRUX_HAVE_TEX_ENGINE
#include "diagnostics.h"
#include "tex_engine.h"
#endif

#ifndef DRUX_VERSION
#define DRUX_VERSION "3.61"
#endif

namespace pdf_tool {

namespace {

constexpr const char *banner = "This is DRUXPDF (Version " DRUX_VERSION ")\n";
constexpr const char *usage = "Usage: druxpdf [options] texfile[.tex] [outfile[.pdf]]\n";


bool read_file(const std::string &name, std::string &text) {
  std::FILE *f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  char block[1 << 16];
  bool ok = true;
  for (;;) {
    size_t n = std::fread(block, 1, sizeof block, f);
    text.append(block, n);
    if (n < sizeof block) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  return ok;
}

bool is_directory(const std::string &name) {
  struct stat s;
  return stat(name.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// Where the fonts are: DRUXFONTS when it is set, else share/drux/fonts
// beside the directory of the program (the build tree's bin/ and an
// installation's bin/ alike).
std::string font_dir() {
  if (const char *env = std::getenv("DRUXFONTS"); env && *env) return env;
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "share/drux/fonts";
  std::string path(exe, size_t(n));
  path.erase(path.find_last_of('/') + 1);
  return path + "../share/drux/fonts";
}

}  // namespace

int run_pdf_tool(int argc, char **argv) {
  const companion_command command{
      banner, usage,
      "Typesets the TeX file that druxdoc wrote (with its index and list of section\n"
      "names) on the TeX engine that comes with DRUX, and writes the document as a PDF\n"
      "with links, destinations and an outline.  A file named with .dvi is read as it is.\n",
      ".tex", ".pdf"};
  companion_arguments arguments;
  if (int status = read_companion_arguments(argc, argv, command, arguments); status >= 0) return status;
  bool show_closing = arguments.show_closing;
  std::string in_name = arguments.in_name, pdf_name = arguments.out_name;

  std::string_view in_view = in_name;
  size_t slash = in_view.find_last_of('/');
  std::string_view file_part = slash == std::string_view::npos ? in_view : in_view.substr(slash + 1);
  size_t dot = extension_dot(in_view);
  std::string base(in_view.substr(0, dot == std::string_view::npos ? in_view.size() : dot));
  std::string job(file_part.substr(0, file_part.find_last_of('.')));
  if (pdf_name.empty()) pdf_name = job + ".pdf";
  bool given_dvi = dot != std::string_view::npos && in_view.substr(dot) == ".dvi";

  // The PDF is never written over a file read.
  file_identity pdf_id = identify_file(pdf_name.c_str());
  for (std::string input : {in_name, base + ".idx", base + ".scn", given_dvi ? in_name : job + ".dvi"}) {
    if (pdf_id == identify_file(input.c_str())) return fatal("! Output file is also an input: ", pdf_name);
  }
  std::string fonts = font_dir();
  if (!is_directory(fonts + "/tfm")) return fatal("! Cannot find the fonts' metrics in ", fonts + "/tfm");

  std::string dvi_name = in_name;
  int tex_errors = 0, tex_warnings = 0;
  if (!given_dvi) {
#ifdef DRUX_HAVE_TEX_ENGINE
    std::FILE *probe = std::fopen(in_name.c_str(), "rb");
    if (!probe) return fatal("! Cannot open input file ", in_name);
    std::fclose(probe);
    // TeX's errors and warnings are reported at their places, as the
    // other programs report theirs.
    diagnostic_program = "druxpdf";
    located_diagnostics = true;
    std::fflush(stdout);
    drux::tex_engine::Outcome typeset = drux::tex_engine::typeset({in_name, "."});
    if (!typeset.dvi_written) return fatal("! TeX wrote no pages for ", in_name);
    dvi_name = typeset.dvi_file.string();
    tex_errors = typeset.errors;
    tex_warnings = typeset.warnings;
#else
    return fatal("! This druxpdf was built without the TeX engine; give it the DVI file of ", in_name);
#endif
  }

  std::string dvi;
  if (!read_file(dvi_name, dvi)) return fatal("! Cannot open input file ", dvi_name);
  font_directory font_files(fonts);
  pdf_settings settings;
  settings.producer = "DRUX " DRUX_VERSION;
  pdf_document doc = dvi_to_pdf(dvi, font_files, settings);
  if (!doc.is_dvi) {
    // The writer's one warning says why.
    std::string why = doc.warnings.empty() ? "" : " (" + doc.warnings.front().substr(2) + ")";
    return fatal("! Not a DVI file: ", dvi_name + why);
  }

  // Written beside the old PDF and put in its place whole.
  switch (replace_whole_file(pdf_name.c_str(), {doc.pdf.data(), doc.pdf.size()})) {
    case replacement_outcome::not_opened: return fatal("! Cannot open output file ", pdf_name);
    case replacement_outcome::not_written: return fatal("! Cannot write output file ", pdf_name);
    case replacement_outcome::written: break;
  }

  for (const std::string &w : doc.warnings) {
    say(w);
    say("\n");
  }
  say("Output written on " + pdf_name + " (" + std::to_string(doc.pages) + (doc.pages == 1 ? " page" : " pages") +
      ", " + std::to_string(doc.pdf.size()) + " bytes).\n");
  if (tex_errors > 0) say("(Pardon me, but I think I spotted something wrong.)\n");
  else if (!doc.warnings.empty() || tex_warnings > 0) say("(Did you see the warning message above?)\n");
  else if (show_closing) say("(No errors were found.)\n");
  std::fflush(stdout);
  return tex_errors > 0 ? 1 : 0;
}

}  // namespace pdf_tool
