// libFuzzer target: the input bytes are a DVI file given to druxpdf's
// writer.  Every font name has metrics (every code from 0 to 255 a width,
// height and depth) and outlines (a TrueType font of empty glyphs whose map
// gives every character code a glyph), made here once, so that every character
// reaches the text and link code.  The target fails on a PDF larger than
// 200 times its input plus 1 MB, and on a conversion that takes more than a
// second of processor time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "pdf_writer.h"

namespace {

void put(std::string &s, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) s += char((v >> (8 * i)) & 255);
}

std::string make_tfm() {
  std::string t;
  uint32_t lh = 2, bc = 0, ec = 255, nw = 4, nh = 3, nd = 2;
  put(t, 6 + lh + 256 + nw + nh + nd, 2);
  for (uint32_t v : {lh, bc, ec, nw, nh, nd, 0u, 0u, 0u, 0u, 0u}) put(t, v, 2);
  put(t, 0, 4);
  put(t, 10 << 20, 4);
  for (int c = 0; c < 256; ++c) {
    put(t, 1 + c % 3, 1);
    put(t, ((1 + c % 2) << 4) | (c % 2), 1);
    put(t, 0, 2);
  }
  for (uint32_t w : {0u, 0x80000u, 0x40000u, 0u}) put(t, w, 4);  // one width of zero, as a slash's
  for (uint32_t h : {0u, 0x70000u, 0xA0000u}) put(t, h, 4);
  for (uint32_t d : {0u, 0x20000u}) put(t, d, 4);
  return t;
}

std::string make_ttf() {
  const uint32_t glyphs = 257;
  struct table {
    const char *tag;
    std::string data;
  };
  std::string head(54, '\0'), hhea(36, '\0'), maxp, hmtx, loca, cmap;
  head[18] = 0x08;  // 2048 units per em
  head[51] = 1;     // long offsets
  hhea[35] = 1;     // one horizontal metric
  put(maxp, 0x00005000, 4);
  put(maxp, glyphs, 2);
  put(hmtx, 1000, 2);
  put(hmtx, 0, 2);
  loca.assign(4 * (glyphs + 1), '\0');
  // Codes 0-255 and 0xF000-0xF0FF map to the glyph of their low byte,
  // 8729 (where the fonts keep code 20) to glyph 256.
  const uint32_t starts[] = {0, 8729, 0xF000, 0xFFFF}, ends[] = {255, 8729, 0xF0FF, 0xFFFF};
  const uint32_t deltas[] = {0, (256 - 8729) & 0xFFFF, 0x10000 - 0xF000, 1};
  put(cmap, 0, 2);
  put(cmap, 1, 2);
  put(cmap, 3, 2);
  put(cmap, 1, 2);
  put(cmap, 12, 4);
  put(cmap, 4, 2);
  put(cmap, 16 + 4 * 8, 2);
  put(cmap, 0, 2);
  put(cmap, 8, 2);  // four segments
  put(cmap, 8, 2);
  put(cmap, 2, 2);
  put(cmap, 0, 2);
  for (uint32_t e : ends) put(cmap, e, 2);
  put(cmap, 0, 2);
  for (uint32_t b : starts) put(cmap, b, 2);
  for (uint32_t d : deltas) put(cmap, d, 2);
  for (int k = 0; k < 4; ++k) put(cmap, 0, 2);
  table tables[] = {{"cmap", cmap}, {"glyf", ""}, {"head", head}, {"hhea", hhea},
                    {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
  std::string out;
  put(out, 0x00010000, 4);
  put(out, 7, 2);
  put(out, 64, 2);
  put(out, 2, 2);
  put(out, 48, 2);
  uint32_t offset = 12 + 16 * 7;
  for (const table &t : tables) {
    out += t.tag;
    put(out, 0, 4);
    put(out, offset, 4);
    put(out, uint32_t(t.data.size()), 4);
    offset += uint32_t(t.data.size() + 3) / 4 * 4;
  }
  for (const table &t : tables) {
    out += t.data;
    while (out.size() % 4) out += '\0';
  }
  return out;
}

struct made_fonts : pdf_tool::font_files {
  std::string tfm = make_tfm(), ttf = make_ttf();
  std::optional<std::string> metrics(const std::string &name) override {
    if (name.starts_with("no")) return std::nullopt;  // a font without metrics
    return tfm;
  }
  std::optional<std::string> outlines(const std::string &name) override {
    if (name.starts_with("cmno")) return std::nullopt;  // one without outlines
    return ttf;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static made_fonts fonts;
  std::string_view dvi(reinterpret_cast<const char *>(data), size);
  std::clock_t start = std::clock();
  pdf_tool::pdf_document doc = pdf_tool::dvi_to_pdf(dvi, fonts);
  double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
  if (doc.pdf.size() > 200 * size + (size_t(1) << 20)) {
    std::fprintf(stderr, "PDF of %zu bytes from %zu bytes of DVI\n", doc.pdf.size(), size);
    std::abort();
  }
  if (seconds > 1.0) {
    std::fprintf(stderr, "conversion took %.2f s\n", seconds);
    std::abort();
  }
  return 0;
}
