// The expander (see expander.h).
#include "expander.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "control_sequences.h"

namespace html_tool {

namespace {

// A range that \edef reads to its end.
constexpr uint8_t edef_tag = 3;

// is_primitive_conditional searches this list. conditional() handles ifcase, ifdefined and
// ifcsname itself and hands the rest to condition(), which chooses by the third letter, so a name
// added here also needs a case there.
constexpr std::string_view primitive_conditionals[] = {
    "if", "ifx", "ifnum", "ifodd", "ifcase", "iftrue", "iffalse", "ifmmode", "ifhmode", "ifvmode",
    "ifinner", "ifdim", "ifcat", "ifeof", "ifvoid", "ifhbox", "ifvbox", "ifdefined", "ifcsname"};

// What druxdoc writes at the start of a section or of the end matter: a
// branch passed over never runs past it, so that an author's unclosed
// conditional cannot take the rest of the document with it.
constexpr std::string_view structural[] = {"M", "N", "inx", "fin", "con", "ch"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The reader takes the blank after such a name as part of it, while a name like "%" or "\" ends by
// itself. Code that writes tokens back as text asks this to decide whether a separating blank is
// needed.
bool is_control_word(std::string_view name) {
  return !name.empty() && is_letter(static_cast<unsigned char>(name[0]));
}

// Whether text ends with a control word, which a letter after it would
// lengthen: letters after an odd number of backslashes.
bool ends_with_control_word(const std::string &text) {
  size_t i = text.size();
  while (i > 0 && is_letter(static_cast<unsigned char>(text[i - 1]))) --i;
  // Either no letters stand at the end, or the whole text is letters with no room for a backslash
  // before them.
  if (i == text.size() || i == 0) return false;
  size_t slashes = 0;
  while (i > slashes && text[i - 1 - slashes] == '\\') ++slashes;
  // In "\foo" one backslash precedes the letters, so they are a name. In "\\foo" the two
  // backslashes are a control sequence of their own and "foo" is plain text, which a following
  // letter may join.
  return slashes % 2 == 1;
}

// Appends n in lower-case roman numerals, taking the largest value that still fits. The
// subtractive pairs are in the table, so 1994 gives m, cm, xc, iv. Zero and negative numbers
// append nothing.
void append_roman(long n, std::string &out) {
  static constexpr std::pair<long, std::string_view> numerals[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},   {4, "iv"},  {1, "i"}};
  n = std::min(n, 100000L);  // TeX's own limit is higher; the page has no use for more
  for (auto &[value, text] : numerals) {
    while (n >= value) {
      out += text;
      n -= value;
    }
  }
}

// Appends the UTF-8 bytes of a code point, after bringing the number into Unicode's range. The
// length grows with the code: 65 is one byte, while 233 (0xE9) takes the second branch and becomes
// C3 A9.
void append_utf8(long code, std::string &out) {
  auto c = static_cast<unsigned long>(std::clamp(code, 0L, 0x10FFFFL));
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The kind is compared as well as the text, so a brace or a math shift does not match even when
// its text is c, nor does a character of several bytes.
bool is_char(const token &t, char c) {
  return t.kind == token_kind::character && t.text.size() == 1 && t.text[0] == c;
}

constexpr long scaled_unit = 65536;            // sp to the point
constexpr long max_dimension = 0x3FFFFFFF;     // 16383.99998pt, TeX's largest

// The units of a dimension, as a ratio to the point; "sp" is the
// dimension's own unit and "em" and "ex" are those of the text's font.
struct unit {
  std::string_view name;
  double points;
};
// read_dimension tries these in turn with keyword(). No name begins another, so the order does not
// affect the result. "em", "ex" and "mu" have fixed sizes because no font is measured.
constexpr unit units[] = {{"pt", 1.0},          {"pc", 12.0},          {"in", 72.27},
                          {"bp", 72.27 / 72},   {"cm", 72.27 / 2.54},  {"mm", 7.227 / 2.54},
                          {"dd", 1238.0 / 1157}, {"cc", 14856.0 / 1157}, {"em", 10.0},
                          {"ex", 4.30554},      {"px", 72.27 / 72},    {"mu", 10.0 / 18},
                          {"sp", 1.0 / scaled_unit}};

// The dimension and glue parameters a document may set and test: their
// values at the start of a plain TeX run, in points.
struct parameter {
  std::string_view name;
  // The value in points; dimension_parameter turns it into sp.
  double points;
  // True for parameters that take glue: an assignment to them also reads "plus" and "minus" parts,
  // so that these do not end up in the text.
  bool glue;
};
// dimension_parameter rejects names by length and first letter before it searches here. The names
// must have 3 to 16 characters ("jot" and "emergencystretch" are at the two ends) and begin with a
// lower-case letter, or the bounds there must change too.
constexpr parameter parameters[] = {
    {"hsize", 6.5 * 72.27, false},  {"vsize", 8.9 * 72.27, false}, {"parindent", 20, false},
    {"hoffset", 0, false},          {"voffset", 0, false},         {"maxdepth", 4, false},
    {"lineskiplimit", 0, false},    {"hangindent", 0, false},      {"emergencystretch", 0, false},
    {"mathsurround", 0, false},     {"jot", 3, false},             {"baselineskip", 12, true},
    {"parskip", 0, true},           {"topskip", 10, true},         {"lineskip", 1, true},
    {"leftskip", 0, true},          {"rightskip", 0, true},        {"smallskipamount", 3, true},
    {"medskipamount", 6, true},     {"bigskipamount", 12, true}};

// Converts points to sp, rounding to the nearest: 1.5 gives 98304. The limits are tested while the
// value is still a double, since converting one that does not fit in a long is undefined.
long scaled(double points) {
  double sp = points * scaled_unit;
  if (sp >= double(max_dimension)) return max_dimension;
  if (sp <= -double(max_dimension)) return -max_dimension;
  return long(sp + (sp < 0 ? -0.5 : 0.5));
}

// A dimension in sp as \the shows it: "12.5pt".
void append_scaled(long s, std::string &out) {
  if (s < 0) {
    out += '-';
    s = -s;
  }
  // The whole points come first. The loop then writes as few decimals as identify the value, at
  // least one: 819200 sp is 12 points and 32768 sp, which gives "12.5pt", and zero gives "0.0pt".
  out += std::to_string(s / scaled_unit);
  out += '.';
  s = 10 * (s % scaled_unit) + 5;
  long delta = 10;
  do {
    // delta grows tenfold with each digit, so it passes 65536 at the fifth decimal, the last one
    // that can be needed.
    if (delta > scaled_unit) s += 0x8000 - 50000;  // round the last digit
    out += char('0' + s / scaled_unit);
    s = 10 * (s % scaled_unit);
    delta *= 10;
  } while (s > delta);
  out += "pt";
}

// A parameter of the table above as a register with its first value;
// false for other names.
bool dimension_parameter(std::string_view name, definition &d) {
  // Most names are passed over by their length or first letter.
  constexpr uint32_t first_letters = [] {
    // One bit for each first letter in the table, computed at compile time, so that the test below
    // costs a shift and a mask.
    uint32_t m = 0;
    for (const parameter &p : parameters) m |= uint32_t(1) << (p.name[0] - 'a');
    return m;
  }();
  if (name.size() < 3 || name.size() > 16 || name[0] < 'a' || name[0] > 'z' ||
      !(first_letters & (uint32_t(1) << (name[0] - 'a')))) {
    return false;
  }
  for (const parameter &p : parameters) {
    if (p.name == name) {
      // The register is filled in only for the caller. It enters the table of definitions when an
      // assignment passes it to define(); until then each lookup starts again from the plain TeX
      // value.
      d.k = definition::kind::dimen;
      d.number = scaled(p.points);
      d.glue = p.glue;
      return true;
    }
  }
  return false;
}

}  // namespace

bool is_primitive_conditional(std::string_view name) {
  // A cheap test that turns most names away before the search. A name like "iflogo" passes it and
  // then fails the search; such names become conditionals through \newif, as is_conditional shows.
  if (name.size() < 2 || name[0] != 'i' || name[1] != 'f') return false;
  return std::find(std::begin(primitive_conditionals), std::end(primitive_conditionals), name) !=
         std::end(primitive_conditionals);
}

void expander::start(size_t input_bytes) {
  // The byte budget covers the whole document: eight times the input plus 262144 bytes, so an
  // input of 1000000 bytes may expand to 8262144. new_section() renews the count of expansions but
  // not the bytes.
  byte_budget_ = 8 * input_bytes + (size_t(1) << 18);
  bytes_ = 0;
  stopped_ = false;
  new_section();
}

void expander::new_section() {
  // A new section gets a fresh count of expansions and may report a runaway again. Conditionals
  // left open and a \global still waiting are dropped, so that they cannot act on the section that
  // follows.
  section_expansions_ = 0;
  exhausted_ = reported_ = false;
  conditionals_.clear();
  global_ = false;
}

bool expander::runaway(std::string &name) {
  // Gives the name of the runaway once per section; further calls return false until new_section()
  // clears the marks.
  if (!exhausted_ || reported_) return false;
  reported_ = true;
  name = runaway_;
  return true;
}

// Charges one expansion and its bytes against the budgets before the work is done. False means the
// caller must not expand.
bool expander::spend(std::string_view name, size_t bytes) {
  if (stopped_) return false;
  // A refused request is not charged, so a smaller one may still be granted later. The name kept
  // is that of the first refusal, since later ones usually follow from it.
  if (section_expansions_ >= expansions_per_section || bytes_ + bytes > byte_budget_) {
    if (!exhausted_) {
      exhausted_ = true;
      runaway_.assign(name);
    }
    return false;
  }
  ++section_expansions_;
  bytes_ += bytes;
  return true;
}

std::string_view expander::keep(std::string &&text) {
  // Tokens, definitions and ranges on the reader's stack are views, so text made here must live as
  // long as they do. store_ must therefore be a container that leaves its strings in place when it
  // grows.
  store_.push_back(std::move(text));
  return store_.back();
}

bool expander::push_text(std::string &&text) {
  if (text.empty()) return true;
  // Text made by \number, \the, \string and the case changes is charged like a macro's, so that a
  // loop through them also ends. Empty text needs neither a charge nor a range.
  if (!spend("number", text.size())) return false;
  return rd_.push_range(keep(std::move(text)), expansion_tag);
}

void expander::put_back(token t) {
  // The end of the input needs no putting back. The end of a range is put back as an empty range
  // with the same tag, so that whoever pushed that range still meets its end. Several tokens must
  // go back in reverse order, the last one read first.
  if (t.kind == token_kind::end) return;
  if (t.kind == token_kind::range_end) rd_.push_range({}, t.tag);
  else rd_.push_token(t);
}

// --- Definitions ----------------------------------------------------------------

void expander::define(std::string_view name, const definition &value, bool global) {
  definition d = value;
  auto it = table_.find(name);
  // A global definition, or one outside all groups, gets level 0 and saves nothing. Level 0 is
  // also the mark by which restore_to() recognizes a definition that outlives the group.
  if (global || level_ == 0) {
    d.level = 0;
    if (it == table_.end()) table_.emplace(std::string(name), d);
    else it->second = d;
    return;
  }
  if (it == table_.end()) {
    // The name was undefined before this group. The entry with existed false makes restore_to()
    // erase it at the group's end.
    saves_.push_back({std::string(name), false, {}, level_});
    d.level = level_;
    table_.emplace(std::string(name), d);
    return;
  }
  // The old value is saved once per group: a second assignment at the same level finds its own
  // level in the entry and just overwrites. After a global definition in between the level is 0,
  // so that value is saved too and comes back when the group ends.
  if (it->second.level != level_) saves_.push_back({std::string(name), true, it->second, level_});
  d.level = level_;
  it->second = d;
}

void expander::restore_to(int level) {
  while (level_ > level) {
    // Saves are pushed at the current level, so those of the innermost group are at the back. They
    // are undone newest first, which leaves the value from before the group's first change.
    while (!saves_.empty() && saves_.back().level >= level_) {
      saved &s = saves_.back();
      auto it = table_.find(s.name);
      // A global definition made meanwhile stands.
      if (it != table_.end() && it->second.level == 0) {
      } else if (s.existed) {
        if (it != table_.end()) it->second = s.old;
        else table_.emplace(s.name, s.old);
      } else if (it != table_.end()) {
        table_.erase(it);
      }
      saves_.pop_back();
    }
    --level_;
  }
}

// The control sequence an assignment names; false, with the token put
// back, when another token comes.
bool expander::control_name(token &name) {
  name = rd_.next();
  if (name.kind == token_kind::control) return true;
  put_back(name);
  return false;
}

void expander::read_def(bool global, bool expanded) {
  token name;
  if (!control_name(name)) return;
  // The parameter text is taken as a piece of the source. Finished ranges are dropped first so
  // that rest() begins in the text where the parameters stand.
  rd_.drop_finished();
  std::string_view rest = rd_.rest();
  const char *start = rest.data();
  definition d;
  for (;;) {
    token t = rd_.peek();
    // The parameters end at the brace that opens the body. The other kinds stop the search as
    // well, so that a broken definition does not run through a blank line or beyond its range.
    if (t.kind == token_kind::begin_group || t.kind == token_kind::range_end || t.kind == token_kind::end ||
        t.kind == token_kind::paragraph) {
      break;
    }
    rd_.next();
  }
  std::string_view after = rd_.rest();
  // The two positions can be compared only within one text. If the reader has moved on to another
  // one meanwhile, the parameters stay empty.
  if (start && after.data() >= start && after.data() <= start + rest.size()) {
    d.parameters = {start, size_t(after.data() - start)};
  }
  // Blanks after the control word belong to it, not to the parameters.
  while (!d.parameters.empty() && (d.parameters[0] == ' ' || d.parameters[0] == '\t') && is_control_word(name.text)) {
    d.parameters.remove_prefix(1);
  }
  std::string_view p = d.parameters;
  // Counts the parameters, which must come in order from #1 to at most #9. "#1#2" gives two and
  // stays simple. "#1.#2;" also gives two, but the other characters clear simple, and
  // expand_macro() then has to match them as delimiters.
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '#' && i + 1 < p.size() && p[i + 1] == char('1' + d.arity) && d.arity < 9) {
      ++d.arity;
      ++i;
    } else {
      d.simple = false;
    }
  }
  d.body = rd_.argument();
  if (expanded) {
    std::string text;
    edef_body(d.body, text);
    d.body = keep(std::move(text));
  }
  // The name is defined after its body has been read and, for \edef, expanded. So \edef\x{\x a}
  // uses the old meaning of \x and ends.
  define(name.text, d, global);
}

