// The DVI-to-PDF writer: a DVI sink that builds each page's content stream
// and annotations, and at the end the fonts, the destinations, the outline
// and the file itself (objects, cross-reference table, trailer).
#include "pdf_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "dvi_reader.h"
#include "fonts.h"

namespace pdf_tool {

namespace {

std::optional<std::string> slurp(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(s).str();
}

}  // namespace

std::optional<std::string> font_directory::metrics(const std::string &name) {
  return slurp(dir_ + "/tfm/" + name + ".tfm");
}
std::optional<std::string> font_directory::outlines(const std::string &name) {
  return slurp(dir_ + "/ttf/" + name + ".ttf");
}

namespace {

// A page's content as it is written: appending a byte or a few is a store,
// not a call.
class byte_buffer {
 public:
  void clear() { size_ = 0; }
  operator std::string_view() const { return size_ ? std::string_view(data_.get(), size_) : std::string_view(); }
  [[gnu::always_inline]] byte_buffer &operator+=(char c) {
    if (size_ == capacity_) [[unlikely]] grow(1);
    data_[size_++] = c;
    return *this;
  }
  byte_buffer &operator+=(std::string_view s) {
    append(s.data(), s.size());
    return *this;
  }
  // Room for n more bytes at the end, to be written and then added with
  // commit.
  [[gnu::always_inline]] char *room(size_t n) {
    if (capacity_ - size_ < n) [[unlikely]] grow(n);
    return data_.get() + size_;
  }
  void commit(size_t n) { size_ += n; }
  [[gnu::always_inline]] void append(const char *p, size_t n) {
    if (n == 0) return;
    if (capacity_ - size_ < n) [[unlikely]] grow(n);
    std::memcpy(data_.get() + size_, p, n);
    size_ += n;
  }

 private:
  [[gnu::noinline]] void grow(size_t n) {
    size_t capacity = std::max(2 * capacity_, size_ + n + 4096);
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }
  std::unique_ptr<char[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

template <class Out>
void put_int(Out &out, long long value) {
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)error;
  out.append(buffer, size_t(end - buffer));
}

// Into a page's content: written in place.
void put_int(byte_buffer &out, long long value) {
  char *at = out.room(24);
  auto [end, error] = std::to_chars(at, at + 24, value);
  (void)error;
  out.commit(size_t(end - at));
}

// Numbers as PDF writes them: at most three decimals, no trailing zeros;
// counted in thousandths, without floating-point formatting.
template <class Out>
void put_number(Out &out, double value) {
  if (!(std::abs(value) < 1e15)) value = 0;  // no NaN or infinity reaches the file
  long long thousandths = (long long)(value * 1000 + (value >= 0 ? 0.5 : -0.5));
  if (thousandths < 0) {
    out += '-';
    thousandths = -thousandths;
  }
  put_int(out, thousandths / 1000);
  int fraction = int(thousandths % 1000);
  if (fraction == 0) return;  // an integer, as most adjustments are
  char digits[4] = {'.', char('0' + fraction / 100), char('0' + fraction / 10 % 10), char('0' + fraction % 10)};
  int n = 4;
  while (digits[n - 1] == '0') --n;
  out.append(digits, size_t(n));
}

std::string ref(int object) {
  std::string s;
  put_int(s, object);
  s += " 0 R";
  return s;
}

template <class Out>
void put_hex4(Out &out, unsigned v) {
  static const char digits[] = "0123456789ABCDEF";
  out += digits[(v >> 12) & 15];
  out += digits[(v >> 8) & 15];
  out += digits[(v >> 4) & 15];
  out += digits[v & 15];
}

// Page contents are packed at a lower level than the fonts, which are
// packed once: a page's text packs nearly as well for much less work.
constexpr int page_level = 1, font_level = 6;

// A deflater kept for a whole run (reset between streams, not set up
// afresh for each): packs the pieces of one stream, one after the other.
class packer {
 public:
  explicit packer(int level) { ready_ = deflateInit(&z_, level) == Z_OK; }
  ~packer() {
    if (ready_) deflateEnd(&z_);
  }
  packer(const packer &) = delete;
  packer &operator=(const packer &) = delete;
  // The packed bytes; empty when zlib fails.
  std::string pack(std::initializer_list<std::string_view> pieces) {
    std::string out;
    if (!ready_ || deflateReset(&z_) != Z_OK) return out;
    uLong total = 0;
    for (std::string_view p : pieces) total += uLong(p.size());
    out.resize(deflateBound(&z_, total) + 64);
    z_.next_out = reinterpret_cast<Bytef *>(out.data());
    z_.avail_out = uInt(out.size());
    size_t n = pieces.size(), i = 0;
    for (std::string_view p : pieces) {
      z_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(p.data()));
      z_.avail_in = uInt(p.size());
      int flush = ++i == n ? Z_FINISH : Z_NO_FLUSH;
      int status = deflate(&z_, flush);
      if (status == Z_STREAM_ERROR || (flush == Z_FINISH && status != Z_STREAM_END)) return {};
    }
    out.resize(out.size() - z_.avail_out);
    return out;
  }

 private:
  z_stream z_{};
  bool ready_ = false;
};

// The pages' contents are packed on a thread of their own while the DVI
// file is read on: packing is a quarter of the work.  Without a thread
// (the system gives none) they are packed as they come.
class page_packing {
 public:
  page_packing() {
    try {
      worker_ = std::thread([this] { work(); });
    } catch (const std::system_error &) {
    }
  }
  ~page_packing() { results(); }
  page_packing(const page_packing &) = delete;
  page_packing &operator=(const page_packing &) = delete;
  // The content of page `page` (counted from 0): the origin, then the rest.
  void add(size_t page, std::string origin, std::string_view content) {
    std::string text;
    text.reserve(origin.size() + content.size());
    text += origin;
    text += content;
    if (!worker_.joinable()) {
      store(page, packer_.pack({text}));
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back({page, std::move(text)});
    }
    wake_.notify_one();
  }
  // Every page's packed content, once all are packed.
  std::vector<std::string> &results() {
    if (worker_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
      }
      wake_.notify_one();
      worker_.join();
    }
    return packed_;
  }

