// TFM metrics, TrueType outlines and subsets, and the Unicode text of the
// encodings of TeX's fonts.
#include "fonts.h"

#include <algorithm>
#include <cstring>

namespace pdf_tool {

namespace {

// These readers check no bounds; the callers establish the size first.
uint32_t be16(std::string_view s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 8) | uint8_t(s[at + 1]);
}
uint32_t be32(std::string_view s, size_t at) { return (be16(s, at) << 16) | be16(s, at + 2); }
// The detour through 16 bits restores the sign: 0xFFFE becomes -2, not 65534.
int32_t sbe16(std::string_view s, size_t at) { return int16_t(uint16_t(be16(s, at))); }

void put16(std::string &s, uint32_t v) {
  s += char(v >> 8);
  s += char(v);
}
void put32(std::string &s, uint32_t v) {
  put16(s, v >> 16);
  put16(s, v & 0xFFFF);
}
// Overwrites four bytes that must already exist, unlike put32, which appends.
void set32(std::string &s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (24 - 8 * i));
}
// Reads exactly four characters, so a shorter tag must be padded, as "cvt " is.
uint32_t tag_of(const char *t) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint8_t(t[3]);
}

}  // namespace

// Any early return hands back metrics without loaded set; that flag is the sign that the rest may
// be used.
tfm_metrics parse_tfm(std::string_view b) {
  tfm_metrics m;
  if (b.size() < 24) return m;
  uint32_t lf = be16(b, 0), lh = be16(b, 2), bc = be16(b, 4), ec = be16(b, 6);
  uint32_t nw = be16(b, 8), nh = be16(b, 10), nd = be16(b, 12), ni = be16(b, 14);
  uint32_t nl = be16(b, 16), nk = be16(b, 18), ne = be16(b, 20), np = be16(b, 22);
  // lf counts four-byte words. bc may be ec + 1, which is how a font without characters is
  // written.
  if (size_t(lf) * 4 > b.size() || lh < 2 || ec > 255 || (bc > ec + 1) || nw == 0 || nh == 0 || nd == 0) return m;
  uint32_t count = bc > ec ? 0 : ec - bc + 1;
  // With the sum equal to lf, and lf words known to fit in b, every table offset computed below
  // lies inside b; the reads rely on it.
  if (6 + lh + count + nw + nh + nd + ni + nl + nk + ne + np != lf) return m;
  size_t info = 24 + 4 * size_t(lh);
  size_t widths = info + 4 * size_t(count), heights = widths + 4 * size_t(nw), depths = heights + 4 * size_t(nh);
  m.checksum = be32(b, 24);
  m.design_size = int32_t(be32(b, 28));
  m.first = int(bc);
  m.last = int(bc) + int(count) - 1;
  m.chars.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = info + 4 * i;
    // The second byte packs two indices: 0x53 means height 5 and depth 3.
    uint32_t wi = uint8_t(b[at]), hi = uint8_t(b[at + 1]) >> 4, di = uint8_t(b[at + 1]) & 15;
    // Width index 0 marks a code without a character. One with an index outside its table is
    // treated the same way, so a damaged entry costs one character and not the font.
    if (wi == 0 || wi >= nw || hi >= nh || di >= nd) continue;
    tfm_metrics::character &c = m.chars[i];
    c.exists = true;
    c.width = int32_t(be32(b, widths + 4 * wi));
    c.height = int32_t(be32(b, heights + 4 * hi));
    c.depth = int32_t(be32(b, depths + 4 * di));
  }
  m.loaded = true;
  return m;
}

