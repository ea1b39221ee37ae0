// libFuzzer target: the input bytes are a TeX log, a line map and a TeX
// file, separated by NUL bytes. The map and the TeX file are written to a
// scratch directory of the process, and the log is reported at the places
// the map gives; the log is also read with lines broken at other widths.
// The target fails on a report that takes more than a second of processor
// time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "diagnostics.h"
#include "log_places.h"
#include "terminal.h"

namespace {

void write_file(const std::string &path, std::string_view bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string dir;
  if (dir.empty()) {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz_tex_log.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    terminal_silenced = true;
    located_diagnostics = true;
  }
  std::string_view input(reinterpret_cast<const char *>(data), size);
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    size_t nul = i < 2 ? input.find('\0') : std::string_view::npos;
    parts[i] = input.substr(0, nul);
    if (nul == std::string_view::npos) break;
    input.remove_prefix(nul + 1);
  }
  write_file(dir + "/prog.tex.lines", parts[1]);
  write_file(dir + "/prog.tex", parts[2]);
  std::clock_t start = std::clock();
  drux::tex_engine::report_tex_log(parts[0], dir + "/prog.tex", {dir});
  for (size_t width : {size_t(1), size_t(7), size_t(0)}) drux::tex_engine::read_tex_log(parts[0], width);
  double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
  reset_diagnostics();
  if (seconds > 1.0) {
    std::fprintf(stderr, "report took %.2f s\n", seconds);
    std::abort();
  }
  return 0;
}