 private:
  struct job {
    size_t page;
    std::string text;
  };
  void store(size_t page, std::string packed) {
    if (packed_.size() <= page) packed_.resize(page + 1);
    packed_[page] = std::move(packed);
  }
  void work() {
    for (;;) {
      job next;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return done_ || !queue_.empty(); });
        if (queue_.empty()) return;
        next = std::move(queue_.front());
        queue_.pop_front();
      }
      std::string packed = packer_.pack({next.text});
      std::lock_guard<std::mutex> lock(mutex_);
      store(next.page, std::move(packed));
    }
  }
  packer packer_{page_level};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<job> queue_;
  bool done_ = false;
  std::vector<std::string> packed_;
  std::thread worker_;
};

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool is_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

// A reader of PDF objects in a special's text.
struct object_reader {
  std::string_view s;
  size_t at = 0;
  void skip_space() {
    while (at < s.size() && is_space(s[at])) ++at;
  }
  // A literal string, its bytes decoded; at is past the closing parenthesis.
  bool literal(std::string *bytes) {
    if (at >= s.size() || s[at] != '(') return false;
    ++at;
    int depth = 1;
    while (at < s.size()) {
      char c = s[at++];
      if (c == '\\') {
        if (at >= s.size()) return false;
        char e = s[at++];
        if (!bytes) continue;
        switch (e) {
          case 'n': *bytes += '\n'; break;
          case 'r': *bytes += '\r'; break;
          case 't': *bytes += '\t'; break;
          case 'b': *bytes += '\b'; break;
          case 'f': *bytes += '\f'; break;
          case '\n': break;
          case '\r':
            if (at < s.size() && s[at] == '\n') ++at;
            break;
          default:
            if (e >= '0' && e <= '7') {
              int v = e - '0';
              for (int k = 0; k < 2 && at < s.size() && s[at] >= '0' && s[at] <= '7'; ++k) v = v * 8 + (s[at++] - '0');
              *bytes += char(v);
            } else {
              *bytes += e;
            }
        }
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) return true;
      if (bytes) *bytes += c;
    }
    return false;
  }
  // One object; depth bounds the nesting of arrays and dictionaries.
  bool object(int depth = 0) {
    if (depth > 64) return false;
    skip_space();
    if (at >= s.size()) return false;
    char c = s[at];
    if (c == '(') return literal(nullptr);
    if (c == '<' && at + 1 < s.size() && s[at + 1] == '<') {
      at += 2;
      for (;;) {
        skip_space();
        if (at + 1 < s.size() && s[at] == '>' && s[at + 1] == '>') {
          at += 2;
          return true;
        }
        if (!object(depth + 1)) return false;
      }
    }
    if (c == '<') {
      for (++at; at < s.size(); ++at) {
        if (s[at] == '>') {
          ++at;
          return true;
        }
        if (!std::isxdigit(static_cast<unsigned char>(s[at])) && !is_space(s[at])) return false;
      }
      return false;
    }
    if (c == '[') {
      ++at;
      for (;;) {
        skip_space();
        if (at < s.size() && s[at] == ']') {
          ++at;
          return true;
        }
        if (!object(depth + 1)) return false;
      }
    }
    if (c == '/') {
      ++at;
      while (at < s.size() && !is_space(s[at]) && !is_delimiter(s[at])) ++at;
      return true;
    }
    size_t from = at;
    while (at < s.size() && !is_space(s[at]) && !is_delimiter(s[at])) ++at;
    std::string_view word = s.substr(from, at - from);
    if (word.empty()) return false;
    if (word == "true" || word == "false" || word == "null" || word == "R") return true;
    // A number: an optional sign, digits and at most one point.
    size_t i = (word[0] == '+' || word[0] == '-') ? 1 : 0;
    bool digits = false, point = false;
    for (; i < word.size(); ++i) {
      if (word[i] == '.' && !point) point = true;
      else if (word[i] >= '0' && word[i] <= '9') digits = true;
      else return false;
    }
    return digits;
  }
};

// A destination name or string as bytes, written as a hexadecimal string.
std::string hex_string(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "<";
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out + ">";
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// A dimension of a papersize special (8.5in, 210mm, 597.5pt) in big points.
bool dimension(std::string_view s, double &bp) {
  s = trim(s);
  if (s.starts_with("true")) s.remove_prefix(4);
  size_t end = 0;
  while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == '.')) ++end;
  double value = 0;
  auto [p, error] = std::from_chars(s.data(), s.data() + end, value);
  if (error != std::errc() || p != s.data() + end || end == 0) return false;
  std::string_view unit = trim(s.substr(end));
  static const struct {
    const char *name;
    double bp;
  } units[] = {{"pt", 72 / 72.27}, {"bp", 1},        {"in", 72},  {"cm", 72 / 2.54}, {"mm", 72 / 25.4},
               {"pc", 12 * 72 / 72.27}, {"dd", 1238.0 / 1157 * 72 / 72.27}, {"cc", 12 * 1238.0 / 1157 * 72 / 72.27},
               {"sp", 72 / 72.27 / 65536}};
  for (const auto &u : units) {
    if (unit == u.name) {
      bp = value * u.bp;
      return bp >= 1 && bp <= 14400;
    }
  }
  return false;
}

struct loaded_font {
  std::string name;
  tfm_metrics tfm;
  std::string ttf_bytes;
  truetype_font ttf;
  bool has_outlines = false;
  font_encoding encoding = font_encoding::text;
  int resource = 0;  // /F<resource>
  int glyph_of_code[256];
  std::vector<bool> used;        // by glyph
  std::vector<int> code_of_glyph;  // the TeX code each used glyph shows
  bool warned_glyph = false;
};

// The most fonts a DVI file may define.
constexpr size_t max_fonts = 10000;

struct font_use {
  loaded_font *font = nullptr;  // null: a font without metrics
  int32_t scaled_size = 0;
  double size = 0;  // in big points
  std::vector<int32_t> widths;  // of codes 0-255 in DVI units, as TeX scaled them
  std::string size_text;        // the size as the content writes it
};