// \edef's text: the body with every expandable token expanded.
void expander::edef_body(std::string_view body, std::string &out) {
  // The body is read as a range with a tag of its own, so its end can be told from the end of a
  // range that someone else pushed; that one is put back for its owner.
  if (!rd_.push_range(body, edef_tag)) return;
  for (;;) {
    token t = expand_next(false);
    switch (t.kind) {
      case token_kind::end:
        return;
      case token_kind::range_end:
        if (t.tag != edef_tag) put_back(t);
        return;
      case token_kind::control:
        out += '\\';
        out += t.text;
        // The tokens become text that will be read again. Without the blank, \foo followed by the
        // letters "bar" would come back as \foobar.
        if (is_control_word(t.text)) out += ' ';
        break;
      case token_kind::paragraph:
        out += "\\par ";
        break;
      case token_kind::space:
        out += ' ';
        break;
      default:
        out += t.text;
        break;
    }
    // A bound on the collected text, apart from the charges for each expansion.
    if (out.size() > byte_budget_) return;
  }
}

void expander::skip_optional_equals() {
  token t = rd_.next();
  while (t.kind == token_kind::space) t = rd_.next();
  if (is_char(t, '=')) {
    // Just one blank after the = is dropped. The token that follows is left to the caller, because
    // for \let it is the value.
    t = rd_.next();
    if (t.kind == token_kind::space) return;
  }
  put_back(t);
}

