// The fonts of a DVI file as the PDF needs them: TeX's metrics (TFM) for
// the widths, heights and depths of the characters; the TrueType outlines
// of the Computer Modern fonts, embedded whole or as a subset of the glyphs
// a document uses; and for each font's encoding the Unicode text of its
// characters, for searching and copying.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdf_tool {

// A TFM file's metrics; widths, heights and depths as fix_words (2^-20 of
// the design size).
struct tfm_metrics {
  bool loaded = false;
  uint32_t checksum = 0;
  int32_t design_size = 0;  // fix_word, in points
  int first = 0, last = -1;  // the character codes it has
  struct character {
    bool exists = false;
    int32_t width = 0, height = 0, depth = 0;
  };
  std::vector<character> chars;  // first..last
  const character *find(uint32_t code) const {
    if (int64_t(code) < first || int64_t(code) > last) return nullptr;
    const character &c = chars[code - uint32_t(first)];
    return c.exists ? &c : nullptr;
  }
};

// Reads a TFM file; loaded is false when it is not one.
tfm_metrics parse_tfm(std::string_view bytes);

// A fix_word scaled to a font's size (in DVI units) exactly as TeX scales
// it, so that the widths agree with the movements in the DVI file.
int32_t scale_fix_word(int32_t fix, int32_t size);

// A TrueType font file, with what embedding and the mapping of character
// codes to glyphs need.
class truetype_font {
 public:
  // False when the bytes are no TrueType font this reader understands.
  bool parse(std::string_view bytes);
  uint16_t glyph_count() const { return glyph_count_; }
  // The glyph of a Unicode code point in the font's Unicode map; 0 when
  // there is none.
  uint16_t glyph_of(uint32_t code_point) const;
  // The glyph that shows TeX's character code in the Computer Modern
  // TrueType fonts, which move codes 0-32 and 127 out of the control range.
  uint16_t glyph_of_tex_code(uint32_t code) const;
  // The font file with only the outlines of the glyphs marked in `used`
  // (indexed by glyph; the components of composite glyphs and glyph 0 are
  // kept too), and the tables a PDF viewer reads.
  std::string subset(const std::vector<bool> &used) const;
  // The font's bounding box and ascent/descent in 1/1000 em, for the font
  // descriptor.
  int bbox[4] = {0, 0, 0, 0};
  int ascent = 0, descent = 0;

 private:
  struct table {
    uint32_t tag = 0, offset = 0, length = 0;
  };
  const table *find(const char *tag) const;
  uint32_t glyph_offset(uint16_t glyph) const;  // into glyf
  std::string_view bytes_;
  std::vector<table> tables_;
  uint16_t glyph_count_ = 0;
  bool long_offsets_ = false;
  std::string_view cmap4_;  // the format 4 subtable of the Unicode map
};

// The encodings of TeX's fonts, by the name of the font.
enum class font_encoding { text, typewriter, math_italic, math_symbols, math_extension };
font_encoding encoding_of(std::string_view font_name);

// The Unicode text of a character code in an encoding (UTF-16 code units;
// empty when it has none, as for pieces of large delimiters).
std::u16string unicode_of(font_encoding encoding, uint32_t code);

}  // namespace pdf_tool