// x rounded to the nearest integer (halves away from zero), inline.
double rounded(double x) { return double((long long)(x + (x >= 0 ? 0.5 : -0.5))); }

struct pending_dest {
  std::string name;      // bytes
  std::string array;     // with @xpos and @ypos still in it
  double x = 0, y = 0;   // relative to the page's origin
};

struct outline_item {
  int level = 1;
  bool closed = false;
  std::string dict;  // the dictionary's inside
};

struct page_record {
  int object = 0, content = 0;
  double width = 612, height = 792;
  std::vector<int> annotations;
};

class writer : public dvi_sink {
 public:
  writer(std::string_view dvi, font_files &files, const pdf_settings &settings)
      : dvi_(dvi), files_(files), settings_(settings) {
    objects_.resize(4);  // 1 catalog, 2 page tree, 3 the fonts' dictionary
    int32_t max_v = 0, max_h = 0;
    have_extent_ = dvi_extent(dvi, max_v, max_h);
    extent_v_ = max_v;
    extent_h_ = max_h;
  }

  pdf_document run();

  void preamble(uint32_t num, uint32_t den, uint32_t magnification) override {
    // A DVI unit is num/den 10^-7 m, times the magnification.
    had_preamble_ = true;
    bp_ = double(num) / double(den) * (double(magnification) / 1000.0) * 1e-7 / 0.0254 * 72.0;
    if (have_extent_) {
      default_width_ = std::max(612.0, std::min(14400.0, extent_h_ * bp_ + 144));
      default_height_ = std::max(792.0, std::min(14400.0, extent_v_ * bp_ + 144));
    }
    page_width_ = default_width_;
    page_height_ = default_height_;
  }

  void define_font(const dvi_font &f) override {
    // More fonts than TeX can hold come from no TeX: the file is damaged.
    if (fonts_.size() >= max_fonts && !fonts_.count(f.number)) {
      warn("too many fonts", "! The DVI file defines more fonts than TeX can: the others are not shown");
      return;
    }
    font_use use;
    use.scaled_size = f.scaled_size;
    use.size = f.scaled_size * bp_;
    auto known = by_name_.find(f.name);
    if (known != by_name_.end()) {
      use.font = known->second;
    } else {
      use.font = load(f.name);
      by_name_[f.name] = use.font;
    }
    put_number(use.size_text, use.size);
    use.widths.assign(256, 0);
    if (use.font) {
      for (uint32_t code = 0; code < 256; ++code) {
        if (const tfm_metrics::character *c = use.font->tfm.find(code)) {
          use.widths[code] = scale_fix_word(c->width, use.scaled_size);
        }
      }
    }
    fonts_[f.number] = std::move(use);
    last_font_ = nullptr;
  }

  int32_t glyph(uint32_t font, uint32_t code, int32_t h, int32_t v) override {
    const font_use *u = use_of(font);
    show(u, code, h, v);
    if (!u || !u->font) return 0;
    if (code < 256) return u->widths[code];
    const tfm_metrics::character *c = u->font->tfm.find(code);
    return c ? scale_fix_word(c->width, u->scaled_size) : 0;
  }

  void begin_page(const int32_t (&)[10]) override {
    page_record p;
    p.object = new_object();
    pages_.push_back(p);
    content_.clear();
    in_text_ = false;
    in_run_ = false;
    current_resource_ = -1;
    page_ref_ = ref(p.object);
    if (link_open_) link_has_box_ = false;
  }

  void show(const font_use *u, uint32_t code, int32_t h, int32_t v);
  void rule(int32_t h, int32_t v, int32_t height, int32_t width) override;
  void draw(loaded_font *f, const font_use *u, uint32_t code, int gid, const tfm_metrics::character *metrics,
            int32_t h, int32_t v);
  // A negation's slash waits for the character it is set over.
  struct glyph_held {
    loaded_font *font = nullptr;
    const font_use *use = nullptr;
    uint32_t code = 0;
    int gid = 0;
    const tfm_metrics::character *metrics = nullptr;
    int32_t h = 0, v = 0;
  } held_;
  void release_held();
  void put_glyph(int gid);
  void special(std::string_view text, int32_t h, int32_t v) override;
  void end_page() override;

 private:
  int new_object() {
    objects_.emplace_back();
    return int(objects_.size() - 1);
  }
  const font_use *use_of(uint32_t font) {
    if (last_font_ && last_number_ == font) return last_font_;
    auto it = fonts_.find(font);
    if (it == fonts_.end()) return nullptr;
    last_number_ = font;
    last_font_ = &it->second;
    return last_font_;
  }
  loaded_font *load(const std::string &name);
  void warn(const std::string &kind, const std::string &message) {
    if (warned_.insert(kind).second) warnings_.push_back(message);
  }
  // Ends the TJ array; the run goes on from where its glyphs left the
  // text position.
  void close_array() {
    if (in_string_) content_ += ')';
    in_string_ = false;
    if (array_open_) content_ += "]TJ\n";
    array_open_ = false;
  }
  // Ends the run: the next glyph is placed afresh.
  void end_run() {
    close_array();
    in_run_ = false;
  }
  void end_text() {
    end_run();
    if (in_text_) content_ += "ET\n";
    in_text_ = false;
    current_resource_ = -1;
  }
  // Material of a link: x0..x1 by y0..y1, relative to the page's origin.
  void mark(double x0, double y0, double x1, double y1);
  void flush_link();
  std::string substitute(std::string_view text) const;
  void finish_fonts();
  void finish_document();

  std::string_view dvi_;
  font_files &files_;
  const pdf_settings &settings_;
  std::vector<std::string> objects_;
  std::vector<page_record> pages_;
  std::vector<std::unique_ptr<loaded_font>> loaded_;
  std::map<std::string, loaded_font *> by_name_;
  std::unordered_map<uint32_t, font_use> fonts_;
  const font_use *last_font_ = nullptr;
  uint32_t last_number_ = 0;
  std::set<std::string> warned_;
  std::vector<std::string> warnings_;
  double bp_ = 72.0 / 72.27 / 65536;
  bool have_extent_ = false;
  double extent_v_ = 0, extent_h_ = 0;
  double default_width_ = 612, default_height_ = 792, page_width_ = 612, page_height_ = 792;
  std::string page_ref_;

