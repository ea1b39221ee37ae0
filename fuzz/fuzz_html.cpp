// libFuzzer target: the input bytes are the TeX file, index and list of
// section names given to druxhtml's converter, separated by NUL bytes. The
// TeX file gets druxdoc's first line when it lacks it, so that every input
// reaches the conversion. The target fails on a page larger than 50 times
// its input plus 1 MB, and on a conversion that takes more than a second
// of processor time.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstdint>
#include <string>
#include <string_view>

#include "converter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view input(reinterpret_cast<const char *>(data), size);
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    size_t nul = i < 2 ? input.find('\0') : std::string_view::npos;
    parts[i] = input.substr(0, nul);
    if (nul == std::string_view::npos) break;
    input.remove_prefix(nul + 1);
  }
  std::string tex(parts[0]);
  if (!tex.starts_with(html_tool::druxdoc_first_line)) tex.insert(0, html_tool::druxdoc_first_line);
  html_tool::conversion result;
  // Processor time, which a loaded machine does not inflate as it does
  // the time on the clock.
  std::clock_t start = std::clock();
  html_tool::convert(html_tool::document{tex, parts[1], parts[2], "fuzz"}, result);
  double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
  size_t input_bytes = tex.size() + parts[1].size() + parts[2].size();
  if (result.page.size() > 50 * input_bytes + (size_t(1) << 20)) {
    std::fprintf(stderr, "page of %zu bytes from %zu bytes of input\n", result.page.size(), input_bytes);
    std::abort();
  }
  if (seconds > 1.0) {
    std::fprintf(stderr, "conversion took %.2f s\n", seconds);
    std::abort();
  }
  return 0;
}
