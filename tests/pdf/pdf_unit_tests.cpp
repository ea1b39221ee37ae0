// druxpdf's reader of DVI files and of the fonts' files, on hand-made
// inputs and every damaged form of them: the events read, TeX's scaling of
// widths, the objects of specials, and that no input, however broken, makes
// a reader go out of bounds, loop or crash (run under the sanitizers too).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dvi_reader.h"
#include "fonts.h"
#include "pdf_writer.h"

namespace {

using namespace pdf_tool;

// A DVI file written byte by byte.
struct dvi_bytes {
  std::string b;
  dvi_bytes &u(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b += char((v >> (8 * i)) & 255);
    return *this;
  }
  dvi_bytes &op(int o) { return u(uint32_t(o), 1); }
  dvi_bytes &text(const std::string &s) {
    b += s;
    return *this;
  }
};

// One page in cmr10 at 10pt: two characters, a movement, a rule in a
// group, a put, the stored movements w, x, y, z, a special; then the
// postamble with the font again.
std::string sample_dvi() {
  dvi_bytes d;
  d.op(247).op(2).u(25400000, 4).u(473628672, 4).u(1000, 4).op(3).text("abc");
  size_t font_def = d.b.size();
  d.op(243).op(0).u(0x12345678, 4).u(655360, 4).u(655360, 4).op(0).op(5).text("cmr10");
  size_t bop = d.b.size();
  d.op(139);
  for (int i = 0; i < 10; ++i) d.u(i == 0 ? 1 : 0, 4);
  d.u(0xFFFFFFFF, 4);
  d.op(171).op('A').op('B');                          // set A, B
  d.op(143).u(100, 1);                                 // right 100
  d.op(141).op(157).u(-50 & 255, 1).op(132).u(30, 4).u(40, 4).op(142);  // push down -50 rule pop
  d.op(133).op('C');                                   // put C
  d.op(148).u(7, 1).op(147).op(153).u(3, 1).op(152);   // w 7, w0, x 3, x0
  d.op(162).u(2, 1).op(161).op(167).u(5, 1).op(166);   // y 2, y0, z 5, z0
  d.op(239).op(9).text("pdf:eann ");
  d.op(140);
  size_t post = d.b.size();
  d.op(248).u(uint32_t(bop), 4).u(25400000, 4).u(473628672, 4).u(1000, 4).u(1000000, 4).u(2000000, 4).u(3, 2).u(1, 2);
  d.b += d.b.substr(font_def, bop - font_def);
  d.op(249).u(uint32_t(post), 4).op(2).u(0xDFDFDFDF, 4);
  return d.b;
}

// Records what the reader hands over; every character is 1000 units wide.
struct recorder : dvi_sink {
  std::vector<std::string> events;
  void add(const std::string &s) { events.push_back(s); }
  void preamble(uint32_t num, uint32_t den, uint32_t mag) override {
    add("pre " + std::to_string(num) + "/" + std::to_string(den) + " " + std::to_string(mag));
  }
  void define_font(const dvi_font &f) override {
    add("font " + std::to_string(f.number) + " " + f.name + " " + std::to_string(f.scaled_size));
  }
  void begin_page(const int32_t (&count)[10]) override { add("bop " + std::to_string(count[0])); }
  int32_t glyph(uint32_t font, uint32_t code, int32_t h, int32_t v) override {
    add("char " + std::to_string(font) + " " + std::string(1, char(code)) + " " + std::to_string(h) + "," +
        std::to_string(v));
    return 1000;
  }
  void rule(int32_t h, int32_t v, int32_t height, int32_t width) override {
    add("rule " + std::to_string(h) + "," + std::to_string(v) + " " + std::to_string(height) + "x" +
        std::to_string(width));
  }
  void special(std::string_view text, int32_t h, int32_t v) override {
    add("special " + std::string(text) + "@" + std::to_string(h) + "," + std::to_string(v));
  }
  void end_page() override { add("eop"); }
};

TEST(DviReader, ReadsEveryKindOfCommand) {
  std::string dvi = sample_dvi();
  recorder r;
  dvi_outcome out = read_dvi(dvi, r);
  EXPECT_TRUE(out.complete) << out.problem;
  EXPECT_EQ(out.pages, 1);
  EXPECT_EQ(out.max_v, 1000000);
  EXPECT_EQ(out.max_h, 2000000);
  std::vector<std::string> want = {"pre 25400000/473628672 1000", "font 0 cmr10 655360", "bop 1",
                                   "char 0 A 0,0", "char 0 B 1000,0", "rule 2100,-50 30x40", "char 0 C 2100,0",
                                   "special pdf:eann @2120,14", "eop"};
  EXPECT_EQ(r.events, want);
  int32_t v = 0, h = 0;
  EXPECT_TRUE(dvi_extent(dvi, v, h));
  EXPECT_EQ(v, 1000000);
  EXPECT_EQ(h, 2000000);
}

TEST(DviReader, EveryPrefixAndEveryChangedByteIsReadSafely) {
  std::string dvi = sample_dvi();
  for (size_t n = 0; n < dvi.size(); ++n) {
    recorder r;
    dvi_outcome out = read_dvi(std::string_view(dvi).substr(0, n), r);
    if (n < dvi.find('\xf8')) {
      EXPECT_FALSE(out.complete) << n;
      EXPECT_FALSE(out.problem.empty()) << n;
    }
    int32_t a, b;
    dvi_extent(std::string_view(dvi).substr(0, n), a, b);
  }
  for (size_t at = 0; at < dvi.size(); ++at) {
    for (int value : {0, 1, 127, 128, 131, 139, 140, 141, 142, 239, 242, 243, 246, 247, 248, 249, 255}) {
      std::string changed = dvi;
      changed[at] = char(value);
      recorder r;
      dvi_outcome out = read_dvi(changed, r);
      EXPECT_TRUE(out.complete || !out.problem.empty());
      int32_t a, b;
      dvi_extent(changed, a, b);
    }
  }
}

TEST(DviReader, MalformedFilesStopWithTheirReason) {
  struct {
    std::string dvi;
    const char *problem;
  } cases[] = {
      {"", "it does not begin with a DVI preamble"},
      {std::string("\xf7\x05") + std::string(13, '\0'), "its DVI version is unknown"},
      {dvi_bytes().op(247).op(2).u(0, 4).u(1, 4).u(1000, 4).op(0).b, "its preamble gives a unit or magnification of zero"},
      {dvi_bytes().op(247).op(2).u(1, 4).u(1, 4).u(1000, 4).op(0).op('A').b, "it sets a character outside a page"},
      {dvi_bytes().op(247).op(2).u(1, 4).u(1, 4).u(1000, 4).op(0).op(142).b, "it pops more than it pushed"},
      {dvi_bytes().op(247).op(2).u(1, 4).u(1, 4).u(1000, 4).op(0).op(140).b, "a page ends that never began"},
      {dvi_bytes().op(247).op(2).u(1, 4).u(1, 4).u(1000, 4).op(0).op(250).b, "it holds a command that is not DVI"},
      {dvi_bytes().op(247).op(2).u(1, 4).u(1, 4).u(1000, 4).op(0).op(242).u(0xFFFFFFFF, 4).b,
       "it breaks off in a special"},
  };
  for (const auto &c : cases) {
    recorder r;
    dvi_outcome out = read_dvi(c.dvi, r);
    EXPECT_FALSE(out.complete);
    EXPECT_EQ(out.problem, c.problem);
  }
  // A page that pushes without end.
  dvi_bytes deep;
  deep.op(247).op(2).u(1, 4).u(1, 4).u(1000, 4).op(0).op(139);
  for (int i = 0; i < 11; ++i) deep.u(0, 4);
  deep.b += std::string(100000, char(141));
  recorder r;
  EXPECT_EQ(read_dvi(deep.b, r).problem, "it pushes deeper than any TeX would");
}

TEST(Fonts, WidthsAreScaledAsTeXScalesThem) {
  struct {
    int32_t fix, size, scaled;
  } cases[] = {
      {0x100000, 655360, 655360},         // a width of one design size at 10pt
      {0x80000, 655360, 327680},          // half of it
      {0x5555, 655360, 13653},            // a width that does not divide evenly: truncated, as TeX does
      {int32_t(0xFFF00000), 655360, -655360},  // negative
      {0x100000, 0x7FFFFFF, 0x7FFFFF0},   // the largest size TeX allows: its low bits are lost
      {0x100000, 0, 0},
      {0x01000000, 655360, 0},            // no fix_word: its first byte is neither 0 nor 255
  };
  for (const auto &c : cases) EXPECT_EQ(scale_fix_word(c.fix, c.size), c.scaled) << std::hex << c.fix;
}

// A TFM file of characters 65 to 67, widths 0.5, 0.25 (B has none).
std::string sample_tfm() {
  dvi_bytes t;
  uint32_t lh = 2, bc = 65, ec = 67, nw = 3, nh = 2, nd = 2;
  uint32_t lf = 6 + lh + (ec - bc + 1) + nw + nh + nd;
  t.u(lf, 2).u(lh, 2).u(bc, 2).u(ec, 2).u(nw, 2).u(nh, 2).u(nd, 2).u(0, 2).u(0, 2).u(0, 2).u(0, 2).u(0, 2);
  t.u(0xABCD, 4).u(10 << 20, 4);
  t.op(1).op(0x11).u(0, 2);  // A: width 1, height 1, depth 1
  t.u(0, 4);                 // B: none
  t.op(2).op(0x00).u(0, 2);  // C: width 2
  t.u(0, 4).u(0x80000, 4).u(0x40000, 4);
  t.u(0, 4).u(0x70000, 4);
  t.u(0, 4).u(0x10000, 4);
  return t.b;
}

TEST(Fonts, MetricsAreReadAndDamagedOnesRefused) {
  std::string tfm = sample_tfm();
  tfm_metrics m = parse_tfm(tfm);
  ASSERT_TRUE(m.loaded);
  EXPECT_EQ(m.design_size, 10 << 20);
  ASSERT_NE(m.find('A'), nullptr);
  EXPECT_EQ(m.find('A')->width, 0x80000);
  EXPECT_EQ(m.find('A')->height, 0x70000);
  EXPECT_EQ(m.find('A')->depth, 0x10000);
  EXPECT_EQ(m.find('B'), nullptr);
  EXPECT_EQ(m.find('C')->width, 0x40000);
  EXPECT_EQ(m.find('D'), nullptr);
  EXPECT_EQ(m.find(0xFFFFFFFF), nullptr);
  for (size_t n = 0; n < tfm.size(); ++n) EXPECT_FALSE(parse_tfm(tfm.substr(0, n)).loaded) << n;
  for (size_t at = 0; at < tfm.size(); ++at) {
    std::string changed = tfm;
    changed[at] = char(0xFF);
    tfm_metrics c = parse_tfm(changed);
    for (uint32_t code = 0; code < 300; ++code) c.find(code);
  }
}

TEST(Fonts, EveryCodeOfEveryEncodingHasItsText) {
  struct {
    const char *font;
    uint32_t code;
    std::u16string text;
  } cases[] = {
      {"cmr10", 12, u"fi"},  {"cmr10", 14, u"ffi"}, {"cmbx10", 'A', u"A"}, {"cmti10", 123, u"–"},
      {"cmr10", 92, u"“"},   {"cmtt10", 92, u"\\"}, {"cmtt10", 32, u"␣"},  {"cmtt10", '\'', u"'"},
      {"cmsy10", 32, u"←"},  {"cmsy10", 17, u"≡"},  {"cmsy10", 104, u"⟨"}, {"cmsy10", 105, u"⟩"},
      {"cmsy10", 20, u"≤"},  {"cmsy10", 94, u"∧"},  {"cmsy10", 95, u"∨"},  {"cmsy10", 58, u"¬"},
      {"cmmi10", 11, u"α"},  {"cmmi10", 'x', u"x"}, {"cmex10", 80, u"∑"},  {"cmex10", 10, u"⟨"},
      {"cmr10", 200, u""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(unicode_of(encoding_of(c.font), c.code), c.text) << c.font << " " << c.code;
  }
}

TEST(Specials, OnlyWholeWellFormedObjectsAreCopied) {
  struct {
    const char *text;
    bool ok;
  } cases[] = {
      {"<< /Type /Annot /Subtype /Link /Border [0 0 0] /A << /S /GoTo /D (s12) >> >>", true},
      {"[12 0 R /XYZ 72 720.5 null]", true},
      {"(a \\) b (nested) c)", true},
      {"<48656C6C6F>", true},
      {"12 0 R", true},
      {"-.5", true},
      {"<< /A (unbalanced >>", false},
      {"<< /A 1 >> endobj", false},
      {"<< /A 1 >> stream", false},
      {"<< /A 1 >> << /B 2 >>", false},
      {"[1 2", false},
      {"<< /A 1", false},
      {"1.2.3", false},
      {"<4G>", false},
      {"", false},
      {"12 R", false},
  };
  for (const auto &c : cases) EXPECT_EQ(is_pdf_object(c.text), c.ok) << c.text;
  EXPECT_FALSE(is_pdf_object(std::string(1000, '[') + std::string(1000, ']')));  // nested too deep
}

// Fonts from memory: the sample TFM for every name, outlines from the
// directory DRUXFONTS names (when the test is given one).
struct memory_fonts : font_files {
  std::optional<std::string> metrics(const std::string &) override { return sample_tfm(); }
  std::optional<std::string> outlines(const std::string &) override { return std::nullopt; }
};

TEST(Writer, DamagedDviGivesAWholePdfOfThePagesBeforeIt) {
  std::string dvi = sample_dvi();
  for (size_t n = 0; n <= dvi.size(); ++n) {
    memory_fonts fonts;
    pdf_document doc = dvi_to_pdf(std::string_view(dvi).substr(0, n), fonts);
    if (n < 18) {  // the preamble
      EXPECT_FALSE(doc.is_dvi);
      continue;
    }
    ASSERT_TRUE(doc.is_dvi);
    EXPECT_TRUE(doc.pdf.starts_with("%PDF-1.5\n"));
    EXPECT_TRUE(doc.pdf.ends_with("%%EOF\n"));
    size_t start = doc.pdf.rfind("startxref\n");
    ASSERT_NE(start, std::string::npos);
    // The cross-reference stream, where startxref says it is.
    size_t xref = std::stoul(doc.pdf.substr(start + 10));
    ASSERT_LT(xref, start);
    std::string_view at = std::string_view(doc.pdf).substr(xref, 40);
    EXPECT_NE(at.find(" 0 obj\n<< /Type /XRef /Size "), std::string_view::npos) << at;
    recorder r;
    bool complete = read_dvi(std::string_view(dvi).substr(0, n), r).complete;
    ASSERT_FALSE(doc.warnings.empty());
    EXPECT_EQ(doc.warnings.back().starts_with("! The DVI file is damaged ("), !complete) << doc.warnings.back();
    EXPECT_EQ(doc.pages, n >= dvi.find('\x8b') + 45 ? 1 : 0);  // a page begun (its bop whole) is shown
  }
}

// The real fonts: DRUXFONTS, else those of the build the test belongs to
// (share/drux/fonts beside bin/, or the tests' pdf-fonts); empty when there
// are none.
std::string real_fonts() {
  if (const char *dir = std::getenv("DRUXFONTS")) return dir;
  std::error_code error;
  std::filesystem::path build = std::filesystem::read_symlink("/proc/self/exe", error).parent_path().parent_path();
  for (const char *dir : {"share/drux/fonts", "pdf-fonts"}) {
    if (std::filesystem::exists(build / dir / "ttf" / "cmr10.ttf", error)) return (build / dir).string();
  }
  return {};
}

// Fonts with or without their files.
struct some_fonts : font_files {
  bool have_metrics = true;
  std::optional<std::string> metrics(const std::string &) override {
    return have_metrics ? std::optional<std::string>(sample_tfm()) : std::nullopt;
  }
  std::optional<std::string> outlines(const std::string &) override { return std::string("not a font"); }
};

TEST(Writer, WhatCannotBeShownIsWarnedAboutOncePerKind) {
  struct {
    bool metrics;
    const char *warning;
  } cases[] = {
      {false, "! Font cmr10 has no metrics: its characters are not shown"},
      {true, "! Font cmr10 has no outlines: its characters are not shown"},
  };
  for (const auto &c : cases) {
    some_fonts fonts;
    fonts.have_metrics = c.metrics;
    // Three characters in the font, one warning; and the sample's pdf:eann,
    // which ends no link.
    pdf_document doc = dvi_to_pdf(sample_dvi(), fonts);
    ASSERT_TRUE(doc.is_dvi);
    std::vector<std::string> want = {c.warning, "! A pdf:eann special that cannot be read is left out: pdf:eann"};
    EXPECT_EQ(doc.warnings, want);
  }
}

TEST(Writer, AFileOfEndlessFontDefinitionsIsHeldToTeXsNumber) {
  dvi_bytes d;
  d.op(247).op(2).u(25400000, 4).u(473628672, 4).u(1000, 4).op(0);
  for (uint32_t k = 0; k < 20000; ++k) d.op(246).u(k, 4).u(0, 4).u(655360, 4).u(655360, 4).op(0).op(5).text("cmr10");
  d.op(139);
  for (int i = 0; i < 11; ++i) d.u(0, 4);
  d.op(235 + 3).u(19999, 4).op('A').op(140).op(248);
  memory_fonts fonts;
  pdf_document doc = dvi_to_pdf(d.b, fonts);
  EXPECT_EQ(doc.pages, 1);
  std::vector<std::string> want = {"! Font cmr10 has no outlines: its characters are not shown",
                                   "! The DVI file defines more fonts than TeX can: the others are not shown",
                                   "! The DVI file sets characters in a font it never defined: they are not shown"};
  EXPECT_EQ(doc.warnings, want);
}

TEST(Fonts, SubsetsKeepTheGlyphsUsed) {
  std::string dir = real_fonts();
  if (dir.empty()) GTEST_SKIP() << "no font directory (DRUXFONTS)";
  font_directory files(dir);
  for (const char *name : {"cmr10", "cmsy10", "cmtt10", "cmex10"}) {
    std::optional<std::string> bytes = files.outlines(name);
    ASSERT_TRUE(bytes) << name;
    truetype_font font;
    ASSERT_TRUE(font.parse(*bytes)) << name;
    uint16_t a = font.glyph_of_tex_code('A'), zero = font.glyph_of_tex_code(0), del = font.glyph_of_tex_code(127);
    EXPECT_NE(a, 0);
    EXPECT_NE(zero, 0);
    EXPECT_NE(del, 0);
    std::vector<bool> used(font.glyph_count(), false);
    used[a] = used[zero] = true;
    std::string subset = font.subset(used);
    EXPECT_LT(subset.size(), bytes->size() / 2) << name;
    truetype_font again;
    ASSERT_TRUE(again.parse(subset)) << name;
    EXPECT_EQ(again.glyph_of_tex_code('A'), a);
    EXPECT_EQ(again.glyph_count(), font.glyph_count());
    // Damaged font files are refused or read within their bounds.
    for (size_t n = 0; n < bytes->size(); n += 97) {
      truetype_font cut;
      if (cut.parse(std::string_view(*bytes).substr(0, n))) {
        cut.glyph_of_tex_code('A');
        cut.subset(used);
      }
    }
  }
}

}  // namespace