  // The page being written.
  byte_buffer content_;
  // in_run_: the text position is known (expected_x_ on run_y_);
  // array_open_: in a TJ array; in_string_: in a string of glyphs in it.
  bool in_text_ = false, in_run_ = false, array_open_ = false, in_string_ = false;
  // The rules of the page, painted after its text (both are black, so the
  // order shows nowhere), so that text objects are not cut by them.
  byte_buffer rules_;
  // An underscore just drawn on the line of the run (from x to x + width),
  // its text to be given with the next glyph.
  bool pending_underscore_ = false;
  double underscore_start_ = 0, underscore_end_ = 0;
  int current_resource_ = -1;
  double current_size_ = 0, run_y_ = 0, expected_x_ = 0;
  std::vector<pending_dest> dests_on_page_;
  struct rect {
    double x0, y0, x1, y1;
    std::string dict;
  };
  std::vector<rect> link_rects_;

  // The link being read (between pdf:bann and pdf:eann).
  bool link_open_ = false, link_has_box_ = false;
  std::string link_dict_;
  double link_x0_ = 0, link_y0_ = 0, link_x1_ = 0, link_y1_ = 0;

  std::vector<std::pair<std::string, std::string>> dests_;  // name bytes, array
  std::set<std::string> dest_names_;
  std::vector<outline_item> outline_;
  std::string info_;
  bool had_preamble_ = false;
  packer font_packer_{font_level};
  page_packing page_packing_;
  std::string pdf_;
};

loaded_font *writer::load(const std::string &name) {
  auto f = std::make_unique<loaded_font>();
  f->name = name;
  std::optional<std::string> tfm = files_.metrics(name);
  if (tfm) f->tfm = parse_tfm(*tfm);
  if (!f->tfm.loaded) {
    warn("font " + name, "! Font " + name + " has no metrics: its characters are not shown");
    return nullptr;
  }
  if (std::optional<std::string> ttf = files_.outlines(name)) {
    f->ttf_bytes = std::move(*ttf);
    f->has_outlines = f->ttf.parse(f->ttf_bytes);
  }
  if (!f->has_outlines) {
    warn("font " + name, "! Font " + name + " has no outlines: its characters are not shown");
  } else {
    f->used.assign(f->ttf.glyph_count(), false);
    f->code_of_glyph.assign(f->ttf.glyph_count(), -1);
  }
  std::fill(std::begin(f->glyph_of_code), std::end(f->glyph_of_code), -1);
  f->encoding = encoding_of(name);
  f->resource = int(loaded_.size()) + 1;
  loaded_.push_back(std::move(f));
  return loaded_.back().get();
}

void writer::mark(double x0, double y0, double x1, double y1) {
  if (link_has_box_ && (y1 < link_y0_ || y0 > link_y1_)) {
    // The material went on on another line (it shares no height with what
    // came before): the link is split there, as a reader sees two pieces.
    flush_link();
  }
  if (!link_has_box_) {
    link_has_box_ = true;
    link_x0_ = x0, link_y0_ = y0, link_x1_ = x1, link_y1_ = y1;
    return;
  }
  link_x0_ = std::min(link_x0_, x0);
  link_y0_ = std::min(link_y0_, y0);
  link_x1_ = std::max(link_x1_, x1);
  link_y1_ = std::max(link_y1_, y1);
}

void writer::flush_link() {
  if (!link_has_box_) return;
  link_rects_.push_back({link_x0_, link_y0_, link_x1_, link_y1_, link_dict_});
  link_has_box_ = false;
}

void writer::show(const font_use *u, uint32_t code, int32_t h, int32_t v) {
  if (!u) {
    release_held();
    warn("undefined font", "! The DVI file sets characters in a font it never defined: they are not shown");
    return;
  }
  loaded_font *f = u->font;
  if (!f || !f->has_outlines) {  // warned when it was defined
    release_held();
    return;
  }
  const tfm_metrics::character *metrics = f->tfm.find(code);
  int gid = code < 256 ? f->glyph_of_code[code] : 0;
  if (gid < 0) {
    gid = f->ttf.glyph_of_tex_code(code);
    f->glyph_of_code[code] = gid;
  }
  if (gid == 0 || !metrics) {
    if (!f->warned_glyph) {
      f->warned_glyph = true;
      std::string c;
      put_int(c, code);
      warnings_.push_back("! Font " + f->name + " has no character " + c + ": it is not shown");
    }
    release_held();
    return;
  }
  if (held_.font) {
    // The negation's slash with the character it is set over: one piece
    // of text, the negated symbol.
    glyph_held held = held_;
    held_.font = nullptr;
    std::u16string base = unicode_of(f->encoding, code), text;
    static const std::pair<char16_t, char16_t> negated[] = {
        {u'=', u'≠'}, {u'<', u'≮'}, {u'>', u'≯'}, {u'≡', u'≢'}, {u'∈', u'∉'}, {u'≤', u'≰'}, {u'≥', u'≱'},
        {u'⊂', u'⊄'}, {u'⊃', u'⊅'}, {u'∼', u'≁'}, {u'≃', u'≄'}, {u'≈', u'≉'}};
    for (auto [plain, not_] : negated) {
      if (base.size() == 1 && base[0] == plain) text = std::u16string(1, not_);
    }
    if (text.empty()) text = base + u"\u0338";
    if (!in_text_) {
      content_ += "BT\n";
      in_text_ = true;
    }
    close_array();
    content_ += "/Span<</ActualText<FEFF";
    for (char16_t c : text) put_hex4(content_, c);
    content_ += ">>>BDC\n";
    draw(held.font, held.use, held.code, held.gid, held.metrics, held.h, held.v);
    draw(f, u, code, gid, metrics, h, v);
    close_array();
    content_ += "EMC\n";
    return;
  }
  if (f->encoding == font_encoding::math_symbols && code == 54 && metrics->width == 0) {
    held_ = {f, u, code, gid, metrics, h, v};
    return;
  }
  draw(f, u, code, gid, metrics, h, v);
}

