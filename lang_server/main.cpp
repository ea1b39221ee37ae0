// Entry point of druxls, the language server: the protocol on standard
// input and output.
#include <unistd.h>

#include <cstring>

#include "server.h"

// The first argument other than "--stdio" settles the run: "--version" and "--help" return 0, an
// unknown one prints the usage and returns 1. All this happens before the transport exists, so the
// text never mixes with protocol messages.
int main(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("This is DRUXLS (Version 3.61)\n", stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "--stdio") != 0) {
      std::fputs("Usage: druxls [--stdio]\nA language server for literate sources: the Language Server Protocol\n"
                 "on standard input and output.\n  --stdio    the protocol on standard input and output (the default)\n"
                 "  --help     print this help and stop\n  --version  print the banner line and stop\n",
                 stdout);
      return std::strcmp(argv[i], "--help") == 0 ? 0 : 1;
    }
  }
  // Declared before the server that is built on it, so it is destroyed after it.
  lang_server::transport channel(STDIN_FILENO, STDOUT_FILENO);
  lang_server::server server(channel);
  return server.serve();
}