int32_t scale_fix_word(int32_t fix, int32_t size) {
  // TeX's computation: the fix_word's bytes multiplied one by one, so that
  // no product leaves 32 bits.
  if (size <= 0) return 0;
  // A fix_word has 20 fraction bits. For 1.0 (0x00100000) at size 655360, b is 16, alpha and beta
  // are 16, and sw is 16 * 655360 / 16 = 655360.
  int64_t z = size, alpha = 16;
  // Keeps z under 2^23 so that a byte times z stays under 2^31. Each halving doubles alpha and so
  // halves beta, which makes up for it in the last division.
  while (z >= 0x800000) {
    z /= 2;
    alpha += alpha;
  }
  int64_t beta = 256 / alpha;
  // Sizes from 2^27 on are halved five times, which takes alpha to 512 and beta to 0; the division
  // below must not be reached then.
  if (beta == 0) return 0;  // a size TeX would not allow
  alpha *= z;
  uint32_t u = uint32_t(fix);
  int64_t a = u >> 24, b = (u >> 16) & 255, c = (u >> 8) & 255, d = u & 255;
  int64_t sw = (((((d * z) / 256) + (c * z)) / 256) + (b * z)) / beta;
  if (a == 0) return int32_t(sw);
  // A first byte of 255 means a negative number: for -1.0 (0xFFF00000) at size 655360, sw is
  // 9830400 and alpha 10485760, giving -655360. Any other nonzero first byte is outside the range
  // of ±16 and gives 0.
  if (a == 255) return int32_t(sw - alpha);
  return 0;
}

// TrueType.

const truetype_font::table *truetype_font::find(const char *tag) const {
  // The first table with the tag wins if the directory lists it twice; null means the font has
  // none.
  uint32_t t = tag_of(tag);
  for (const table &x : tables_) {
    if (x.tag == t) return &x;
  }
  return nullptr;
}

bool truetype_font::parse(std::string_view b) {
  // Only the view is kept, so the font's bytes must outlive this object. After a false return the
  // members may be partly filled and are not to be used.
  bytes_ = b;
  tables_.clear();
  if (b.size() < 12) return false;
  uint32_t version = be32(b, 0);
  if (version != 0x00010000 && version != tag_of("true")) return false;
  uint32_t n = be16(b, 4);
  if (b.size() < 12 + 16 * size_t(n)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    size_t at = 12 + 16 * size_t(i);
    table t{be32(b, at), be32(b, at + 8), be32(b, at + 12)};
    // From here on a table found by tag is known to lie within the file, and later code checks
    // only against the table's own length.
    if (t.offset > b.size() || t.length > b.size() - t.offset) return false;
    tables_.push_back(t);
  }
  const table *head = find("head"), *maxp = find("maxp"), *loca = find("loca"), *glyf = find("glyf");
  const table *hhea = find("hhea"), *hmtx = find("hmtx");
  if (!head || !maxp || !loca || !glyf || !hhea || !hmtx || head->length < 54 || maxp->length < 6 ||
      hhea->length < 36) {
    return false;
  }
  glyph_count_ = uint16_t(be16(b, maxp->offset + 4));
  long_offsets_ = be16(b, head->offset + 50) != 0;
  // loca has one entry more than there are glyphs, since a glyph ends where the next begins.
  // glyph_offset relies on this check for every number up to and including glyph_count_.
  if (size_t(glyph_count_ + 1) * (long_offsets_ ? 4 : 2) > loca->length || glyph_count_ == 0) return false;
  int units = int(be16(b, head->offset + 18));
  if (units == 0) return false;
  // Font units become thousandths of the em: with 2048 units, -420 becomes -205, the division
  // cutting toward zero.
  for (int i = 0; i < 4; ++i) bbox[i] = sbe16(b, head->offset + 36 + 2 * size_t(i)) * 1000 / units;
  ascent = sbe16(b, hhea->offset + 4) * 1000 / units;
  descent = sbe16(b, hhea->offset + 6) * 1000 / units;
  // The Unicode map: platform 3 encoding 1 (or platform 0), format 4.
  cmap4_ = {};
  if (const table *cmap = find("cmap"); cmap && cmap->length >= 4) {
    std::string_view c = b.substr(cmap->offset, cmap->length);
    uint32_t subtables = be16(c, 2);
    // The second condition keeps each eight-byte record inside the table when the count claims
    // more than there are.
    for (uint32_t i = 0; i < subtables && 4 + 8 * size_t(i + 1) <= c.size(); ++i) {
      uint32_t platform = be16(c, 4 + 8 * i), encoding = be16(c, 6 + 8 * i), offset = be32(c, 8 + 8 * i);
      if (!((platform == 3 && encoding == 1) || platform == 0)) continue;
      if (offset > c.size() || c.size() - offset < 14 || be16(c, offset) != 4) continue;
      uint32_t length = be16(c, offset + 2);
      // An overlong length is cut to the table's end; glyph_of then checks its reads against the
      // shortened view.
      if (length > c.size() - offset) length = uint32_t(c.size() - offset);
      cmap4_ = c.substr(offset, length);
      break;
    }
  }
  return true;
}