void writer::release_held() {
  if (!held_.font) return;
  glyph_held held = held_;
  held_.font = nullptr;
  draw(held.font, held.use, held.code, held.gid, held.metrics, held.h, held.v);
}

void writer::draw(loaded_font *f, const font_use *u, uint32_t code, int gid, const tfm_metrics::character *metrics,
                  int32_t h, int32_t v) {
  double x = h * bp_, y = -v * bp_;
  double size = u->size;
  double width = metrics->width / 1048576.0 * size;
  if (link_open_) {
    mark(x, y - metrics->depth / 1048576.0 * size, x + width, y + metrics->height / 1048576.0 * size);
  }
  if (!f->used[size_t(gid)]) {
    f->used[size_t(gid)] = true;
    f->code_of_glyph[size_t(gid)] = int(code);
  }
  if (!in_text_) {
    content_ += "BT\n";
    in_text_ = true;
  }
  if (current_resource_ != f->resource || current_size_ != size) {
    close_array();
    content_ += "/F";
    put_int(content_, f->resource);
    content_ += ' ';
    content_ += std::string_view(u->size_text);
    content_ += " Tf\n";
    current_resource_ = f->resource;
    current_size_ = size;
  }
  double gap = x - expected_x_;
  bool same_line = in_run_ && std::abs(y - run_y_) < 0.001 && std::abs(gap) < 100 * size;
  // The viewer's advance for this glyph: the width written in the font's /W.
  double advance = rounded(metrics->width / 1048576.0 * 1000 * 1000) / 1000 / 1000 * size;
  if (pending_underscore_ && same_line && x < underscore_end_ + size / 2 && advance > 0 &&
      underscore_end_ > underscore_start_) {
    // The underscore just drawn as a rule, as text: this glyph, invisible
    // and narrowed to the rule's width, set over the rule with an
    // underscore as its text.
    close_array();
    double adjust = rounded(-(underscore_start_ - expected_x_) * 1000 / size);
    if (adjust != 0) {
      content_ += '[';
      put_int(content_, (long long)adjust);
      content_ += "]TJ\n";
      expected_x_ -= adjust * size / 1000;
    }
    double scale = 100 * (underscore_end_ - expected_x_) / advance;
    content_ += "/Span<</ActualText<FEFF005F>>>BDC 3 Tr ";
    put_number(content_, scale);
    content_ += " Tz(";
    put_glyph(gid);
    content_ += ")Tj 100 Tz 0 Tr EMC\n";
    expected_x_ += advance * scale / 100;
    gap = x - expected_x_;
  }
  pending_underscore_ = false;
  if (same_line) {
    // The same line: a gap (or overlap) is a number in the TJ array, in
    // thousandths of the font's size.
    if (!array_open_) content_ += '[';
    array_open_ = true;
    double adjust = rounded(-gap * 1000 / size);
    if (adjust != 0) {
      if (in_string_) content_ += ')';
      in_string_ = false;
      put_int(content_, (long long)adjust);
      expected_x_ -= adjust * size / 1000;
    }
  } else {
    end_run();
    content_ += "1 0 0 1 ";
    put_number(content_, x);
    content_ += ' ';
    put_number(content_, y);
    content_ += " Tm[";
    in_run_ = true;
    array_open_ = true;
    run_y_ = y;
    expected_x_ = x;
  }
  if (!in_string_) content_ += '(';
  in_string_ = true;
  put_glyph(gid);
  expected_x_ += advance;
}

void writer::put_glyph(int gid) {
  // The glyph's two bytes in a literal string: only the string's own
  // delimiters and the line ends (which a reader would change) escaped.
  auto plain = [](unsigned b) { return b != '(' && b != ')' && b != '\\' && b != '\n' && b != '\r'; };
  if (plain(unsigned(gid) >> 8) && plain(unsigned(gid) & 255)) {
    content_ += char(unsigned(gid) >> 8);
    content_ += char(gid & 255);
    return;
  }
  for (unsigned byte : {unsigned(gid) >> 8, unsigned(gid) & 255}) {
    if (byte == '(' || byte == ')' || byte == '\\') {
      content_ += '\\';
      content_ += char(byte);
    } else if (byte == '\n') {
      content_ += "\\n";
    } else if (byte == '\r') {
      content_ += "\\r";
    } else {
      content_ += char(byte);
    }
  }
}

void writer::rule(int32_t h, int32_t v, int32_t height, int32_t width) {
  release_held();
  double x = h * bp_, y = -v * bp_, w = width * bp_, ht = height * bp_;
  // A short thin rule on the baseline of the text just set is the
  // underscore of an identifier (program_name): readers of text take text
  // only from glyphs, so the next glyph carries it.
  if (in_run_ && std::abs(y - run_y_) < 0.5 && ht < 0.6 && w < current_size_ * 0.5) {
    pending_underscore_ = true;
    underscore_start_ = x;
    underscore_end_ = x + w;
  }
  if (link_open_) mark(x, y, x + w, y + ht);
  put_number(rules_, x);
  rules_ += ' ';
  put_number(rules_, y);
  rules_ += ' ';
  put_number(rules_, w);
  rules_ += ' ';
  put_number(rules_, ht);
  rules_ += " re f\n";
}

std::string writer::substitute(std::string_view text) const {
  std::string out;
  size_t from = 0;
  for (size_t at = text.find("@thispage"); at != std::string_view::npos; at = text.find("@thispage", from)) {
    out += text.substr(from, at - from);
    out += page_ref_;
    from = at + 9;
  }
  out += text.substr(from);
  return out;
}

// At most `most` bytes of a special's text for a message, each byte that is
// not printable ASCII shown as "?".
std::string printable(std::string_view text, size_t most) {
  std::string out(text.substr(0, most));
  for (char &c : out) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  }
  return out;
}