void expander::read_let(bool global) {
  token name;
  if (!control_name(name)) return;
  skip_optional_equals();
  token value = rd_.next();
  definition d;
  switch (value.kind) {
    case token_kind::control:
      // The definition is copied, so a later change of the source name does not reach the new one:
      // after \let\a\b, redefining \b leaves \a as it was.
      if (const definition *e = find(value.text)) {
        d = *e;
      } else {
        // The document has not defined this name, so it may be a primitive or a name the converter
        // knows. The alias keeps the name, and the places that ask for a meaning follow it.
        d.k = definition::kind::alias;
        d.name = value.text;
      }
      break;
    case token_kind::end:
      return;
    case token_kind::range_end:
      put_back(value);
      return;
    default:
      // The whole token is held, its kind included, so that a name \let to { later acts as the
      // opening brace of a group and not as a printed character.
      d.k = definition::kind::character;
      d.held = value;
      break;
  }
  define(name.text, d, global);
}

// \font\x=cmbx12 [scaled n]: \x then sets the face the font's name says.
void expander::read_font(bool global) {
  token name;
  if (!control_name(name)) return;
  // The font's name is taken from the source characters, not from tokens, so the reader is brought
  // to the right text first and moved past the name afterwards.
  rd_.drop_finished();
  std::string_view rest = rd_.rest();
  size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || rest[i] == '=')) ++i;
  size_t start = i;
  while (i < rest.size() && (is_letter(static_cast<unsigned char>(rest[i])) || is_digit(rest[i]))) ++i;
  std::string_view file = rest.substr(start, i - start);
  rd_.skip(i);
  std::string_view after = rd_.rest();
  size_t j = 0;
  while (j < after.size() && after[j] == ' ') ++j;
  if (after.substr(j, 6) == "scaled") {
    j += 6;
    while (j < after.size() && (after[j] == ' ' || after[j] == '\\' || is_digit(after[j]) ||
                                is_letter(static_cast<unsigned char>(after[j])))) {
      ++j;
    }
    rd_.skip(j);
  }
  definition d;
  d.k = definition::kind::font;
  // The prefix decides, so that the size does not matter: cmbx10 and cmbx12 both give bold. A font
  // not recognized gives a plain span.
  if (file.starts_with("cmbx") || file.starts_with("cmb")) d.face = "b";
  else if (file.starts_with("cmti") || file.starts_with("cmsl") || file.starts_with("cmmi")) d.face = "i";
  else if (file.starts_with("cmtt")) d.face = "code";
  else d.face = "span";
  define(name.text, d, global);
}

// \advance\x by 3, \multiply\x 2, \divide\x by 4; \advance\dimen by 2pt.
void expander::read_register_change(std::string_view op) {
  token reg;
  if (!control_name(reg)) return;
  const definition *d = find(reg.text);
  definition parameter;
  // A parameter the document has not yet set starts from its plain TeX value. The define() at the
  // end then puts it in the table, where later lookups find it.
  if (!d && dimension_parameter(reg.text, parameter)) d = &parameter;
  token t = rd_.next();
  while (t.kind == token_kind::space) t = rd_.next();
  if (!(is_char(t, 'b') && rd_.match("y"))) put_back(t);  // "by" may be left out
  bool dimension = d && d->k == definition::kind::dimen && op == "advance";
  // The amount is read even when the name is no register, so that its digits do not appear in the
  // text. \multiply and \divide take a plain number for dimensions too.
  long n = !dimension ? read_number() : d->glue ? read_glue() : read_dimension();
  if (!d || (d->k != definition::kind::count && d->k != definition::kind::dimen)) return;
  definition v = *d;
  long before = v.number;
  // The largest magnitude of each kind: 2^30-1 sp for a dimension and 2^31-1 for a count.
  long limit = v.k == definition::kind::dimen ? 0x3FFFFFFFL : 2147483647L;
  if (op == "advance") v.number = before + n;
  else if (op == "multiply") v.number = before * n;
  else if (op == "divide") v.number = n == 0 ? before : before / n;
  v.number = std::clamp(v.number, -limit, limit);
  // global_ is used here, so the callers clear it after this method and not before.
  define(reg.text, v, global_);
}