// 0, the missing glyph, is the answer for whatever cannot be mapped, including characters above
// 0xFFFF, which format 4 cannot hold.
uint16_t truetype_font::glyph_of(uint32_t cp) const {
  std::string_view t = cmap4_;
  if (t.size() < 14 || cp > 0xFFFF) return 0;
  size_t segx2 = be16(t, 6);
  // segx2 is twice the number of segments, thus the size in bytes of each of the four arrays. The
  // 16 is the 14-byte header and two bytes of padding after the ends.
  if (segx2 == 0 || 16 + 4 * segx2 > t.size()) return 0;
  size_t ends = 14, starts = 16 + segx2, deltas = 16 + 2 * segx2, ranges = 16 + 3 * segx2;
  for (size_t i = 0; i < segx2; i += 2) {
    uint32_t end = be16(t, ends + i);
    // Segments are sorted by their end, so the first that does not end before cp is the only one
    // that can hold it.
    if (end < cp) continue;
    uint32_t start = be16(t, starts + i);
    if (start > cp) return 0;
    uint32_t delta = be16(t, deltas + i), range = be16(t, ranges + i);
    uint32_t glyph;
    if (range == 0) {
      // The delta works modulo 65536, which lets it be negative: 65 with delta 0xFFE2 gives glyph
      // 35.
      glyph = (cp + delta) & 0xFFFF;
    } else {
      // The range value is a byte distance from its own place in the array, so it is added to the
      // position ranges + i. The result can point anywhere and is checked before the read.
      size_t at = ranges + i + range + 2 * size_t(cp - start);
      if (at + 2 > t.size()) return 0;
      glyph = be16(t, at);
      // A 0 in the array means no glyph and must not be shifted by the delta.
      if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
    }
    return glyph < glyph_count_ ? uint16_t(glyph) : 0;
  }
  return 0;
}

uint16_t truetype_font::glyph_of_tex_code(uint32_t c) const {
  uint32_t cp = c;
  // The low codes are looked up from 161 on: 0 is at 161, 10 at 173, 21 at 184 and 32 at 195, with
  // 20 apart at 8729. Codes 33 to 126 are looked up unchanged.
  if (c <= 9) cp = 161 + c;
  else if (c <= 19) cp = 173 + c - 10;
  else if (c == 20) cp = 8729;
  else if (c <= 32) cp = 184 + c - 21;
  else if (c == 127) cp = 196;
  else if (c > 127) cp = 0xF000 + c;  // codes the fonts do not have
  return glyph_of(cp);
}

uint32_t truetype_font::glyph_offset(uint16_t g) const {
  const table *loca = find("loca");
  // Short entries hold half the offset, hence the factor 2.
  return long_offsets_ ? be32(bytes_, loca->offset + 4 * size_t(g)) : 2 * be16(bytes_, loca->offset + 2 * size_t(g));
}

