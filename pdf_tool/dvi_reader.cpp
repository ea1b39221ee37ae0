// The DVI commands, read one after the other from the preamble to the
// postamble.  Positions are kept in 32-bit registers with wrapping
// arithmetic, as a DVI file's movements may add up past any range.
#include "dvi_reader.h"

#include <vector>

namespace pdf_tool {

namespace {

// DVI's opcodes.
enum : uint8_t {
  // Only the first opcode of a family is named; its forms with longer operands follow directly, so
  // set1 + 2 = 130 takes a three-byte operand.
  set_char_127 = 127, set1 = 128, set_rule = 132, put1 = 133, put_rule = 137, nop = 138, bop = 139, eop = 140,
  push = 141, pop = 142, right1 = 143, w0 = 147, w1 = 148, x0 = 152, x1 = 153, down1 = 157, y0 = 161, y1 = 162,
  z0 = 166, z1 = 167, fnt_num_0 = 171, fnt_num_63 = 234, fnt1 = 235, xxx1 = 239, fnt_def1 = 243, pre = 247,
  post = 248, post_post = 249
};

// The deepest nesting of push the reader follows: TeX's own stack is far
// smaller, and a file that goes deeper is not one TeX wrote.
constexpr size_t max_stack = 1 << 16;

// push and pop copy all six together; the current font is not among them, so a pop leaves the font
// as it is.
struct registers {
  int32_t h = 0, v = 0, w = 0, x = 0, y = 0, z = 0;
};

// The sum is taken unsigned because signed overflow is undefined in C++: 0x7FFFFFFF + 1 wraps to
// the most negative value.
int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// A cursor over bytes it does not own. byte, unsigned_n, signed_n and take check nothing
// themselves: the caller asks has or left first, and thereby keeps at_ within the data.
class reader {
 public:
  explicit reader(std::string_view bytes) : data_(bytes) {}
  // Written as a subtraction so that a huge n cannot wrap the sum at_ + n and pass the test.
  bool has(size_t n) const { return data_.size() - at_ >= n; }
  size_t left() const { return data_.size() - at_; }
  uint8_t byte() { return uint8_t(data_[at_++]); }
  // An unsigned number of n bytes (1 to 4), big-endian.
  uint32_t unsigned_n(int n) {
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) value = (value << 8) | byte();
    return value;
  }
  int32_t signed_n(int n) {
    uint32_t value = unsigned_n(n);
    // Extends the sign of a short operand: the single byte 0xFE is 254 with bit 7 set, and filling
    // the upper 24 bits makes it -2. Four bytes are already full width, and a shift by 32 would be
    // undefined.
    if (n < 4 && (value & (1u << (8 * n - 1)))) value |= ~0u << (8 * n);
    return int32_t(value);
  }
  std::string_view take(size_t n) {
    std::string_view s = data_.substr(at_, n);
    at_ += n;
    return s;
  }

 private:
  std::string_view data_;
  size_t at_ = 0;
};

}  // namespace