// Carries out the assignment, or notes the prefix, that t begins. True means it has been read and
// the caller should go on with the next token; false leaves t to the caller.
bool expander::assignment(token t) {
  std::string_view name = t.text;
  definition parameter;
  const definition *d = find(name);
  if (!d && dimension_parameter(name, parameter)) d = &parameter;
  if (d) {
    // A register's own name starts an assignment, as in \x=5. The kind decides how the value is
    // read, and the copy keeps the kind and the glue mark while its number changes.
    if (d->k == definition::kind::count || d->k == definition::kind::dimen) {
      skip_optional_equals();
      definition v = *d;
      v.number = v.k == definition::kind::count ? read_number() : v.glue ? read_glue() : read_dimension();
      define(name, v, global_);
      global_ = false;
      return true;
    }
    // An alias is followed to the primitive it names, so that after \let\mydef\def the new name
    // defines macros as well. Macros, fonts and characters assign nothing.
    if (d->k != definition::kind::alias) return false;
    name = d->name;
    if (find(name)) return false;
  }
  // No primitive below is shorter than \def and \let. The test also makes sure that there is a
  // first letter to switch on.
  if (name.size() < 3) return false;
  bool global = global_;
  switch (name[0]) {
    case 'g':
      if (name == "global") {
        // The prefix just sets the flag. It holds until an assignment uses it or next_control()
        // meets a token that assigns nothing.
        global_ = true;
        return true;
      }
      if (name != "gdef") return false;
      global_ = false;
      read_def(true, false);
      return true;
    case 'l':
      // \long, like \outer and \protected below, changes nothing here. True makes the caller pass
      // over it.
      if (name == "long") return true;
      if (name != "let") return false;
      global_ = false;
      read_let(global);
      return true;
    case 'o':
      return name == "outer";
    case 'p':
      return name == "protected";
    case 'd':
      if (name == "def") {
        global_ = false;
        read_def(global, false);
        return true;
      }
      if (name == "divide") {
        read_register_change(name);
        global_ = false;
        return true;
      }
      return false;
    case 'e':
      if (name != "edef") return false;
      global_ = false;
      read_def(global, true);
      return true;
    case 'x':
      if (name != "xdef") return false;
      global_ = false;
      read_def(true, true);
      return true;
    case 'f':
      if (name != "font") return false;
      global_ = false;
      read_font(global);
      return true;
    case 'a':
    case 'm':
      if (name != "advance" && name != "multiply") return false;
      read_register_change(name);
      global_ = false;
      return true;
    case 'c':
      if (name == "chardef" || name == "countdef") {
        token reg;
        if (!control_name(reg)) return true;
        skip_optional_equals();
        long n = read_number();
        definition d;
        if (name == "chardef") {
          // The name gets both the character, as UTF-8, and the number. After \chardef\pct=37 it
          // stands for an ordinary "%", which starts no comment, and \the\pct gives 37.
          std::string text;
          append_utf8(n, text);
          d.k = definition::kind::character;
          d.held = {token_kind::character, keep(std::move(text))};
        } else {
          d.k = definition::kind::count;
        }
        d.number = n;
        define(reg.text, d, global);
        global_ = false;
        return true;
      }
      return false;
    case 'n': {
      if (name == "newif") {
        token cond = rd_.next();
        // The name must be "if" and at least one more letter, because the names of the two
        // switches are made from what follows "if".
        if (cond.kind != token_kind::control || !cond.text.starts_with("if") || cond.text.size() < 3) {
          put_back(cond);
          return true;
        }
        definition f;
        f.k = definition::kind::alias;
        f.name = "iffalse";
        define(cond.text, f, global);
        std::string_view base = cond.text.substr(2);
        for (std::string_view value : {"true", "false"}) {
          std::string switch_name(base);
          switch_name += value;
          // \newif\ifdraft makes \ifdraft an alias of \iffalse, and \drafttrue a macro with the
          // text "\let\ifdraft\iftrue ". The blank at the end closes the control word. The \let
          // obeys groups, so a switch set inside one is undone at its end.
          std::string body = "\\let\\";
          body += cond.text;
          body += "\\if";
          body += value;
          body += ' ';
          definition m;
          m.body = keep(std::move(body));
          define(switch_name, m, global);
        }
        global_ = false;
        return true;
      }
      if (name == "newcount" || name == "newdimen" || name == "newskip" || name == "newtoks" || name == "newbox" ||
          name == "newread" || name == "newwrite" || name == "newmuskip" || name == "newfam") {
        token reg;
        if (!control_name(reg)) return true;
        definition d;
        if (name == "newcount") {
          d.k = definition::kind::count;
        } else if (name == "newdimen" || name == "newskip") {
          d.k = definition::kind::dimen;
          d.glue = name == "newskip";
        } else {
          // The page has no use for token lists, boxes or files, so these names do nothing, like
          // \relax.
          d.k = definition::kind::alias;
          d.name = "relax";
        }
        // Allocation is global whether or not \global came before, as in plain TeX.
        define(reg.text, d, true);
        global_ = false;
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

// --- Numbers ----------------------------------------------------------------------

long expander::read_number() {
  // Reads an integer as TeX does: signs, then decimal digits, ' for octal, " for hexadecimal, `
  // for a character's code, or a register. Macros are expanded on the way, so they can supply the
  // sign or the digits. When no number comes the result is 0 and the token stays unread.
  bool negative = false;
  token t;
  for (;;) {
    t = expand_next(false);
    if (t.kind == token_kind::space) continue;
    if (is_char(t, '-')) {
      negative = !negative;
      continue;
    }
    if (is_char(t, '+')) continue;
    break;
  }
  long n = 0;
  auto digits = [&](int base) {
    for (;;) {
      token u = expand_next(false);
      int v = -1;
      if (u.kind == token_kind::character && u.text.size() == 1) {
        char c = u.text[0];
        if (is_digit(c)) v = c - '0';
        else if (base == 16 && c >= 'A' && c <= 'F') v = c - 'A' + 10;
      }
      if (v < 0 || v >= base) {
        // One blank after the digits ends the number and is dropped; another token belongs to what
        // follows. A digit too large for the base ends the number as well, such as 8 in an octal
        // one.
        if (u.kind != token_kind::space) put_back(u);
        return;
      }
      // Long numbers stay at 2147483647 and do not overflow. '17 gives 1*8+7 = 15 and "1F gives
      // 1*16+15 = 31.
      n = std::min(n * base + v, 2147483647L);
    }
  };
  if (t.kind == token_kind::character && t.text.size() == 1 && is_digit(t.text[0])) {
    n = t.text[0] - '0';
    digits(10);
  } else if (is_char(t, '\'')) {
    digits(8);
  } else if (is_char(t, '"')) {
    digits(16);
  } else if (is_char(t, '`')) {
    // This token is read without expansion. A control sequence's text has no backslash, so `%
    // written as `\% gives 37, and `A and `\A both give 65.
    token c = rd_.next();
    std::string_view s = c.text;
    if (!s.empty()) {
      auto b = static_cast<unsigned char>(s[0]);
      n = b;
      if (b >= 0xC0 && s.size() > 1) {  // a UTF-8 sequence: its code point
        // The first byte holds fewer bits of the code the longer the sequence is, and each later
        // byte adds six. For C3 A9 this gives 3, then 3*64+41 = 233.
        long cp = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
        for (size_t i = 1; i < s.size(); ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        n = cp;
      }
    }
    token u = expand_next(false);
    if (u.kind != token_kind::space) put_back(u);
  } else if (t.kind == token_kind::control) {
    const definition *d = find(t.text);
    if (d && d->k != definition::kind::macro && d->k != definition::kind::alias && d->k != definition::kind::font) {
      n = std::clamp(d->number, -2147483647L, 2147483647L);  // a count, \chardef or dimension (in sp)
    } else {
      put_back(t);
    }
  } else {
    put_back(t);
  }
  return negative ? -n : n;
}

// --- Dimensions -------------------------------------------------------------------

token expander::next_nonblank() {
  token t = expand_next(false);
  while (t.kind == token_kind::space) t = expand_next(false);
  return t;
}

// The letters of word (in either case) next, read when they are there.
bool expander::keyword(std::string_view word) {
  // The tokens read are held here so that a mismatch can give them all back, last one first. The
  // word must be in lower case and shorter than the array, so at most seven letters.
  std::array<token, 8> got;
  size_t n = 0;
  for (char w : word) {
    token u = expand_next(false);
    got[n++] = u;
    if (!(u.kind == token_kind::character && u.text.size() == 1 && (u.text[0] | 0x20) == w) || n == got.size()) {
      while (n > 0) put_back(got[--n]);
      return false;
    }
  }
  return true;
}

// A dimension register or parameter (\wd, \ht and \dp of a box are 0: the
// page has no boxes to measure).
bool expander::internal_dimension(std::string_view name, long &value) {
  // A register, or a parameter that the document has set, is in the table with its current value.
  // The table of plain TeX values at the end is asked just for names the document has not defined.
  if (const definition *d = find(name)) {
    if (d->k != definition::kind::dimen) return false;
    value = d->number;
    return true;
  }
  if (name == "wd" || name == "ht" || name == "dp") {
    // The number of the box is read and dropped, since it would otherwise be taken for text.
    read_number();
    value = 0;
    return true;
  }
  if (name == "maxdimen") {
    value = max_dimension;
    return true;
  }
  definition d;
  if (!dimension_parameter(name, d)) return false;
  value = d.number;
  return true;
}

// With fil, the units fil, fill and filll of stretch and shrink are read too
// (their amount counts as nothing).
long expander::read_dimension(bool fil) {
  // Reads signs and then either a complete internal dimension or a factor with its unit. Without a
  // known unit the result is 0 and the text after the factor stays unread.
  bool negative = false;
  token t;
  for (;;) {
    t = next_nonblank();
    if (is_char(t, '-')) negative = !negative;
    else if (!is_char(t, '+')) break;
  }
  long value = 0;
  double factor = 0;
  if (t.kind == token_kind::control) {
    // A name such as \hsize is a complete dimension, so no unit is looked for.
    if (internal_dimension(t.text, value)) return negative ? -value : value;
    put_back(t);
    factor = double(read_number());  // a count register or \chardef as the factor
  } else if (t.kind == token_kind::character && t.text.size() == 1 &&
             (is_digit(t.text[0]) || t.text[0] == '.' || t.text[0] == ',')) {
    // Digits with a decimal fraction after a point or a comma.
    double whole = 0, fraction = 0, place = 1;
    // The digits before and after the point are gathered apart: "1.5" gives 1 and 0.5, and ".5"
    // needs no leading zero. A second point ends the number. The cap on the whole part keeps the
    // factor within a sensible range.
    bool after_point = false;
    for (token u = t;; u = expand_next(false)) {
      char c = u.kind == token_kind::character && u.text.size() == 1 ? u.text[0] : 0;
      if (is_digit(c)) {
        if (after_point) fraction += (c - '0') * (place /= 10);
        else whole = std::min(whole * 10 + (c - '0'), 1e9);
      } else if ((c == '.' || c == ',') && !after_point) {
        after_point = true;
      } else {
        if (u.kind != token_kind::space) put_back(u);
        break;
      }
    }
    factor = whole + fraction;
  } else {
    put_back(t);
    factor = double(read_number());  // `A, '17, "1F
  }
  // The unit: a keyword, or an internal dimension that the factor scales.
  token u = next_nonblank();
  if (u.kind == token_kind::control) {
    if (!internal_dimension(u.text, value)) put_back(u);
    // "0.5\hsize" comes here: the initial 469.755pt is halved to 234.8775pt. When the control
    // sequence is no dimension it has been put back, and value is still 0.
    double v = factor * double(value);
    value = v >= double(max_dimension) ? max_dimension : long(v);
    return negative ? -value : value;
  }
  put_back(u);
  // "true" is read and has no effect, so 1truept is the same as 1pt.
  keyword("true");
  double points = 0;
  bool found = false;
  for (const unit &n : units) {
    // A unit that does not match leaves the input as it was, so the next one can be tried at the
    // same place.
    if (keyword(n.name)) {
      points = n.points;
      found = true;
      break;
    }
  }
  if (!found && fil && keyword("fil")) {
    // The further letters of fill and filll. points stays 0, so the amount comes out as 0.
    while (keyword("l")) {
    }
  }
  // A blank after the unit belongs to it.
  token after = expand_next(false);
  if (after.kind != token_kind::space) put_back(after);
  // "2.54cm" gives 2.54 * 72.27/2.54 = 72.27 points, which is 4736287 sp.
  value = scaled(factor * points);
  return negative ? -value : value;
}

// Glue: its natural size; the stretch and shrink after "plus" and "minus"
// are read and dropped.
long expander::read_glue() {
  long natural = read_dimension();
  for (std::string_view part : {"plus", "minus"}) {
    // keyword() does not pass over blanks, so they are dropped first and the token after them is
    // put back. "3pt plus 1fil minus 2pt" is read to its end and gives 3pt.
    put_back(next_nonblank());
    if (keyword(part)) read_dimension(true);
  }
  return natural;
}

// --- Conditionals -----------------------------------------------------------------

bool expander::is_conditional(std::string_view name) const {
  // The document's definition decides first. A name made by \newif is an alias of \iftrue or
  // \iffalse and counts, while a primitive's name that the document has redefined as a macro does
  // not. skip_branch() relies on this to pair each \fi with its conditional.
  if (const definition *d = find(name)) return d->k == definition::kind::alias && is_primitive_conditional(d->name);
  return is_primitive_conditional(name);
}

// Passes over tokens to the \fi that ends the conditional (1), or to an
// \else (2) or \or (3) of its own when stop_at_else; 0 when the range or
// the section ends first (the conditional ends there).
int expander::skip_branch(bool stop_at_else) {
  int depth = 0;
  for (;;) {
    // Tokens are read without expansion, so macros in the skipped text are neither run nor
    // charged, and an \else or \fi inside their bodies is not seen.
    token t = rd_.next();
    if (t.kind == token_kind::end) return 0;
    if (t.kind == token_kind::range_end) {
      put_back(t);
      return 0;
    }
    if (t.kind != token_kind::control) continue;
    std::string_view name = t.text;
    // These names have at most three letters, and the length test spares most names the search. A
    // name that the document has defined for itself is no longer structural and is passed over.
    if (name.size() <= 3 &&
        std::find(std::begin(structural), std::end(structural), name) != std::end(structural) && !find(name)) {
      put_back(t);
      return 0;
    }
    if (is_conditional(name)) {
      // A conditional inside the skipped text brings its own \else, \or and \fi, which must not
      // end this one.
      ++depth;
    } else if (name == "fi") {
      if (depth == 0) return 1;
      --depth;
    } else if (depth == 0 && stop_at_else && (name == "else" || name == "or")) {
      return name == "else" ? 2 : 3;
    }
  }
}

token expander::unexpandable() {
  token t = expand_next(false);
  // \noexpand can still deliver a control sequence that stands for a character; \if and \ifcat
  // compare the character.
  if (t.kind == token_kind::control) {
    if (const definition *d = find(t.text); d && d->k == definition::kind::character) return d->held;
  }
  return t;
}

bool expander::condition(std::string_view name) {
  // Evaluates the test and reads its operands, leaving the branches to conditional(). The third
  // letter tells the names apart; \if itself has none and goes to the blank case.
  switch (name.size() > 2 ? name[2] : ' ') {
    case 't': return true;                                  // \iftrue
    case 'f': return false;                                 // \iffalse
    case 'm': return math_mode && *math_mode;               // \ifmmode
    case 'h':
      if (name == "ifhmode") return !(math_mode && *math_mode);
      read_number();                                        // \ifhbox n
      return false;
    case 'v':
      if (name == "ifvmode") return false;
      // The page has no boxes, so each one counts as void and none as a horizontal or vertical
      // box. The number is read so that it does not become part of the branch.
      read_number();                                        // \ifvoid n, \ifvbox n
      return name == "ifvoid";
    case 'i': return false;                                 // \ifinner
    case 'e': read_number(); return true;                   // \ifeof n: no file is open
    case 'o': return (read_number() & 1) != 0;              // \ifodd
    case 'n':
    case 'd': {                                             // \ifnum, \ifdim
      bool dimensions = name == "ifdim";
      // The operands expand macros while evaluating_ guards the conditional's own \else and \fi.
      // In \ifnum\x<3\else the second number thus ends at \else.
      long a = dimensions ? read_dimension() : read_number();
      token rel = next_nonblank();
      long b = dimensions ? read_dimension() : read_number();
      if (is_char(rel, '<')) return a < b;
      if (is_char(rel, '>')) return a > b;
      if (!is_char(rel, '=')) put_back(rel);
      return a == b;
    }
    case 'x': {                                             // \ifx: the same meaning
      // \ifx compares meanings, so its two tokens are read without expansion.
      token a = rd_.next(), b = rd_.next();
      if (a.kind == token_kind::range_end || a.kind == token_kind::end) {
        put_back(a);
        return false;
      }
      if (b.kind == token_kind::range_end || b.kind == token_kind::end) {
        put_back(b);
        return false;
      }
      const definition *da = a.kind == token_kind::control ? find(a.text) : nullptr;
      const definition *db = b.kind == token_kind::control ? find(b.text) : nullptr;
      // A character, or a control sequence \let to one: the token.
      auto held = [](const token &t, const definition *d) -> const token * {
        if (t.kind != token_kind::control) return &t;
        if (d && d->k == definition::kind::character) return &d->held;
        return nullptr;
      };
      const token *ca = held(a, da), *cb = held(b, db);
      // When just one of the two is a character they differ. The kind is compared too, so a brace
      // that opens a group is not equal to a printed brace.
      if (ca || cb) return ca && cb && ca->kind == cb->kind && ca->text == cb->text;
      // Two control sequences: both undefined, or the same primitive or
      // alias, or macros with the same parameters and text.
      std::string_view na = da && da->k == definition::kind::alias ? da->name : a.text;
      std::string_view nb = db && db->k == definition::kind::alias ? db->name : b.text;
      if (da && da->k == definition::kind::alias) da = find(na);
      if (db && db->k == definition::kind::alias) db = find(nb);
      if (!da && !db) {
        bool known_a = find_meaning(na) || is_primitive_conditional(na);
        bool known_b = find_meaning(nb) || is_primitive_conditional(nb);
        return na == nb || (!known_a && !known_b);
      }
      if (!da || !db || da->k != db->k) return false;
      if (da->k == definition::kind::macro) return da->parameters == db->parameters && da->body == db->body;
      if (da->k == definition::kind::font) return da->face == db->face;
      return da == db;
    }
    case ' ':
    case 'c': {                                             // \if, \ifcat: character codes
      if (name == "ifcase" || name == "ifcsname") return false;  // not reached
      token a = unexpandable(), b = unexpandable();
      auto code = [&](const token &t) -> std::string_view {
        switch (t.kind) {
          case token_kind::character:
          case token_kind::begin_group:
          case token_kind::end_group:
          case token_kind::math_shift: return t.text;
          case token_kind::space: return " ";
          // TeX gives all control sequences one code, so \if finds any two unexpandable ones
          // equal.
          default: return "\\";  // a control sequence, or nothing
        }
      };
      if (name == "if") return code(a) == code(b);
      auto category = [&](const token &t) -> int {
        if (t.kind == token_kind::character) {
          // TeX's category codes for letters and for other characters. The other kinds of token
          // are moved up by 20 below, where they cannot meet 11 or 12.
          return t.text.size() == 1 && is_letter(static_cast<unsigned char>(t.text[0])) ? 11 : 12;
        }
        return int(t.kind) + 20;
      };
      return category(a) == category(b);
    }
    default:
      return false;
  }
}

void expander::conditional(std::string_view name) {
  if (name == "ifcase") {
    int outside = evaluating_;
    // While the test is being read, evaluating_ holds the number of conditionals open before it.
    // At that depth expand() refuses \else, \or and \fi, so they end the operand. A conditional
    // inside the operand adds to the stack, and its own \else and \fi work as usual. The outer
    // value is restored because tests can nest.
    evaluating_ = int(conditionals_.size());
    long n = read_number();
    evaluating_ = outside;
    // Each round passes over one case, so 0 takes the first text at once and 2 takes the one after
    // the second \or. A number larger than the count of cases ends at \else or \fi, however large
    // it is.
    for (long i = 0; i < n; ++i) {
      int r = skip_branch(true);
      if (r == 0 || r == 1) return;
      if (r == 2) break;  // \else: the case for the other numbers
    }
    // A negative number fits no case, so each \or is passed over until \else or the end.
    if (n < 0) {
      int r = skip_branch(true);
      while (r == 3) r = skip_branch(true);
      if (r != 2) return;
    }
    conditionals_.push_back(true);
    return;
  }
  if (name == "ifdefined" || name == "ifcsname") {
    // e-TeX's tests: defined when the author or the table defines it.
    std::string_view tested;
    if (name == "ifdefined") {
      token t = rd_.next();
      if (t.kind == token_kind::control) tested = t.text;
      else put_back(t);
    } else {
      // The name is built as for \csname but is not defined when unknown, so the test leaves no
      // trace.
      tested = csname();
    }
    bool yes = !tested.empty() && (find(tested) || find_meaning(tested) || is_primitive_conditional(tested));
    if (yes) {
      conditionals_.push_back(true);
    } else if (skip_branch(true) >= 2) {
      conditionals_.push_back(true);
    }
    return;
  }
  int outside = evaluating_;
  evaluating_ = int(conditionals_.size());
  bool yes = condition(name);
  evaluating_ = outside;
  // An entry on the stack means that a branch is being read and its \fi is still to come. Nothing
  // is pushed when skip_branch() has already read the \fi or the range has ended.
  if (yes) {
    conditionals_.push_back(true);
  } else if (skip_branch(true) >= 2) {
    conditionals_.push_back(true);
  }
}

// --- Expansion --------------------------------------------------------------------

std::string_view expander::csname() {
  // The kept text begins with a backslash, so the name lies in memory as it would in the source;
  // the view returned leaves the backslash out.
  std::string name = "\\";
  for (;;) {
    token t = expand_next(false);
    if (t.kind == token_kind::end) break;
    if (t.kind == token_kind::range_end) {
      put_back(t);
      break;
    }
    if (t.kind == token_kind::control) {
      if (t.text == "endcsname") break;
      // A control sequence that does not expand has no place in a name and is dropped.
      continue;
    }
    name += t.kind == token_kind::space ? std::string_view(" ") : t.text;
    // Ends the collection when \endcsname is missing and the text would otherwise be read on into
    // the name.
    if (name.size() > 4096) break;
  }
  return keep(std::move(name)).substr(1);
}

// Reads the macro's arguments and puts its text, with the arguments in
// place of its parameters, before the rest; false when the input does not
// match the parameter text.
bool expander::expand_macro(std::string_view name, const definition &d) {
  std::string_view args[9];
  if (d.simple) {
    for (int i = 0; i < d.arity; ++i) args[i] = rd_.argument();
  } else {
    std::string_view p = d.parameters;
    // Parameters "a#1.#2;" split into the prefix "a", which must come first, and the delimiters
    // "." for the first argument and ";" for the second. A parameter followed at once by another
    // has an empty delimiter and takes one ordinary argument.
    size_t hash = p.find('#');
    std::string_view prefix = p.substr(0, hash);
    if (!prefix.empty() && !rd_.match(prefix)) return false;
    for (int i = 0; i < d.arity && hash != std::string_view::npos; ++i) {
      size_t next = p.find('#', hash + 2);
      std::string_view delimiter = p.substr(hash + 2, next == std::string_view::npos ? p.size() - hash - 2 : next - hash - 2);
      if (delimiter.empty()) {
        args[i] = rd_.argument();
      } else {
        if (stopped_ || exhausted_) return false;  // no budget to look for it
        size_t looked_at = 0;
        args[i] = rd_.until(delimiter, &looked_at);
        // A null view means that the delimiter was not found; an empty argument has a position and
        // is valid.
        if (!args[i].data()) {
          // The delimiter does not come. The text read in vain counts
          // against the budget, so that a macro tried again and again on
          // a long text cannot cost its length each time without bound.
          spend(name, looked_at + 1);
          return false;
        }
      }
      hash = next;
    }
  }
  std::string_view body = d.body;
  if (d.arity == 0) {
    // The extra byte makes an empty body cost something too. Without budget the macro vanishes and
    // true is returned, so that reading goes on after it.
    if (!spend(name, body.size() + 1)) return true;
    if (!rd_.push_range(body, expansion_tag)) {
      // The charge above has made bytes_ positive, so asking for the whole budget must fail and
      // marks this macro as the runaway.
      spend(name, byte_budget_);  // nested too deeply: a runaway
      return true;
    }
    return true;
  }
  // The text with the arguments in place. An argument never joins the
  // control word before it, nor a control word that ends it the letters
  // after it: a blank keeps them apart, as the tokens are apart in TeX.
  std::string &text = scratch_;
  text.clear();
  size_t total = body.size();
  for (int i = 0; i < d.arity; ++i) total += args[i].size();
  if (!spend(name, total + 1)) return true;
  bool after_argument = false;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '#' && i + 1 < body.size()) {
      char n = body[i + 1];
      // A parameter the macro does not have stays in the text as it stands.
      if (n >= '1' && n < char('1' + d.arity)) {
        std::string_view arg = args[n - '1'];
        // For the body "\bf#1" and the argument "x" this writes "\bf x" and not "\bfx".
        if (!arg.empty() && is_letter(static_cast<unsigned char>(arg[0])) && ends_with_control_word(text)) text += ' ';
        text += arg;
        ++i;
        after_argument = true;
        continue;
      }
      // "##" becomes one "#", so that a definition inside the body gets its own parameters:
      // "\def\a##1" comes out as "\def\a#1".
      if (n == '#') ++i;
    }
    // The opposite joint: "#1x" with the argument "\alpha" gives "\alpha x". One check is enough,
    // because just the first character after an argument can join it.
    if (after_argument && is_letter(static_cast<unsigned char>(c)) && ends_with_control_word(text)) text += ' ';
    after_argument = false;
    text += c;
  }
  // The text is copied into the store because scratch_ is used again by the next macro while this
  // range may still be being read.
  if (!rd_.push_range(keep(std::string(text)), expansion_tag)) spend(name, byte_budget_);
  return true;
}

bool expander::expand(token t, bool literal) {
  std::string_view name = t.text;
  // The document's definitions come before the primitives. False means that t does not expand and
  // is left to the caller; true means that its replacement, if it has one, is what the reader
  // gives next.
  if (const definition *d = find(name)) {
    if (d->k == definition::kind::macro) return expand_macro(name, *d);
    if (d->k != definition::kind::alias) return false;
    name = d->name;
    if (find(name)) return false;  // an alias of an alias: not followed
  }
  if (name.size() < 2) return false;
  switch (name[0]) {
    case 'i':
      if (!is_primitive_conditional(name)) return false;
      conditional(name);
      return true;
    case 'f':
      // With no conditional open, or while a test at this depth is being read, \fi is returned as
      // an ordinary token, which ends the operand.
      if (name != "fi" || conditionals_.empty() || int(conditionals_.size()) == evaluating_) return false;
      conditionals_.pop_back();
      return true;
    case 'e':
      if (name == "else") {
        // Otherwise \else is met at the end of the branch that was taken, and the rest up to \fi
        // is passed over. A stray \else, with no conditional open, is dropped.
        if (int(conditionals_.size()) == evaluating_) return false;
        if (!conditionals_.empty()) {
          skip_branch(false);
          conditionals_.pop_back();
        }
        return true;
      }
      if (name == "expandafter") {
        token a = rd_.next();
        if (a.kind == token_kind::range_end || a.kind == token_kind::end) {
          put_back(a);
          return true;
        }
        token b = rd_.next();
        // b is expanded by one step, and then a goes in front of the result. In
        // \expandafter\def\csname x\endcsname, b becomes \x and \def then reads that name.
        if (b.kind != token_kind::control || !expand(b, literal)) put_back(b);
        put_back(a);
        return true;
      }
      return false;
    case 'o':
      if (name != "or" || int(conditionals_.size()) == evaluating_) return false;
      if (!conditionals_.empty()) {
        skip_branch(false);
        conditionals_.pop_back();
      }
      return true;
    case 'c': {
      if (name != "csname") return false;
      std::string_view made = csname();
      // An unknown name becomes \relax, as in TeX, within the current group. A name that the
      // document, the table or the conditionals already know keeps its meaning.
      if (!find(made) && !find_meaning(made) && !is_primitive_conditional(made)) {
        definition relax;
        relax.k = definition::kind::alias;
        relax.name = "relax";
        define(made, relax, false);
      }
      rd_.push_token({token_kind::control, made});
      return true;
    }
    case 'n':
      if (name == "number") {
        push_text(std::to_string(read_number()));
        return true;
      }
      return false;
    case 'r':
      if (name == "romannumeral") {
        std::string text;
        append_roman(read_number(), text);
        push_text(std::move(text));
        return true;
      }
      return false;
    case 's':
      if (name == "string") {
        token u;
        if (!control_name(u)) return true;
        // The backslash as \char, then the name's characters.
        std::string text = "\\char92 ";
        for (char c : u.text) {
          // These characters would act as commands or be lost when the text is read again, so each
          // is written by its code: "%" becomes "\char37 ".
          if (c == '\\' || c == '{' || c == '}' || c == '$' || c == '%' || c == '#' || c == '&' || c == '^' ||
              c == '_' || c == '~' || c == ' ') {
            text += "\\char";
            text += std::to_string(static_cast<unsigned char>(c));
            text += ' ';
          } else {
            text += c;
          }
        }
        push_text(std::move(text));
        return true;
      }
      return false;
    case 'u':
    case 'l':
      if (name == "uppercase" || name == "lowercase") {
        std::string text(rd_.argument());
        bool upper = name[0] == 'u';
        for (size_t i = 0; i < text.size(); ++i) {
          if (text[i] == '\\') {  // control sequences keep their names
            ++i;
            while (i + 1 < text.size() && is_letter(static_cast<unsigned char>(text[i + 1]))) ++i;
            continue;
          }
          char &c = text[i];
          if (upper && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
          if (!upper && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        }
        push_text(std::move(text));
        return true;
      }
      return false;
    case 't':
      if (name == "the") {
        token u = rd_.next();
        const definition *d = u.kind == token_kind::control ? find(u.text) : nullptr;
        definition parameter;
        // A parameter that was not set shows its plain TeX value, so \the\parindent gives
        // "20.0pt".
        if (!d && u.kind == token_kind::control && dimension_parameter(u.text, parameter)) d = &parameter;
        if (d && (d->k == definition::kind::count || d->k == definition::kind::character)) {
          push_text(std::to_string(d->number));
        } else if (d && d->k == definition::kind::dimen) {
          std::string text;
          append_scaled(d->number, text);
          push_text(std::move(text));
        } else {
          // \the is dropped for something that has no number here, and the token itself is read
          // next.
          put_back(u);
        }
        return true;
      }
      return false;
    default:
      return false;
  }
}

token expander::expand_next(bool literal) { return expand_from(rd_.next(), literal); }

token expander::expand_from(token t, bool literal) {
  for (;; t = rd_.next()) {
    if (t.kind != token_kind::control) return t;
    std::string_view name = t.text;
    // With literal, the one-character names that typewriter text or the constant marks use are
    // returned before the definitions are looked up, so an author's macro of the same name does
    // not replace them.
    if (literal && name.size() == 1 && (typewriter_character(name) || constant_mark(name))) return t;
    if (name == "noexpand") {
      // The token after \noexpand is returned as it stands, even if it is a macro. The end of a
      // range is put back for its owner, and the loop reads on.
      token u = rd_.next();
      if (u.kind == token_kind::range_end) {
        put_back(u);
        continue;
      }
      return u;
    }
    if (const definition *d = find(name); d && d->k == definition::kind::character) return d->held;
    // After an expansion the loop takes the next token from the replacement, so it ends at the
    // first token that does not expand. Assignments are not carried out here, which is why \edef
    // keeps a \def in its body as text.
    if (!expand(t, literal)) return t;
  }
}

token expander::next_control(token t, bool literal) {
  for (;;) {
    t = expand_from(t, literal);
    // Adds assignments to the expansion: each one is carried out and reading goes on.
    // One-character names in literal text are left alone, since there they are characters.
    if (t.kind == token_kind::control && !(literal && t.text.size() == 1) && assignment(t)) {
      t = rd_.next();
      continue;
    }
    // A \global that no assignment followed ends here, so it cannot reach a later definition.
    global_ = false;
    return t;
  }
}

}  // namespace html_tool