std::string truetype_font::subset(const std::vector<bool> &used) const {
  // Requires a successful parse, which guarantees glyf and loca. Glyphs keep their numbers in the
  // subset, so widths, the character map and component references stay right without being
  // rewritten.
  const table *glyf = find("glyf");
  // The glyphs kept: those used, glyph 0, and the components of composite
  // ones (a worklist; each glyph is looked at once).
  std::vector<bool> keep(glyph_count_, false);
  std::vector<uint16_t> work;
  auto mark = [&](uint32_t g) {
    if (g < glyph_count_ && !keep[g]) {
      // Set before the glyph is queued, so composites that refer to each other in a circle still
      // end.
      keep[g] = true;
      work.push_back(uint16_t(g));
    }
  };
  mark(0);
  for (size_t g = 0; g < used.size() && g < glyph_count_; ++g) {
    if (used[g]) mark(uint32_t(g));
  }
  auto outline = [&](uint16_t g) -> std::string_view {
    uint32_t from = glyph_offset(g), to = glyph_offset(uint16_t(g + 1));
    // An empty, backward or overlong range counts as a glyph without an outline.
    if (from >= to || to > glyf->length) return {};
    return bytes_.substr(glyf->offset + from, to - from);
  };
  while (!work.empty()) {
    std::string_view o = outline(work.back());
    work.pop_back();
    // A negative contour count marks a composite glyph; its component records begin after the
    // ten-byte header.
    if (o.size() < 10 || sbe16(o, 0) >= 0) continue;
    size_t at = 10;
    for (;;) {
      if (at + 4 > o.size()) break;
      uint32_t flags = be16(o, at);
      mark(be16(o, at + 2));
      // Flags and glyph number take four bytes, the two arguments four more as words or two as
      // bytes. A scale adds two, four or eight. Flags 0x21 thus advance by 8, and bit 0x20 says
      // that another component follows.
      at += 4 + ((flags & 1) ? 4 : 2);
      if (flags & 8) at += 2;
      else if (flags & 0x40) at += 4;
      else if (flags & 0x80) at += 8;
      if (!(flags & 0x20)) break;
    }
  }
  std::string new_glyf, new_loca;
  for (uint16_t g = 0; g < glyph_count_; ++g) {
    // A dropped glyph still gets its entry; the next one has the same offset, which makes it
    // empty.
    put32(new_loca, uint32_t(new_glyf.size()));
    if (!keep[g]) continue;
    new_glyf += outline(g);
    while (new_glyf.size() % 4) new_glyf += '\0';
  }
  put32(new_loca, uint32_t(new_glyf.size()));

  // The tables, in the order of their tags.
  const char *names[] = {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"};
  struct piece {
    uint32_t tag;
    std::string data;
  };
  std::vector<piece> pieces;
  // Tables not in this list are left out of the subset, and listed ones that the font lacks are
  // skipped.
  for (const char *name : names) {
    std::string data;
    if (std::strcmp(name, "glyf") == 0) {
      data = new_glyf;
    } else if (std::strcmp(name, "loca") == 0) {
      data = new_loca;
    } else if (const table *t = find(name)) {
      data = std::string(bytes_.substr(t->offset, t->length));
      if (std::strcmp(name, "head") == 0) {
        set32(data, 8, 0);  // checkSumAdjustment, set below
        // new_loca is written with four-byte offsets whatever the source used, so the header must
        // say so.
        data[50] = 0;
        data[51] = 1;  // long offsets in loca
      }
    } else {
      continue;
    }
    pieces.push_back({tag_of(name), std::move(data)});
  }
  auto checksum = [](std::string_view s) {
    uint32_t sum = 0;
    // Sums big-endian words modulo 2^32, taking a short last word as if filled up with zeros, just
    // as the tables are padded when written.
    for (size_t i = 0; i < s.size(); i += 4) {
      uint32_t w = 0;
      for (size_t k = 0; k < 4; ++k) w = (w << 8) | (i + k < s.size() ? uint8_t(s[i + k]) : 0);
      sum += w;
    }
    return sum;
  };
  std::string out;
  uint32_t n = uint32_t(pieces.size());
  // The header wants the largest power of two not above n: 11 tables give power 8 and log2 3,
  // hence the fields 128, 3 and 48.
  uint32_t power = 1, log2 = 0;
  while (power * 2 <= n) power *= 2, ++log2;
  put32(out, 0x00010000);
  put16(out, n);
  put16(out, power * 16);
  put16(out, log2);
  put16(out, n * 16 - power * 16);
  size_t offset = 12 + 16 * size_t(n), head_at = 0;
  for (const piece &p : pieces) {
    put32(out, p.tag);
    put32(out, checksum(p.data));
    put32(out, uint32_t(offset));
    put32(out, uint32_t(p.data.size()));
    if (p.tag == tag_of("head")) head_at = offset;
    // The directory records the true length, but the next table starts at a multiple of four: 54
    // bytes take up 56. The loop that writes the data pads in the same way, and the two must
    // agree.
    offset += (p.data.size() + 3) / 4 * 4;
  }
  for (const piece &p : pieces) {
    out += p.data;
    while (out.size() % 4) out += '\0';
  }
  // Comes last, because the sum covers the whole file with this field still 0. head_at is 0 only
  // when there is no head table, as offsets start after the directory.
  if (head_at) set32(out, head_at + 8, 0xB1B0AFBAu - checksum(out));
  return out;
}

// Encodings.

font_encoding encoding_of(std::string_view name) {
  auto starts = [&](std::string_view p) { return name.substr(0, p.size()) == p; };
  // The names are matched by prefix, so a size at the end, as in cmtt10, does not matter. A name
  // that fits none of the tests counts as a text font.
  if (starts("cmtt") || starts("cmsltt") || starts("cmitt") || starts("cmtcsc")) return font_encoding::typewriter;
  if (starts("cmmi")) return font_encoding::math_italic;
  if (starts("cmsy") || starts("cmbsy")) return font_encoding::math_symbols;
  if (starts("cmex")) return font_encoding::math_extension;
  return font_encoding::text;
}

namespace {

// Codes 0-31 and 123-127 of the text and typewriter fonts, which are not
// ASCII; codes 32-122 of the text fonts are ASCII but for a few.
const char *const text_low[32] = {"Γ", "Δ", "Θ", "Λ", "Ξ", "Π", "Σ", "Υ", "Φ", "Ψ", "Ω", "ff", "fi", "fl", "ffi",
                                  "ffl", "ı", "ȷ", "`", "´", "ˇ", "˘", "¯", "˚", "¸", "ß", "æ", "œ", "ø", "Æ", "Œ",
                                  "Ø"};
// Differs from text_low only at codes 11 to 15, where the text fonts have their ligatures.
const char *const typewriter_low[32] = {"Γ", "Δ", "Θ", "Λ", "Ξ", "Π", "Σ", "Υ", "Φ", "Ψ", "Ω", "↑", "↓", "'", "¡",
                                        "¿", "ı", "ȷ", "`", "´", "ˇ", "˘", "¯", "˚", "¸", "ß", "æ", "œ", "ø", "Æ",
                                        "Œ", "Ø"};
// Indexed by code but only 48 long: unicode_of must test c < 48 first.
const char *const math_italic_low[48] = {
    "Γ", "Δ", "Θ", "Λ", "Ξ", "Π", "Σ", "Υ", "Φ", "Ψ", "Ω", "α", "β", "γ", "δ", "ϵ",
    "ζ", "η", "θ", "ι", "κ", "λ", "μ", "ν", "ξ", "π", "ρ", "σ", "τ", "υ", "ϕ", "χ",
    "ψ", "ω", "ε", "ϑ", "ϖ", "ϱ", "ς", "φ", "↼", "↽", "⇀", "⇁", "", "", "▹", "◃"};
const char *const symbols[128] = {
    "−", "·", "×", "∗", "÷", "⋄", "±", "∓", "⊕", "⊖", "⊗", "⊘", "⊙", "◯", "∘", "∙",
    "≍", "≡", "⊆", "⊇", "≤", "≥", "⪯", "⪰", "∼", "≈", "⊂", "⊃", "≪", "≫", "≺", "≻",
    "←", "→", "↑", "↓", "↔", "↗", "↘", "≃", "⇐", "⇒", "⇑", "⇓", "⇔", "↖", "↙", "∝",
    "′", "∞", "∈", "∋", "△", "▽", "\u0338", "", "∀", "∃", "¬", "∅", "ℜ", "ℑ", "⊤", "⊥",
    "ℵ", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "∪", "∩", "⊎", "∧", "∨",
    "⊢", "⊣", "⌊", "⌋", "⌈", "⌉", "{", "}", "⟨", "⟩", "|", "‖", "↕", "⇕", "\\", "≀",
    "√", "⨿", "∇", "∫", "⊔", "⊓", "⊑", "⊒", "§", "†", "‡", "¶", "♣", "♦", "♥", "♠"};
// The extension font: the delimiters in their sizes and the large operators.
const char *const extension[128] = {
    "(", ")", "[", "]", "⌊", "⌋", "⌈", "⌉", "{", "}", "⟨", "⟩", "|", "‖", "/", "\\",
    "(", ")", "(", ")", "[", "]", "⌊", "⌋", "⌈", "⌉", "{", "}", "⟨", "⟩", "/", "\\",
    "(", ")", "[", "]", "⌊", "⌋", "⌈", "⌉", "{", "}", "⟨", "⟩", "/", "\\", "/", "\\",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "⟨", "⟩", "⨆", "⨆", "∮", "∮", "⨀", "⨀", "⨁", "⨁", "⨂", "⨂",
    "∑", "∏", "∫", "⋃", "⋂", "⨄", "⋀", "⋁", "∑", "∏", "∫", "⋃", "⋂", "⨄", "⋀", "⋁",
    "∐", "∐", "^", "^", "^", "~", "~", "~", "[", "]", "⌊", "⌋", "⌈", "⌉", "{", "}",
    "√", "√", "√", "√", "√", "", "", "", "", "", "", "", "", "", "", ""};

// Expects well-formed UTF-8 such as the tables above hold. "−" is E2 88 92, which gives 0x2212.
std::u16string utf16(const char *s) {
  std::u16string out;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
  while (*p) {
    uint32_t cp;
    int extra;
    if (*p < 0x80) cp = *p, extra = 0;
    else if (*p < 0xE0) cp = *p & 0x1F, extra = 1;
    else if (*p < 0xF0) cp = *p & 0x0F, extra = 2;
    else cp = *p & 0x07, extra = 3;
    ++p;
    // Stopping at a byte that does not continue the sequence also stops at the final zero, so a
    // sequence cut short is not read past its end.
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i) cp = (cp << 6) | (*p++ & 0x3F);
    if (cp >= 0x10000) {
      // Above 0xFFFF a surrogate pair is needed: U+1D400 leaves 0xD400, which splits into D835 and
      // DC00.
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}

}  // namespace

std::u16string unicode_of(font_encoding e, uint32_t c) {
  // The 128-entry tables are indexed without another check, so this test must stay first.
  if (c > 127) return {};
  switch (e) {
    case font_encoding::math_symbols:
      return utf16(symbols[c]);
    case font_encoding::math_extension:
      return utf16(extension[c]);
    case font_encoding::math_italic:
      if (c < 48) return utf16(math_italic_low[c]);
      switch (c) {
        case 58: return u".";
        case 59: return u",";
        case 61: return u"/";
        case 63: return u"⋆";
        case 64: return u"∂";
        case 91: return u"♭";
        case 92: return u"♮";
        case 93: return u"♯";
        case 94: return u"⌣";
        case 95: return u"⌢";
        case 96: return u"ℓ";
        case 123: return u"ı";
        case 124: return u"ȷ";
        case 125: return u"℘";
        case 126: return u"\u20D7";
        case 127: return u"\u2040";
        default: return std::u16string(1, char16_t(c));
      }
    case font_encoding::typewriter:
      if (c < 32) return utf16(typewriter_low[c]);
      // In the typewriter fonts code 32 is a visible space; in the text fonts below it gives no
      // text.
      if (c == 32) return u"␣";
      if (c == 127) return u"¨";
      return std::u16string(1, char16_t(c));
    case font_encoding::text:
      // Only the text encoding leaves the switch; the other cases return inside it.
      break;
  }
  // One code may yield several characters: 14 gives the three letters of "ffi".
  if (c < 32) return utf16(text_low[c]);
  switch (c) {
    case 32: return {};
    case 34: return u"”";
    case 39: return u"’";
    case 60: return u"¡";
    case 62: return u"¿";
    case 92: return u"“";
    case 94: return u"ˆ";
    case 95: return u"˙";
    case 96: return u"‘";
    case 123: return u"–";
    case 124: return u"—";
    case 125: return u"˝";
    case 126: return u"˜";
    case 127: return u"¨";
    default: return std::u16string(1, char16_t(c));
  }
}

}  // namespace pdf_tool