void writer::special(std::string_view text, int32_t h, int32_t v) {
  release_held();
  std::string_view s = trim(text);
  auto malformed = [&](const char *kind) {
    warn(std::string("malformed ") + kind,
         std::string("! A ") + kind + " special that cannot be read is left out: " + printable(s, 60));
  };
  if (s.starts_with("papersize=")) {
    std::string_view size = s.substr(10);
    size_t comma = size.find(',');
    double w, ht;
    if (comma == std::string_view::npos || !dimension(size.substr(0, comma), w) ||
        !dimension(size.substr(comma + 1), ht)) {
      malformed("papersize");
      return;
    }
    page_width_ = w;
    page_height_ = ht;
    return;
  }
  std::string_view kind = s.substr(0, s.find_first_of(" \t\n\r<([/"));
  if (kind == "pdf:dest") {
    object_reader in{s, kind.size()};
    in.skip_space();
    pending_dest d;
    if (!in.literal(&d.name)) return malformed("pdf:dest");
    std::string array = substitute(s.substr(in.at));
    d.array = array;
    d.x = h * bp_;
    d.y = -v * bp_;
    // Checked with its positions in place.
    std::string probe = array;
    for (const char *var : {"@xpos", "@ypos"}) {
      for (size_t at = probe.find(var); at != std::string::npos; at = probe.find(var, at + 1)) probe.replace(at, 5, "0");
    }
    if (!is_pdf_object(probe) || trim(probe).front() != '[') return malformed("pdf:dest");
    dests_on_page_.push_back(std::move(d));
    return;
  }
  if (kind == "pdf:bann" || kind == "pdf:bannot" || kind == "pdf:beginann") {
    std::string dict = substitute(trim(s.substr(kind.size())));
    if (!is_pdf_object(dict) || !dict.starts_with("<<")) return malformed("pdf:bann");
    if (link_open_) flush_link();
    dict = dict.substr(2, dict.size() - 4);
    if (dict.find("/Border") == std::string::npos) dict += " /Border [0 0 0]";
    link_dict_ = std::move(dict);
    link_open_ = true;
    link_has_box_ = false;
    return;
  }
  if (kind == "pdf:eann" || kind == "pdf:eannot" || kind == "pdf:endann") {
    if (!link_open_) return malformed("pdf:eann");
    flush_link();
    link_open_ = false;
    return;
  }
  if (kind == "pdf:outline" || kind == "pdf:out") {
    object_reader in{s, kind.size()};
    in.skip_space();
    outline_item item;
    std::string_view rest = s.substr(in.at);
    if (rest.starts_with("[-]") || rest.starts_with("[+]")) {
      item.closed = rest[1] == '-';
      rest.remove_prefix(3);
    }
    rest = trim(rest);
    size_t digits = 0;
    while (digits < rest.size() && digits < 4 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0 || digits == 4) return malformed("pdf:outline");
    item.level = std::max(1, std::stoi(std::string(rest.substr(0, digits))));
    std::string dict = substitute(trim(rest.substr(digits)));
    if (!is_pdf_object(dict) || !dict.starts_with("<<")) return malformed("pdf:outline");
    item.dict = dict.substr(2, dict.size() - 4);
    outline_.push_back(std::move(item));
    return;
  }
  if (kind == "pdf:docinfo") {
    std::string dict(trim(s.substr(kind.size())));
    if (!is_pdf_object(dict) || !dict.starts_with("<<")) return malformed("pdf:docinfo");
    info_ += ' ';
    info_ += dict.substr(2, dict.size() - 4);
    return;
  }
  std::string name = printable(kind, 40);
  warn("special " + name, "! Specials of this kind are not shown: " + name);
}

void writer::end_page() {
  release_held();
  end_text();
  content_ += rules_;
  rules_.clear();
  pending_underscore_ = false;
  if (link_open_) flush_link();  // the link goes on on the next page
  page_record &p = pages_.back();
  p.width = page_width_;
  p.height = page_height_;
  // The DVI origin is one inch from the top and the left of the page.
  double ox = 72, oy = page_height_ - 72;
  std::string origin = "1 0 0 1 72 ";
  put_number(origin, oy);
  origin += " cm\n";
  p.content = new_object();
  page_packing_.add(pages_.size() - 1, std::move(origin), content_);
  for (const rect &r : link_rects_) {
    int a = new_object();
    std::string &o = objects_[size_t(a)];
    o = "<< /Rect [";
    for (double v : {ox + r.x0, oy + r.y0, ox + r.x1, oy + r.y1}) {
      put_number(o, v);
      o += ' ';
    }
    o += "] ";
    o += r.dict;
    o += " >>";
    p.annotations.push_back(a);
  }
  link_rects_.clear();
  for (pending_dest &d : dests_on_page_) {
    if (!dest_names_.insert(d.name).second) {
      warn("dest twice", "! A destination is defined twice, the first one is kept: " + printable(d.name, 60));
      continue;
    }
    std::string x, y;
    put_number(x, ox + d.x);
    put_number(y, oy + d.y);
    std::string a = d.array;
    for (auto [var, value] : {std::pair<const char *, std::string *>{"@xpos", &x}, {"@ypos", &y}}) {
      for (size_t at = a.find(var); at != std::string::npos; at = a.find(var, at + value->size())) {
        a.replace(at, 5, *value);
      }
    }
    dests_.emplace_back(std::move(d.name), std::move(a));
  }
  dests_on_page_.clear();
}

