// Build-time tool: writes the engine's string pool file (tex.pool) from the
// memory image its package ships (core.dump, uncompressed), which holds the
// pool of a finished run.
//
//   make_pool core.dump tex.pool
//
// The image's str_pool begins with the text "^^@^^A^^B^^C" (the printable
// forms of characters 0 to 3) and its str_start array is little-endian
// 32-bit offsets beginning 0, 3, 6, 9, 12. Strings 256 (the first after the
// single characters) up to "displaywidowpenalties" are the engine's own; a
// pool file lists them one a line (two-digit length, then the string),
// then "*" and the checksum compiled into the engine.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

constexpr long pool_checksum = 268807875;

int fail(const char *what) {
  std::fprintf(stderr, "make_pool: %s\n", what);
  return 1;
}

uint32_t le32(std::string_view image, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(image[at + size_t(i)]);
  return v;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) return fail("usage: make_pool core.dump tex.pool");
  std::ifstream in(argv[1], std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) return fail("cannot read the image");
  size_t pool_at = image.find("^^@^^A^^B^^C");
  const char starts[20] = {0, 0, 0, 0, 3, 0, 0, 0, 6, 0, 0, 0, 9, 0, 0, 0, 12, 0, 0, 0};
  size_t start_at = image.find(std::string_view(starts, sizeof starts));
  if (pool_at == std::string::npos || start_at == std::string::npos) return fail("the image holds no string pool");
  std::string out;
  for (size_t i = 256;; ++i) {
    if (start_at + 4 * (i + 2) > image.size() || i > 5000) return fail("the image's string pool has no end");
    uint32_t b = le32(image, start_at + 4 * i), e = le32(image, start_at + 4 * (i + 1));
    if (e < b || e - b > 99 || pool_at + e > image.size()) return fail("the image has an unexpected string pool");
    std::string_view s(image.data() + pool_at + b, e - b);
    char length[3];
    std::snprintf(length, sizeof length, "%02u", unsigned(s.size()));
    out += length;
    out += s;
    out += '\n';
    if (s == "displaywidowpenalties") break;
  }
  out += "*" + std::to_string(pool_checksum) + "\n";
  std::ofstream pool(argv[2], std::ios::binary);
  pool << out;
  pool.close();
  if (!pool) return fail("cannot write the pool file");
  return 0;
}
