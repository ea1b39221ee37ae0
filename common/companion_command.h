// The command line of the programs that work on what druxdoc wrote
// (druxhtml, druxtex, druxpdf):
//
//   program [options] infile[.ext] [outfile[.ext]]
//
// with --help and --version answered wherever they stand among the
// arguments, and the options b (banner) and h (the closing "no errors"
// line) as letters after + (on) or - (off).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct companion_command {
  const char *banner;  // the banner line, ended
  const char *usage;   // "Usage: ...", ended
  const char *about;   // what --help says after the usage line, before the options
  const char *in_extension;   // added to an input name without an extension
  const char *out_extension;  // the same for the output; nullptr: no output name is taken
};

struct companion_arguments {
  bool show_banner = true;
  bool show_closing = true;
  std::string in_name;   // with its extension
  std::string out_name;  // with its extension; empty when not given
};

enum class companion_reading {
  run,       // the arguments are in companion_arguments; the banner is out when asked for
  answered,  // --help or --version was answered: exit 0
  bad,       // a wrong number of file names: the usage line was reported as fatal, exit 1
};

companion_reading read_companion_arguments(int argc, char **argv, const companion_command &command,
                                           companion_arguments &arguments);

// The position of the extension's dot in the name's last component, or npos.
size_t extension_dot(std::string_view name);