dvi_outcome read_dvi(std::string_view bytes, dvi_sink &sink) {
  dvi_outcome out;
  reader in(bytes);
  // Returns a copy of out as it stands, so the pages counted so far survive and complete stays
  // false.
  auto stop = [&](const char *why) {
    out.problem = why;
    return out;
  };
  // 15 bytes are the opcode, the version, three four-byte numbers and the comment's length, so the
  // reads down to the comment need no further check.
  if (!in.has(15) || in.byte() != pre) return stop("it does not begin with a DVI preamble");
  uint8_t id = in.byte();
  if (id != 2 && id != 3) return stop("its DVI version is unknown");
  uint32_t num = in.unsigned_n(4), den = in.unsigned_n(4), mag = in.unsigned_n(4);
  if (num == 0 || den == 0 || mag == 0) return stop("its preamble gives a unit or magnification of zero");
  size_t comment = in.byte();
  if (!in.has(comment)) return stop("it breaks off in the preamble");
  in.take(comment);
  sink.preamble(num, den, mag);

  registers r;
  std::vector<registers> stack;
  uint32_t font = 0;
  bool in_page = false;
  for (;;) {
    if (!in.has(1)) return stop(in_page ? "it breaks off in a page" : "it breaks off before its postamble");
    uint8_t op = in.byte();
    // The number of bytes of the operand the opcode's form takes (1 to 4).
    auto width_of = [](uint8_t op, uint8_t first) { return int(op - first) + 1; };
    if (op <= set_char_127 || (op >= set1 && op < set1 + 4) || (op >= put1 && op < put1 + 4)) {
      if (!in_page) return stop("it sets a character outside a page");
      uint32_t code = op;
      bool move = true;
      if (op >= set1) {
        bool put = op >= put1;
        // For opcode 130 this is 130 - 128 + 1 = 3 bytes.
        int n = width_of(op, put ? put1 : set1);
        if (!in.has(size_t(n))) return stop("it breaks off in a page");
        code = in.unsigned_n(n);
        move = !put;
      }
      // The sink gets the position before the move. The font number is passed on even if no
      // definition came for it; the sink then answers with width 0.
      int32_t width = sink.glyph(font, code, r.h, r.v);
      if (move) r.h = add(r.h, width);
      continue;
    }
    if (op == set_rule || op == put_rule) {
      if (!in_page) return stop("it sets a rule outside a page");
      if (!in.has(8)) return stop("it breaks off in a page");
      int32_t height = in.signed_n(4), width = in.signed_n(4);
      // A rule without positive height and width is not handed on, but set_rule still moves by its
      // width below, to the left if that is negative.
      if (height > 0 && width > 0) sink.rule(r.h, r.v, height, width);
      if (op == set_rule) r.h = add(r.h, width);
      continue;
    }
    if (op == nop) continue;
    if (op == bop) {
      if (in_page) return stop("a page begins inside a page");
      // Ten counts and one pointer, four bytes each.
      if (!in.has(44)) return stop("it breaks off in a page's beginning");
      int32_t count[10];
      for (int32_t &c : count) c = in.signed_n(4);
      in.take(4);  // the previous bop: pages are read in order
      // A page inherits nothing from the one before: registers left on the stack at its eop are
      // dropped here, and the font must be chosen again.
      r = registers{};
      stack.clear();
      font = 0;
      in_page = true;
      sink.begin_page(count);
      continue;
    }
    if (op == eop) {
      if (!in_page) return stop("a page ends that never began");
      in_page = false;
      ++out.pages;
      sink.end_page();
      continue;
    }
    if (op == push) {
      if (!in_page) return stop("it pushes outside a page");
      if (stack.size() >= max_stack) return stop("it pushes deeper than any TeX would");
      stack.push_back(r);
      continue;
    }
    if (op == pop) {
      if (!in_page || stack.empty()) return stop("it pops more than it pushed");
      r = stack.back();
      stack.pop_back();
      continue;
    }
    if (op >= right1 && op <= z1 + 3) {
      if (!in_page) return stop("it moves outside a page");
      // target is the coordinate moved and stored the register that remembers the amount. first
      // stays 0 for w0, x0, y0 and z0, which have no operand. The chain below relies on the
      // opcodes' ascending order.
      int32_t *target = nullptr, *stored = nullptr;
      uint8_t first = 0;
      if (op < w0) target = &r.h, first = right1;
      else if (op == w0) target = &r.h, stored = &r.w;
      else if (op < x0) target = &r.h, stored = &r.w, first = w1;
      else if (op == x0) target = &r.h, stored = &r.x;
      else if (op < down1) target = &r.h, stored = &r.x, first = x1;
      else if (op < y0) target = &r.v, first = down1;
      else if (op == y0) target = &r.v, stored = &r.y;
      else if (op < z0) target = &r.v, stored = &r.y, first = y1;
      else if (op == z0) target = &r.v, stored = &r.z;
      else target = &r.v, stored = &r.z, first = z1;
      int32_t amount;
      if (first == 0) {
        amount = *stored;
      } else {
        int n = width_of(op, first);
        if (!in.has(size_t(n))) return stop("it breaks off in a page");
        amount = in.signed_n(n);
        // So w1 with operand 5 moves h by 5 and sets w to 5, and a later w0 moves h by 5 again.
        // right and down leave no trace.
        if (stored) *stored = amount;
      }
      *target = add(*target, amount);
      continue;
    }
    if (op >= fnt_num_0 && op <= fnt_num_63) {
      font = op - fnt_num_0;
      continue;
    }
    if (op >= fnt1 && op < fnt1 + 4) {
      int n = width_of(op, fnt1);
      if (!in.has(size_t(n))) return stop("it breaks off in a page");
      font = in.unsigned_n(n);
      continue;
    }
    if (op >= xxx1 && op < xxx1 + 4) {
      int n = width_of(op, xxx1);
      if (!in.has(size_t(n))) return stop("it breaks off in a special");
      uint32_t length = in.unsigned_n(n);
      // The length comes from the file and may be anything up to 2^32 - 1, so it is compared with
      // what is left before take. The text handed on is a view into the input.
      if (in.left() < length) return stop("it breaks off in a special");
      std::string_view text = in.take(length);
      if (in_page) sink.special(text, r.h, r.v);
      continue;
    }
    if (op >= fnt_def1 && op < fnt_def1 + 4) {
      int n = width_of(op, fnt_def1);
      // Besides the number there are 14 fixed bytes: checksum, scaled size and design size of four
      // each, and two name lengths of one.
      if (!in.has(size_t(n) + 14)) return stop("it breaks off in a font definition");
      dvi_font f;
      f.number = in.unsigned_n(n);
      f.checksum = in.unsigned_n(4);
      f.scaled_size = in.signed_n(4);
      f.design_size = in.signed_n(4);
      size_t a = in.byte(), l = in.byte();
      if (!in.has(a + l)) return stop("it breaks off in a font definition");
      in.take(a);  // the area: fonts are looked for in one place
      f.name = in.take(l);
      sink.define_font(f);
      continue;
    }
    if (op == post) {
      if (in_page) return stop("the postamble begins inside a page");
      // A postamble cut short still counts as reached; only the extent then stays 0. Nothing after
      // these fields is read.
      if (in.has(28)) {
        in.take(4 + 12);  // the last bop, num, den, mag
        out.max_v = in.signed_n(4);
        out.max_h = in.signed_n(4);
      }
      out.complete = true;
      return out;
    }
    // Opcodes 250 to 255 arrive here, and so do a second pre and a post_post met before any post.
    return stop("it holds a command that is not DVI");
  }
}

}  // namespace pdf_tool

namespace pdf_tool {

bool dvi_extent(std::string_view b, int32_t &max_v, int32_t &max_h) {
  // The file is read from its end: padding bytes of 223, before them the version, before that the
  // four-byte pointer, and before that post_post. Both results are left untouched when false is
  // returned.
  size_t end = b.size();
  while (end > 0 && uint8_t(b[end - 1]) == 223) --end;
  if (b.size() - end < 4 || end < 6) return false;
  uint8_t id = uint8_t(b[end - 1]);
  if ((id != 2 && id != 3) || uint8_t(b[end - 6]) != post_post) return false;
  reader ptr(b.substr(end - 5, 4));
  uint32_t q = ptr.unsigned_n(4);
  // The pointer is unchecked input: the opcode and its 28 bytes of parameters must fit behind it.
  // Comparing by subtraction avoids a wrap.
  if (q >= b.size() || b.size() - q < 29 || uint8_t(b[q]) != post) return false;
  // The opcode (1), the last page's pointer (4) and num, den and mag (12) come first, hence 17.
  reader in(b.substr(q + 17, 8));
  max_v = in.signed_n(4);
  max_h = in.signed_n(4);
  return true;
}

}  // namespace pdf_tool
