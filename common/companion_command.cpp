// The command line shared by druxhtml, druxtex and druxpdf.
#include "companion_command.h"

#include <cstdio>
#include <cstring>

// Writes by length, so the view needs no terminating zero; `fatal` passes a cut-off usage line
// this way.
void say(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

int fatal(std::string_view message, std::string_view name) {
  say(message);
  say(name);
  say("\n(That was a fatal error, my friend.)\n");
  std::fflush(stdout);
  return 1;
}

size_t extension_dot(std::string_view name) {
  size_t slash = name.find_last_of('/');
  size_t dot = name.find_last_of('.');
  // A dot before the last slash belongs to a directory: "v1.2/notes" has no extension, while
  // "v1.2/notes.x" has its dot at 10.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return std::string_view::npos;
  }
  return dot;
}

int read_companion_arguments(int argc, char **argv, const companion_command &command, companion_arguments &arguments) {
  // A pass of its own, so that --help or --version further along is answered before the banner or
  // a usage error is printed.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      say(command.usage);
      say(command.about);
      say("Options are letters after + (on) or - (off); several may share one argument (-bh).\n"
          "  b  print the banner line (on)\n"
          "  h  print \"(No errors were found.)\" after a clean run (on)\n"
          "  --help     print this text and stop\n"
          "  --version  print the banner line and stop\n");
      std::fflush(stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      say(command.banner);
      std::fflush(stdout);
      return 0;
    }
  }
  int most_files = command.out_extension != nullptr ? 2 : 1;
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // A lone "-" counts as a file name, but a lone "+" is an option without letters and changes
    // nothing.
    if (!arg.empty() && (arg[0] == '+' || (arg[0] == '-' && arg.size() > 1))) {
      bool on = arg[0] == '+';
      for (char c : arg.substr(1)) {
        if (c == 'b') arguments.show_banner = on;
        else if (c == 'h') arguments.show_closing = on;
      }
      continue;
    }
    if (files == 0) {
      arguments.in_name = arg;
      if (extension_dot(arg) == std::string_view::npos) arguments.in_name += command.in_extension;
    } else if (files == 1 && most_files == 2) {
      arguments.out_name = arg;
      if (extension_dot(arg) == std::string_view::npos) arguments.out_name += command.out_extension;
    }
    // Counting one name past the limit is what marks the excess: with most_files 2, a third name
    // makes files 3, and the test below fails the run. Arguments after it are not read.
    if (++files > most_files) break;
  }
  if (arguments.show_banner) say(command.banner);
  if (files == 0 || files > most_files || arguments.in_name.empty()) {
    std::string_view usage = command.usage;
    // The usage text ends in a newline and `fatal` starts its closing line with another, so the
    // last character is dropped.
    return fatal("! ", usage.substr(0, usage.size() - 1));
  }
  return -1;
}
