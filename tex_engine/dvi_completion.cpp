// Completing a DVI file: its commands are read from the preamble on, page by
// page; the file is cut after the last end of page, and the postamble says
// where that page began, how many there are, how deep the stack went and
// which fonts were defined.
#include "dvi_completion.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace drux::tex_engine {

namespace {

enum : uint8_t {
  set1 = 128, set_rule = 132, put1 = 133, put_rule = 137, nop = 138, bop = 139, eop = 140, push = 141, pop = 142,
  right1 = 143, w0 = 147, x0 = 152, down1 = 157, y0 = 161, z0 = 166, fnt_num_0 = 171, fnt1 = 235, xxx1 = 239,
  fnt_def1 = 243, pre = 247, post = 248, post_post = 249
};

uint32_t big_endian(const std::string &d, size_t at, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | uint8_t(d[at + i]);
  return v;
}

void put4(std::string &out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xff);
}

}  // namespace

int complete_dvi(const fs::path &dvi_file) {
  std::string d;
  {
    std::FILE *f = std::fopen(dvi_file.c_str(), "rb");
    if (!f) return 0;
    char block[1 << 16];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) d.append(block, n);
    std::fclose(f);
  }
  if (d.size() < 15 || uint8_t(d[0]) != pre) return 0;
  size_t at = 15 + uint8_t(d[14]);
  const uint32_t num = big_endian(d, 2, 4), den = big_endian(d, 6, 4), mag = big_endian(d, 10, 4);
  std::string fonts;            // each font's definition, the first time it comes
  bool defined[256 * 4] = {};   // by font number, for the small numbers TeX uses
  size_t page_bop = 0, last_bop = 0, end = 0;  // last_bop, end: where the last complete page begins and ends
  uint32_t pages = 0, complete_pages = 0;
  int depth = 0, max_depth = 0;
  bool in_page = false;
  while (at < d.size()) {
    uint8_t op = uint8_t(d[at]);
    size_t length = 1;
    if (op < set1 || op == nop || op == eop || op == push || op == pop || op == w0 || op == x0 || op == y0 ||
        op == z0 || (op >= fnt_num_0 && op < fnt1)) {
      length = 1;
    } else if ((op >= set1 && op < set_rule) || (op >= put1 && op < put_rule)) {
      length = 1 + size_t(op - (op < set_rule ? set1 : put1)) + 1;
    } else if (op == set_rule || op == put_rule) {
      length = 9;
    } else if (op == bop) {
      length = 45;
    } else if (op >= right1 && op < z0 + 5) {
      // right1-4, w1-4, x1-4, down1-4, y1-4, z1-4
      static const uint8_t firsts[] = {right1, w0 + 1, x0 + 1, down1, y0 + 1, z0 + 1};
      length = 0;
      for (uint8_t first : firsts) {
        if (op >= first && op < first + 4) length = 1 + size_t(op - first) + 1;
      }
      if (length == 0) break;
    } else if (op >= fnt1 && op < xxx1) {
      length = 1 + size_t(op - fnt1) + 1;
    } else if (op >= xxx1 && op < fnt_def1) {
      size_t k = size_t(op - xxx1) + 1;
      if (at + 1 + k > d.size()) break;
      length = 1 + k + big_endian(d, at + 1, k);
    } else if (op >= fnt_def1 && op < pre) {
      size_t k = size_t(op - fnt_def1) + 1;
      size_t head = 1 + k + 12;
      if (at + head + 2 > d.size()) break;
      length = head + 2 + uint8_t(d[at + head]) + uint8_t(d[at + head + 1]);
      if (at + length <= d.size()) {
        uint32_t number = big_endian(d, at + 1, k);
        if (number >= sizeof defined || !defined[number]) {
          if (number < sizeof defined) defined[number] = true;
          fonts.append(d, at, length);
        }
      }
    } else {
      break;  // a preamble, a postamble or an undefined command: nothing more to read
    }
    if (at + length > d.size()) break;
    if (op == bop) {
      if (in_page) break;
      in_page = true;
      page_bop = at;
      ++pages;
    } else if (op == eop) {
      if (!in_page || depth != 0) break;
      in_page = false;
      last_bop = page_bop;
      end = at + 1;
      complete_pages = pages;
    } else if (op == push) {
      if (++depth > max_depth) max_depth = depth;
    } else if (op == pop) {
      --depth;
    }
    at += length;
  }
  std::error_code ec;
  if (complete_pages == 0) {
    fs::remove(dvi_file, ec);
    return 0;
  }
  d.resize(end);
  size_t post_at = d.size();
  d += char(post);
  put4(d, uint32_t(last_bop));
  put4(d, num);
  put4(d, den);
  put4(d, mag);
  // The tallest and widest page are not known: those of a letter page, in
  // scaled points.
  put4(d, uint32_t(795) * 65536);
  put4(d, uint32_t(614) * 65536);
  d += char(max_depth >> 8);
  d += char(max_depth & 0xff);
  d += char(complete_pages >> 8);
  d += char(complete_pages & 0xff);
  d += fonts;
  d += char(post_post);
  put4(d, uint32_t(post_at));
  d += char(2);
  d.append(4, char(223));
  while (d.size() % 4 != 0) d += char(223);
  std::FILE *f = std::fopen(dvi_file.c_str(), "wb");
  if (!f) return 0;
  bool ok = std::fwrite(d.data(), 1, d.size(), f) == d.size();
  ok = std::fclose(f) == 0 && ok;
  return ok ? int(complete_pages) : 0;
}

}  // namespace drux::tex_engine
