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

// Reads the arguments into `arguments` and prints the banner when it is
// on: then -1, and the program runs.  Otherwise the exit status: 0 after
// --help or --version is answered, 1 after a wrong number of file names
// (the usage line reported as a fatal error).
int read_companion_arguments(int argc, char **argv, const companion_command &command, companion_arguments &arguments);

// What the program says, on standard output.
void say(std::string_view text);
// A fatal error: the message and the name it is about, then the closing
// line of a fatal error.  Returns the exit status, 1.
int fatal(std::string_view message, std::string_view name);

// The position of the extension's dot in the name's last component, or npos.
size_t extension_dot(std::string_view name);