void writer::finish_fonts() {
  std::string resources = "<< /Font << ";
  for (const std::unique_ptr<loaded_font> &f : loaded_) {
    if (!f->has_outlines) continue;
    bool any = std::find(f->used.begin(), f->used.end(), true) != f->used.end();
    if (!any) continue;
    // The subset's tag: six capital letters from the glyphs it holds.
    uint32_t hash = 2166136261u;
    for (size_t g = 0; g < f->used.size(); ++g) {
      if (f->used[g]) hash = (hash ^ uint32_t(g)) * 16777619u;
    }
    std::string base;
    if (settings_.subset_fonts) {
      for (int i = 0; i < 6; ++i, hash /= 26) base += char('A' + hash % 26);
      base += '+';
    }
    base += f->name;
    int type0 = new_object(), cid = new_object(), descriptor = new_object(), file = new_object(),
        unicode = new_object();
    resources += "/F";
    put_int(resources, f->resource);
    resources += ' ' + ref(type0) + ' ';

    std::string font_file = settings_.subset_fonts ? f->ttf.subset(f->used) : f->ttf_bytes;
    std::string packed = font_packer_.pack({font_file});
    std::string &ff = objects_[size_t(file)];
    ff = "<< /Length ";
    put_int(ff, (long long)packed.size());
    ff += " /Length1 ";
    put_int(ff, (long long)font_file.size());
    ff += " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream";

    std::string &fd = objects_[size_t(descriptor)];
    fd = "<< /Type /FontDescriptor /FontName /" + base + " /Flags 4 /FontBBox [";
    for (int v : f->ttf.bbox) {
      put_int(fd, v);
      fd += ' ';
    }
    fd += "] /ItalicAngle 0 /Ascent ";
    put_int(fd, f->ttf.ascent);
    fd += " /Descent ";
    put_int(fd, f->ttf.descent);
    fd += " /CapHeight ";
    put_int(fd, f->ttf.ascent);
    fd += " /StemV 80 /FontFile2 " + ref(file) + " >>";

    std::string &cf = objects_[size_t(cid)];
    cf = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + base +
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
         ref(descriptor) + " /CIDToGIDMap /Identity /DW 0 /W [";
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::string entries;
    int count = 0;
    auto flush_entries = [&] {
      if (count == 0) return;
      put_int(cmap, count);
      cmap += " beginbfchar\n" + entries + "endbfchar\n";
      entries.clear();
      count = 0;
    };
    for (size_t g = 0; g < f->used.size(); ++g) {
      if (!f->used[g]) continue;
      int code = f->code_of_glyph[g];
      const tfm_metrics::character *m = f->tfm.find(uint32_t(code));
      put_int(cf, (long long)g);
      cf += " [";
      put_number(cf, m ? m->width / 1048576.0 * 1000 : 0);
      cf += "] ";
      std::u16string text = unicode_of(f->encoding, uint32_t(code));
      if (text.empty()) continue;
      entries += '<';
      put_hex4(entries, unsigned(g));
      entries += "> <";
      for (char16_t u : text) put_hex4(entries, u);
      entries += ">\n";
      if (++count == 100) flush_entries();
    }
    flush_entries();
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    cf += "] >>";
    std::string packed_cmap = font_packer_.pack({cmap});
    std::string &uc = objects_[size_t(unicode)];
    uc = "<< /Length ";
    put_int(uc, (long long)packed_cmap.size());
    uc += " /Filter /FlateDecode >>\nstream\n" + packed_cmap + "\nendstream";

    objects_[size_t(type0)] = "<< /Type /Font /Subtype /Type0 /BaseFont /" + base +
                              " /Encoding /Identity-H /DescendantFonts [" + ref(cid) + "] /ToUnicode " +
                              ref(unicode) + " >>";
  }
  objects_[3] = resources + ">> >>";
}

