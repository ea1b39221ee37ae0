// The PDF of a DVI file: one page per DVI page, the characters in the
// embedded TrueType versions of their fonts (with the Unicode text of each
// character, for searching and copying), the rules as filled rectangles,
// and what the dvipdfmx-style specials ask for: named destinations
// (pdf:dest), links without borders around the material between pdf:bann
// and pdf:eann (split at line and page breaks), the outline (pdf:outline,
// nested by level) and the document information (pdf:docinfo).  A page's
// size comes from a `papersize=W,H` special, else US letter, larger when the
// DVI's widest or tallest page needs it with its one-inch margins.
//
// What it cannot show (another kind of special, a font without metrics or
// outlines, a character the font lacks) is warned about once per kind; a
// damaged DVI file gives the pages read before the damage.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdf_tool {

// Where the fonts' files come from: a TFM file and a TrueType file by the
// font's name (cmr10), nothing when there is none.
class font_files {
 public:
  virtual ~font_files() = default;
  virtual std::optional<std::string> metrics(const std::string &name) = 0;
  virtual std::optional<std::string> outlines(const std::string &name) = 0;
};

// The files of a directory: DIR/tfm/NAME.tfm and DIR/ttf/NAME.ttf.
class font_directory : public font_files {
 public:
  explicit font_directory(std::string dir) : dir_(std::move(dir)) {}
  std::optional<std::string> metrics(const std::string &name) override;
  std::optional<std::string> outlines(const std::string &name) override;

 private:
  std::string dir_;
};

struct pdf_document {
  std::string pdf;                    // the file's bytes
  std::vector<std::string> warnings;  // each a line beginning with "! "
  int pages = 0;
  bool is_dvi = false;  // false: the input is no DVI file at all (no PDF is made)
};

struct pdf_settings {
  std::string producer = "DRUX";
  bool subset_fonts = true;  // false: embed each font file whole
};

pdf_document dvi_to_pdf(std::string_view dvi, font_files &fonts, const pdf_settings &settings = {});

// Whether text is exactly one PDF object (a number, name, string, array,
// dictionary, true, false, null or reference, with any white space around
// it), safe to copy into a PDF file.  The objects of specials are checked
// with it.
bool is_pdf_object(std::string_view text);

}  // namespace pdf_tool
