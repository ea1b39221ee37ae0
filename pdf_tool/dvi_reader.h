// Reading a DVI file: the pages' characters, rules and specials, each with
// its position, handed to a sink as they come.  The reader keeps TeX's
// registers (h, v, w, x, y, z and the stack); the sink gives the width of
// each character it is handed, which only the font metrics know.
//
// No input can make it read out of bounds, loop or overflow: a file that
// breaks off or holds an unknown command stops the reading with a message,
// and what came before it is kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pdf_tool {

struct dvi_font {
  uint32_t number = 0;  // k of fnt_def
  uint32_t checksum = 0;
  int32_t scaled_size = 0;  // in DVI units
  int32_t design_size = 0;  // in DVI units
  std::string name;
};

class dvi_sink {
 public:
  virtual ~dvi_sink() = default;
  // num/den: the unit in 10^-7 m; magnification: 1000 times the factor.
  virtual void preamble(uint32_t num, uint32_t den, uint32_t magnification) = 0;
  virtual void define_font(const dvi_font &font) = 0;
  virtual void begin_page(const int32_t (&count)[10]) = 0;
  // A character set at (h, v); returns its width in DVI units (0 for an
  // unknown font or character), by which set_char moves right.
  virtual int32_t glyph(uint32_t font, uint32_t code, int32_t h, int32_t v) = 0;
  // A rule with its lower left corner at (h, v); height and width positive.
  virtual void rule(int32_t h, int32_t v, int32_t height, int32_t width) = 0;
  virtual void special(std::string_view text, int32_t h, int32_t v) = 0;
  virtual void end_page() = 0;
};

struct dvi_outcome {
  bool complete = false;  // the postamble was reached
  int pages = 0;          // pages ended with eop
  std::string problem;    // why the reading stopped early, when it did
  // From the postamble (0 when there was none): the tallest page's height
  // plus depth and the widest page's width, in DVI units.
  int32_t max_v = 0, max_h = 0;
};

dvi_outcome read_dvi(std::string_view bytes, dvi_sink &sink);

}  // namespace pdf_tool

namespace pdf_tool {

// The postamble's page extent (max_v, max_h), found through the pointer at
// the end of the file before the pages are read; false when the file's end
// is not a DVI postamble's.
bool dvi_extent(std::string_view bytes, int32_t &max_v, int32_t &max_h);

}  // namespace pdf_tool