void writer::finish_document() {
  std::vector<std::string> &packed = page_packing_.results();
  for (size_t i = 0; i < pages_.size(); ++i) {
    std::string &c = objects_[size_t(pages_[i].content)];
    std::string_view bytes = i < packed.size() ? std::string_view(packed[i]) : std::string_view();
    c = "<< /Length ";
    put_int(c, (long long)bytes.size());
    c += " /Filter /FlateDecode >>\nstream\n";
    c += bytes;
    c += "\nendstream";
  }
  finish_fonts();
  std::string kids;
  for (const page_record &p : pages_) {
    std::string &o = objects_[size_t(p.object)];
    o = "<< /Type /Page /Parent 2 0 R /Resources 3 0 R /MediaBox [0 0 ";
    put_number(o, p.width);
    o += ' ';
    put_number(o, p.height);
    o += "] /Contents " + ref(p.content);
    if (!p.annotations.empty()) {
      o += " /Annots [";
      for (int a : p.annotations) o += ref(a) + ' ';
      o += ']';
    }
    o += " >>";
    kids += ref(p.object) + ' ';
  }
  objects_[2] = "<< /Type /Pages /Kids [" + kids + "] /Count ";
  put_int(objects_[2], (long long)pages_.size());
  objects_[2] += " >>";

  std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
  if (!dests_.empty()) {
    std::sort(dests_.begin(), dests_.end());
    int tree = new_object();
    std::string &t = objects_[size_t(tree)];
    t = "<< /Names [";
    for (const auto &[name, array] : dests_) t += hex_string(name) + ' ' + array + '\n';
    t += "] >>";
    catalog += " /Names << /Dests " + ref(tree) + " >>";
  }
  if (!outline_.empty()) {
    // The items nested by level: an item is a child of the nearest earlier
    // item of a lower level.
    int root = new_object();
    size_t n = outline_.size();
    std::vector<int> object(n), parent(n, -1), first(n, -1), last(n, -1), prev(n, -1), next(n, -1);
    std::vector<int> open_count(n, 0);
    int root_first = -1, root_last = -1, root_count = 0;
    std::vector<int> stack;
    for (size_t i = 0; i < n; ++i) {
      object[i] = new_object();
      while (!stack.empty() && outline_[size_t(stack.back())].level >= outline_[i].level) stack.pop_back();
      int p = stack.empty() ? -1 : stack.back();
      parent[i] = p;
      int &f = p < 0 ? root_first : first[size_t(p)];
      int &l = p < 0 ? root_last : last[size_t(p)];
      if (f < 0) f = int(i);
      if (l >= 0) {
        next[size_t(l)] = int(i);
        prev[i] = l;
      }
      l = int(i);
      stack.push_back(int(i));
    }
    // Counts: an open item counts its visible descendants; the root all
    // visible items.
    for (size_t k = n; k-- > 0;) {
      int p = parent[k];
      int visible = 1 + (outline_[k].closed ? 0 : open_count[k]);
      if (p < 0) root_count += visible;
      else open_count[size_t(p)] += visible;
    }
    for (size_t i = 0; i < n; ++i) {
      std::string &o = objects_[size_t(object[i])];
      o = "<< " + outline_[i].dict + " /Parent " + (parent[i] < 0 ? ref(root) : ref(object[size_t(parent[i])]));
      if (prev[i] >= 0) o += " /Prev " + ref(object[size_t(prev[i])]);
      if (next[i] >= 0) o += " /Next " + ref(object[size_t(next[i])]);
      if (first[i] >= 0) {
        o += " /First " + ref(object[size_t(first[i])]) + " /Last " + ref(object[size_t(last[i])]) + " /Count ";
        put_int(o, outline_[i].closed ? -open_count[i] : open_count[i]);
      }
      o += " >>";
    }
    std::string &r = objects_[size_t(root)];
    r = "<< /Type /Outlines /First " + ref(object[size_t(root_first)]) + " /Last " +
        ref(object[size_t(root_last)]) + " /Count ";
    put_int(r, root_count);
    r += " >>";
    catalog += " /Outlines " + ref(root) + " /PageMode /UseOutlines";
  }
  objects_[1] = catalog + " >>";
  int info = new_object();
  objects_[size_t(info)] = "<< /Producer " + hex_string(settings_.producer) + info_ + " >>";

  // The streams are objects of their own; every other object goes into an
  // object stream of up to 100, packed, so that the many small objects of
  // links take little room; the cross-reference table is a stream too.
  std::string &out = pdf_;
  out = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
  struct xref_entry {
    int type = 0;  // 0 free, 1 at an offset, 2 in an object stream
    size_t field = 0, index = 0;
  };
  size_t count = objects_.size();
  std::vector<xref_entry> entries(count);
  auto put_object = [&](size_t number, std::string_view body) {
    entries[number] = {1, out.size(), 0};
    put_int(out, (long long)number);
    out += " 0 obj\n";
    out += body;
    out += "\nendobj\n";
  };
  std::vector<size_t> small;
  for (size_t i = 1; i < count; ++i) {
    if (objects_[i].empty()) objects_[i] = "null";
    if (objects_[i].starts_with("<< /Length ")) put_object(i, objects_[i]);
    else small.push_back(i);
  }
  packer object_packer(page_level);
  for (size_t from = 0; from < small.size(); from += 100) {
    size_t to = std::min(small.size(), from + 100);
    size_t stream_number = entries.size();
    entries.emplace_back();
    std::string numbers, bodies;
    for (size_t k = from; k < to; ++k) {
      entries[small[k]] = {2, stream_number, k - from};
      put_int(numbers, (long long)small[k]);
      numbers += ' ';
      put_int(numbers, (long long)bodies.size());
      numbers += ' ';
      bodies += objects_[small[k]];
      bodies += '\n';
    }
    numbers += '\n';
    std::string packed = object_packer.pack({numbers, bodies});
    std::string body = "<< /Type /ObjStm /N ";
    put_int(body, (long long)(to - from));
    body += " /First ";
    put_int(body, (long long)numbers.size());
    body += " /Length ";
    put_int(body, (long long)packed.size());
    body += " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream";
    put_object(stream_number, body);
  }
  size_t xref_number = entries.size();
  entries.emplace_back();
  entries[xref_number] = {1, out.size(), 0};
  std::string table;
  for (const xref_entry &e : entries) {
    table += char(e.type);
    for (int shift = 24; shift >= 0; shift -= 8) table += char((e.field >> shift) & 255);
    table += char((e.index >> 8) & 255);
    table += char(e.index & 255);
  }
  table[5] = char(0xFF);  // object 0: the head of the free list, generation 65535
  table[6] = char(0xFF);
  std::string packed_table = object_packer.pack({table});
  size_t xref_at = out.size();
  put_int(out, (long long)xref_number);
  out += " 0 obj\n<< /Type /XRef /Size ";
  put_int(out, (long long)entries.size());
  out += " /W [1 4 2] /Root 1 0 R /Info " + ref(info) + " /Length ";
  put_int(out, (long long)packed_table.size());
  out += " /Filter /FlateDecode >>\nstream\n" + packed_table + "\nendstream\nendobj\nstartxref\n";
  put_int(out, (long long)xref_at);
  out += "\n%%EOF\n";
}

pdf_document writer::run() {
  pdf_document doc;
  dvi_outcome outcome = read_dvi(dvi_, *this);
  if (!had_preamble_) {
    doc.warnings.push_back("! " + outcome.problem);
    return doc;
  }
  doc.is_dvi = true;
  if (pages_.size() > size_t(outcome.pages)) end_page();  // a page the damage broke off
  if (!outcome.complete) {
    std::string n;
    put_int(n, (long long)pages_.size());
    warnings_.push_back("! The DVI file is damaged (" + outcome.problem + "): the PDF shows the " + n +
                        (n == "1" ? " page" : " pages") + " read before that");
  }
  if (link_open_) warnings_.push_back("! A link (pdf:bann) never ends (pdf:eann): it ends with the document");
  finish_document();
  doc.pdf = std::move(pdf_);
  doc.pages = int(pages_.size());
  doc.warnings = std::move(warnings_);
  return doc;
}

}  // namespace

bool is_pdf_object(std::string_view text) {
  object_reader in{text};
  if (!in.object()) return false;
  in.skip_space();
  if (in.at == text.size()) return true;
  // A reference: two integers and R.
  auto integer = [](std::string_view w) {
    return !w.empty() && w.find_first_not_of("0123456789") == std::string_view::npos;
  };
  std::string_view words[3];
  size_t from = 0;
  in.at = 0;
  for (std::string_view &w : words) {
    in.skip_space();
    from = in.at;
    while (in.at < text.size() && !is_space(text[in.at]) && !is_delimiter(text[in.at])) ++in.at;
    w = text.substr(from, in.at - from);
  }
  in.skip_space();
  return in.at == text.size() && integer(words[0]) && integer(words[1]) && words[2] == "R";
}

pdf_document dvi_to_pdf(std::string_view dvi, font_files &fonts, const pdf_settings &settings) {
  writer w(dvi, fonts, settings);
  return w.run();
}

}  // namespace pdf_tool
