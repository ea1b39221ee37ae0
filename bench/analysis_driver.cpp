// Runs the language server's analysis of one file a number of times, as the
// server's worker does after each edit, and prints the time of each run:
// for profiling the analysis without a client (bench/README.md).
//
//     druxls_analysis_driver FILE [RUNS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "analysis.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: druxls_analysis_driver FILE [RUNS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int runs = argc > 2 ? std::atoi(argv[2]) : 1;
  lang_server::analysis_input input;
  input.source_path = lang_server::normal_path(argv[1][0] == '/' ? std::string(argv[1]) : std::string(std::getenv("PWD")) + "/" + argv[1]);
  for (int k = 0; k < runs; k++) {
    // Each run reads the text with one byte more or less at its end, as
    // after an edit.
    lang_server::open_texts texts;
    texts[input.source_path] = lang_server::make_source_file(input.source_path, k % 2 == 0 ? text : text + "\n");
    auto start = std::chrono::steady_clock::now();
    auto a = lang_server::analysis::run(input, texts);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("run %d: %.1f ms, %zu diagnostics, %zu sections\n", k + 1, ms, a->diagnostics.size(), a->sections.size());
  }
  return 0;
}
