// The walk through druxdoc's TeX: sections, commentary, code lines and
// formulas, each token given the meaning the table of control_sequences.cpp
// assigns it.
#include <algorithm>
#include <array>
#include <cstring>

#include "converter_state.h"

namespace html_tool {

namespace {

// Written after a section number wherever the number text holds \*, by section_numbers; the
// "changed" class of the section element is set separately in start_section.
constexpr std::string_view star_html = "<sup class=\"chg\" title=\"changed\">*</sup>";

// The spaces TeX puts between two atoms of a formula in text style: none,
// thin, medium and thick, by the class of the left and the right atom.
constexpr std::string_view atom_spaces[4] = {"", "\u2009", "\u2005", "\u2004"};
// Indexed by the enum values themselves, so rows and columns must keep the order of atom's
// enumerators, and each entry is an index into atom_spaces. In "a=b" the pair ord, rel gives 3,
// the thick space, and rel, ord gives 3 again. In "a,b" the pair ord, punct gives 0 and punct, ord
// gives 1, so the space stands after the comma alone.
constexpr uint8_t atom_space[7][7] = {
    //          none ord bin rel open close punct   (right)
    /* none  */ {0, 0, 0, 0, 0, 0, 0},
    /* ord   */ {0, 0, 2, 3, 0, 0, 0},
    /* bin   */ {0, 2, 0, 0, 2, 0, 0},
    /* rel   */ {0, 3, 0, 0, 3, 0, 0},
    /* open  */ {0, 0, 0, 0, 0, 0, 0},
    /* close */ {0, 0, 2, 3, 0, 0, 0},
    /* punct */ {0, 1, 1, 1, 1, 1, 1},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A formula's characters: their HTML and class.
struct math_char {
  char c;
  atom cls;
  // Goes out through out_.raw, so anything special in HTML must already be an entity here.
  std::string_view html;
};
constexpr math_char math_chars[] = {
    {'+', atom::bin, "+"},      {'-', atom::bin, "\u2212"},  {'*', atom::bin, "\u2217"},
    {'<', atom::rel, "&lt;"},   {'>', atom::rel, "&gt;"},    {'=', atom::rel, "="},
    {':', atom::rel, ":"},      {'(', atom::open, "("},      {'[', atom::open, "["},
    {')', atom::close, ")"},    {']', atom::close, "]"},     {'!', atom::close, "!"},
    {'?', atom::close, "?"},    {',', atom::punct, ","},     {';', atom::punct, ";"},
    {'\'', atom::ord, "\u2032"}, {'&', atom::ord, "&amp;"},   {'"', atom::ord, "&quot;"},
};

// The characters of a run of ordinary text (text_run): 0 ends the run,
// run_digit a digit, run_letter anything else that goes out as it stands,
// run_escaped one that goes out as an entity. In text, the characters that
// the reader or text_character treat on their own end it; in typewriter
// type, only those the reader treats on its own.
constexpr uint8_t run_digit = 1, run_letter = 2, run_escaped = 4;
// The order of the loops matters, as later ones overwrite earlier ones: "<" is first a letter,
// then escaped, and outside typewriter type finally 0. The blank, the control characters and the
// bytes from 0x7f up keep their initial 0, so a multi-byte character ends a run and goes through
// the reader.
constexpr std::array<uint8_t, 256> make_run_kinds(bool tt) {
  std::array<uint8_t, 256> k{};
  for (int c = 0x21; c < 0x7f; ++c) k[size_t(c)] = run_letter;
  for (char c : std::string_view("<>&\"'")) k[static_cast<unsigned char>(c)] = run_escaped;
  for (int c = '0'; c <= '9'; ++c) k[size_t(c)] = tt ? run_letter : run_digit;
  for (char c : std::string_view("\\{}$%")) k[static_cast<unsigned char>(c)] = 0;
  if (!tt) {
    for (char c : std::string_view("~-`'<>#&^_,")) k[static_cast<unsigned char>(c)] = 0;
  }
  return k;
}
constexpr std::array<uint8_t, 256> run_kinds = make_run_kinds(false), run_kinds_tt = make_run_kinds(true);

// The row of math_chars for each byte, or null.
constexpr std::array<const math_char *, 256> math_char_of = [] {
  std::array<const math_char *, 256> t{};
  for (const math_char &m : math_chars) t[static_cast<unsigned char>(m.c)] = &m;
  return t;
}();

}  // namespace

// --- Blocks ------------------------------------------------------------------

void converter::begin_block(block kind, std::string_view open) {
  // Ends the block before it, so a caller may start a new one at any time. The open text is
  // written at once and need not outlive the call.
  end_block();
  out_.raw(open);
  block_ = kind;
  wrote_in_block_ = false;
  pending_space_ = false;
  // Font elements still open in the TeX group go on in the new block: end_block wrote their
  // closing tags but left them in tags_, so they are opened again here and the HTML stays properly
  // nested.
  for (const open_tag &t : tags_) out_.raw(t.open);
}

// Before anything visible: the paragraph or code line it belongs to (the
// common case, an open block and no space waiting, is in the header).
void converter::open_block() {
  if (block_ == block::none) {
    if (place_ == place::code) {
      // The class text is left without its closing quote so that the gap class can join it: a
      // preprocessor line after a gap gets class="p g", one without a gap class="p". A line that
      // is both preprocessor and backed up is shown as preprocessor.
      std::string_view cls = preprocessor_ ? " class=\"p" : backup_ ? " class=\"b" : "";
      out_.raw("<div");
      if (!cls.empty()) {
        out_.raw(cls);
        out_.raw(gap_ ? " g\"" : "\"");
      } else if (gap_) {
        out_.raw(" class=\"g\"");
      }
      if (level_ > 0) {
        out_.raw(" style=\"--n:");
        // The level counter may run higher than the page shows; it is cut to max_level here and
        // not in level_ itself, so that matching \1 and \2 still cancel out.
        out_.number(std::min(level_, max_level));
        out_.raw("\"");
      }
      out_.raw(">");
      block_ = block::line;
      // These flags describe one line. They are used up when its div is written, and the next line
      // starts without them.
      backup_ = preprocessor_ = gap_ = false;
    } else if (place_ == place::index || place_ == place::names) {
      out_.raw("<li>");
      block_ = block::entry;
    } else {
      out_.raw(place_ == place::notes ? "<p class=\"note\">" : "<p>");
      block_ = block::paragraph;
    }
    wrote_in_block_ = false;
    for (const open_tag &t : tags_) out_.raw(t.open);
  } else if (pending_space_ && wrote_in_block_) {
    // A waiting space is written when something visible follows it in the same block. Spaces at
    // the start of a block, or before its end, thus leave no trace, and several in a row become
    // one.
    out_.raw(' ');
  }
  pending_space_ = false;
  wrote_in_block_ = true;
}

// Does nothing when no block is open, so callers may end a block without asking first, and
// repeated breaks make no empty paragraphs or lines.
void converter::end_block() {
  if (block_ == block::none) return;
  // Innermost element first. tags_ keeps its entries, because the group that opened them may go on
  // in the next block; close_tags is what removes them.
  for (size_t i = tags_.size(); i-- > 0;) out_.raw(tags_[i].close);
  switch (block_) {
    case block::line: out_.raw("</div>\n"); break;
    case block::heading: {
      char close[] = "</h2>\n";
      // The digit is the fourth character of "</h2>", at index 3; with heading_level_ 4 the text
      // becomes "</h4>". It must match the level that start_section wrote in the opening tag.
      close[3] = char('0' + heading_level_);
      out_.raw(close);
      break;
    }
    case block::entry: out_.raw("</li>\n"); break;
    case block::table: out_.raw("</table></div>\n"); break;
    default: out_.raw("</p>\n"); break;
  }
  block_ = block::none;
  pending_space_ = false;
  // Linking of plain numbers lasts to the end of a block, so whoever turns it on must do so after
  // begin_block, which comes through here.
  link_numbers_ = false;
}

void converter::space() {
  // Blanks in a formula mean nothing to TeX; the spacing there comes from the atom classes.
  // Typewriter text keeps its blanks even when the formula flag is set.
  if (st_.math && !st_.tt) return;
  pending_space_ = true;
}

void converter::open_element(std::string_view open, std::string_view close) {
  // The block must be open before the tag is recorded: open_block writes the tags in tags_, so an
  // element pushed first would be opened twice.
  ensure_block();
  out_.raw(open);
  tags_.push_back({open, close});
}

void converter::close_tags(size_t mark) {
  // mark is the size tags_ had when a frame was pushed. Closing down to it ends the elements
  // opened since then and leaves the outer ones alone.
  while (tags_.size() > mark) {
    const open_tag &t = tags_.back();
    out_.raw(t.close);
    // Steps back over the six characters of "<mrow>", so that last_atom_ points at the start of
    // the whole row and not at its contents.
    if (st_.mathml && t.open == "<mrow>" && t.at >= 6) last_atom_ = t.at - 6;  // a group is an atom
    tags_.pop_back();
  }
}

void converter::emit_atom(atom cls) {
  if (!st_.math || st_.mathml) return;  // MathML spaces its atoms itself
  // A binary operator needs a left operand. In "a-b" the minus follows an ord and gets a medium
  // space on both sides; in "a=-b" it follows a rel, becomes an ord, and stands right against the
  // b.
  if (cls == atom::bin && (prev_ == atom::none || prev_ == atom::bin || prev_ == atom::rel ||
                           prev_ == atom::open || prev_ == atom::punct)) {
    cls = atom::ord;  // a sign, as in "-x"
  }
  if (!st_.tight) {
    uint8_t k = atom_space[uint8_t(prev_)][uint8_t(cls)];
    if (k != 0) {
      ensure_block();
      out_.raw(atom_spaces[k]);
    }
  }
  // Kept up to date in tight style as well, so that the class of the last atom is known when the
  // style ends.
  prev_ = cls;
}

void converter::emit_symbol(const meaning &m) {
  // The class counts even when the symbol writes nothing: the space before it is put out and prev_
  // changes, which affects the atom after it.
  if (m.cls != atom::none) emit_atom(m.cls);
  if (m.html.empty()) return;
  // Has to come before the general test for blanks below, since space() drops whatever it gets in
  // a formula.
  if (m.name == " " && st_.math) {  // a control space is a space in a formula too
    ensure_block();
    out_.raw(' ');
    return;
  }
  // Blanks become a pending space instead of direct output, so they merge with their neighbours
  // and vanish at the edges of a block.
  if (m.html == " " || m.html == "\u00a0") {
    space();
    return;
  }
  ensure_block();
  out_.raw(m.html);
}

// --- Untranslated TeX ---------------------------------------------------------

void converter::untranslated(std::string_view name, bool control_sequence) {
  ensure_block();
  out_.raw("<span class=\"tex\" title=\"TeX that this page does not translate\">");
  if (control_sequence) out_.raw('\\');
  out_.text(name);
  out_.raw("</span>");
  // key_ is a member used as a scratch buffer, here for the name as the report shows it, with its
  // backslash when it is a control sequence. Each name is recorded once per section or place, in
  // order of first appearance, though the page marks it each time it occurs.
  key_.clear();
  if (control_sequence) key_ += '\\';
  key_ += name;
  if (std::find(untranslated_.begin(), untranslated_.end(), key_) == untranslated_.end()) {
    untranslated_.push_back(key_);
  }
}

// An empty result stands for the places that belong to a numbered section; report_untranslated
// then names the section by its number.
std::string_view converter::where() const {
  switch (place_) {
    case place::limbo: return "limbo";
    case place::index: return "the index";
    case place::names: return "the list of section names";
    default: return {};
  }
}

void converter::report_untranslated(std::string_view place_name) {
  if (untranslated_.empty()) return;
  std::string line = "! Untranslated TeX in ";
  if (place_name.empty()) {
    line += "section ";
    line += std::to_string(section_);
  } else {
    line += place_name;
  }
  line += ": ";
  for (size_t i = 0; i < untranslated_.size(); ++i) {
    if (i) line += ", ";
    // Shown as bytes a terminal can show: other bytes as ^^ notation.
    for (unsigned char c : untranslated_[i]) {
      if (c < 0x20 || c >= 0x7f) {
        static const char hex[] = "0123456789abcdef";
        // A byte outside printable ASCII becomes ^^ and two hex digits: the byte 0xe9 is shown as
        // ^^e9.
        line += "^^";
        line += hex[c >> 4];
        line += hex[c & 15];
      } else {
        line += char(c);
      }
    }
  }
  warnings_->push_back(std::move(line));
  ++untranslated_places_;
  // The set gathers names over the whole run, so a name met in five sections counts once there,
  // while untranslated_places_ counts the five. run() prints both totals at the end.
  for (std::string &name : untranslated_) untranslated_names_.insert(std::move(name));
  untranslated_.clear();
}

// --- Sections -----------------------------------------------------------------

long converter::number_of(std::string_view text) {
  // Takes the first number in the text: "7, 9, 10" gives 7 and "2\*" gives 2. Text without digits
  // gives 0, which callers treat as no section. A line end or a % between digits does not end the
  // number, so one broken over two lines is read whole.
  long n = 0;
  bool any = false;
  for (char c : text) {
    if (is_digit(c)) {
      // The cap keeps a very long row of digits from overflowing; larger values all become
      // 9999999.
      n = std::min(n * 10 + (c - '0'), 9999999L);
      any = true;
    } else if (any && c != '\n' && c != '%') {
      break;
    }
  }
  return n;
}

// Section numbers as written: "12", "2\*", "7, 9, 10"; each a link when
// link_each is set.
void converter::section_numbers(std::string_view text, bool link_each) {
  ensure_block();
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (is_digit(c)) {
      size_t j = i;
      while (j < text.size() && is_digit(text[j])) ++j;
      std::string_view digits = text.substr(i, j - i);
      long n = number_of(digits);
      if (link_each && n > 0) {
        // Keeps the highest section number that a link points to. The digits are written below as
        // they stood in the input, so the cap in number_of does not change what the reader sees.
        linked_section_ = std::max(linked_section_, long(n));
        out_.raw("<a href=\"#s");
        out_.number(n);
        out_.raw("\">");
        out_.text(digits);
        out_.raw("</a>");
      } else {
        out_.text(digits);
      }
      i = j;
    } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == '*') {
      out_.raw(star_html);
      i += 2;
    } else if (c == '%') {
      while (i < text.size() && text[i] != '\n') ++i;
      ++i;
    } else if (c == '\n') {  // an end of line is a space, as in TeX
      // Skipped when a blank came just before, so a blank at the end of a line does not give two
      // spaces.
      if (i > 0 && text[i - 1] != ' ') out_.raw(' ');
      ++i;
    } else {
      out_.text(text.substr(i, 1));
      ++i;
    }
  }
}

void converter::close_code() {
  if (!code_open_) return;
  // The last line's own div lies inside the code div and must be closed first.
  end_block();
  out_.raw("</div>\n");
  code_open_ = false;
}

void converter::close_section() {
  // Drops arguments and groups that the section left unfinished, without writing their closing
  // texts. A heading cut off in this way adds no contents line.
  frames_.clear();
  arguments_ = 0;
  exp_.restore_to(0);
  close_code();
  end_block();
  // Cleared after the block has ended and not before: end_block takes the closing tags of open
  // font elements from this list.
  tags_.clear();
  st_ = style{};
  prev_ = atom::none;
  std::string runaway;
  if (exp_.runaway(runaway)) {
    std::string line = "! Runaway expansion in ";
    line += section_open_ ? "section " + std::to_string(section_) : std::string(where());
    line += ": \\";
    line += runaway;
    line += " (stopped there; the rest is shown)";
    warnings_->push_back(std::move(line));
  }
  if (section_open_) {
    out_.raw("</section>\n");
    report_untranslated({});
  } else {
    report_untranslated(where());
  }
  // Reset last, since the warnings above need it to tell a section from the other places.
  section_open_ = false;
}

// Whether the text before the first "." is a starred section's title. A
// section that has none ("@* @c") has its commentary or code there: the
// reader goes back to it, and the heading is the number alone.
bool converter::heading_title(std::string_view title) {
  // Looks at the title without translating it. On false the reader has already been moved back to
  // the title's start, so the caller must drop the title and let the text be read again as
  // commentary or code. The title must therefore be a view into the reader's own input.
  int depth = 0;
  for (size_t i = 0; i < title.size(); ++i) {
    char c = title[i];
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      // An unmatched closing brace does not take the depth below zero, where the tests for depth 0
      // would stop working.
      depth = std::max(depth - 1, 0);
    } else if (c == '\\' && i + 1 < title.size()) {
      std::string_view after = title.substr(i + 1);
      size_t n = 0;
      while (n < after.size() && is_letter(static_cast<unsigned char>(after[n]))) ++n;
      // A control word is all its letters, a control symbol one character. Stepping over the whole
      // name below also keeps \{ and \} from being counted as braces.
      std::string_view word = after.substr(0, n == 0 ? 1 : n);
      if (depth == 0 && (word == "B" || word == "par" || word == "fi" || word == "M" || word == "N" || word == "Y")) {
        rd_.back_to(title.data());
        return false;
      }
      i += word.size();
    } else if (c == '\n') {
      size_t j = i + 1;
      while (j < title.size() && (title[j] == ' ' || title[j] == '\t')) ++j;
      if (j < title.size() && title[j] == '\n') {  // a blank line ends the paragraph
        rd_.back_to(title.data());
        return false;
      }
    }
  }
  return true;
}

void converter::start_section(std::string_view number, int depth, bool starred) {
  close_section();
  // Marks the place in the output where the limbo text ends; set by the first section and left
  // alone by the later ones.
  if (sections_start_ == std::string::npos) sections_start_ = out_.size();
  section_ = number_of(number);
  // Grows while the numbers come in sequence. After sections 1, 2 and 4 it stays at 2, so it says
  // up to where the sections are present without a hole.
  if (section_ == shown_sections_ + 1) shown_sections_ = section_;
  section_open_ = true;
  exp_.new_section();
  place_ = place::commentary;
  bool changed = number.find("\\*") != std::string_view::npos;
  out_.raw("<section id=\"s");
  out_.number(section_);
  out_.raw(changed ? "\" class=\"changed\">\n" : "\">\n");
  if (starred) {
    // Depths 0 and 1 both give h2, depth 2 gives h3, and depths from 5 up give h6, the lowest
    // heading HTML has.
    heading_level_ = starred_level_ = std::clamp(depth + 1, 2, 6);
    char open[] = "<h2>";
    open[2] = char('0' + heading_level_);
    begin_block(block::heading, open);
    // Taken after the heading's opening tag, so that the contents line, cut from the output when
    // the title ends, holds the number and the title but not the tag.
    heading_start_ = out_.size();
  } else {
    begin_block(block::paragraph, "<p>");
  }
  out_.raw("<a class=\"sn\" href=\"#s");
  out_.number(section_);
  out_.raw("\">");
  // The number already stands inside a link to its own section, and HTML does not allow a link
  // within a link, so the digits are not linked again.
  section_numbers(number, false);
  out_.raw(".</a>");
  pending_space_ = true;
}

// --- Tokens ---------------------------------------------------------------------

void converter::process(std::string_view text, place p) {
  // Stays set across calls: once the page is full, the index and the list of names are not read
  // either.
  if (page_full_) return;
  rd_.start(text);
  place_ = p;
  stop_ = false;
  while (!stop_) {
    // The flag is worked out anew for each token, because the token before may have started or
    // ended typewriter text or a constant.
    token t = exp_.next(st_.tt || st_.constant);
    // The contents lines are counted too, as they grow in a buffer of their own. This bound ends
    // the reading; the lower one below stops just the expansion of macros, and a page normally
    // meets that one first.
    if (out_.size() + contents_.size() > hard_limit_) {
      // Only a page made to grow without end gets here: what is left of
      // the input is not shown.
      warnings_->push_back("! The page reached its size bound; nothing after " +
                           (section_open_ ? "section " + std::to_string(section_) : std::string(where())) +
                           " is shown");
      page_full_ = stop_ = true;
      break;
    }
    if (out_.size() > soft_limit_ && !limit_reported_) {
      // The page is as large as it may grow by expansion: what is left is
      // read without it.
      limit_reported_ = true;
      exp_.stop();
      warnings_->push_back("! The page reached its size bound; macros are not expanded after " +
                           (section_open_ ? "section " + std::to_string(section_) : std::string(where())));
    }
    switch (t.kind) {
      case token_kind::end:
        return;
      case token_kind::range_end:
        end_range(t.tag);
        break;
      case token_kind::control:
        control(t.text);
        break;
      case token_kind::character:
        character(t.text);
        break;
      case token_kind::space:
        space();
        break;
      case token_kind::paragraph:
        // A blank line inside an argument or in code must not break the element around it, so it
        // counts as a space. In the index and the list of names it is ignored, since the entries
        // there are ended in another way.
        if (arguments_ > 0 || place_ == place::code) space();
        else if (place_ != place::index && place_ != place::names) end_block();
        break;
      case token_kind::begin_group:
        begin_group();
        break;
      case token_kind::end_group:
        end_group();
        break;
      case token_kind::math_shift:
        if (st_.tt) untranslated("$", false);
        else toggle_math();
        break;
    }
  }
}

// A formula is a group for the author's definitions.
void converter::toggle_math() {
  std::string_view rest = rd_.rest();
  if (!st_.math) {
    bool display = !rest.empty() && rest[0] == '$';
    // The second $ of a display is still unread at this point and is taken here, so that it does
    // not come back as the end of the formula.
    if (display) rd_.skip(1);
    st_.math = true;
    prev_ = atom::none;
    // The level is noted before the group is opened, so that going back to it at the closing $
    // drops the definitions made inside the formula.
    math_level_ = exp_.level();
    exp_.begin_group();
    // A displayed formula is always MathML; an inline one is unless it is
    // a piece of code.
    if (display || mathml_wanted()) open_formula(display);
    return;
  }
  if (st_.mathml) {
    if (display_ && !rest.empty() && rest[0] == '$') rd_.skip(1);
    close_formula();
  } else if (!rest.empty() && rest[0] == '$') {
    rd_.skip(1);
  }
  st_.math = false;
  prev_ = atom::none;
  exp_.restore_to(math_level_);
}

void converter::begin_group() {
  if (st_.mathml) {
    token next = rd_.peek();
    if (next.kind == token_kind::end_group) {  // "{}": an empty atom
      rd_.next();
      return;
    }
    // The frame records what end_group must bring back: the open elements, the style and the level
    // of definitions. It has to be pushed before the row is opened, or the row's closing tag would
    // not belong to the group.
    frames_.push_back({closer::group, tags_.size(), st_, {}, 0, exp_.level()});
    exp_.begin_group();
    open_math_row("<mrow>", "</mrow>", math_role::row);
    return;
  }
  if (st_.math) {
    token next = rd_.peek();
    if (next.kind == token_kind::end_group) {  // "{}": an empty atom
      rd_.next();
      emit_atom(atom::ord);
      return;
    }
    // To its surroundings the group is one ordinary atom. Emitting that first puts the space
    // before the group, and prev_ then starts empty for the contents. In "1{,}0" the comma thus
    // gets no space on either side, while "1,0" has a thin space after it.
    emit_atom(atom::ord);
  }
  frames_.push_back({closer::group, tags_.size(), st_, {}, 0, exp_.level()});
  exp_.begin_group();
  prev_ = atom::none;
}

void converter::end_group() {
  // The top frame may be that of an argument. A stray brace must not pop it, because end_range
  // does that when the argument's text runs out; the brace is shown instead.
  if (frames_.empty() || frames_.back().kind != closer::group) {
    untranslated("}", false);
    return;
  }
  frame f = frames_.back();
  frames_.pop_back();
  // Elements are closed while the group's style is still in force, since close_tags asks
  // st_.mathml whether a row counts as an atom.
  close_tags(f.tags);
  st_ = f.saved;
  exp_.restore_to(f.level);
  prev_ = atom::ord;
}

void converter::push_argument(std::string_view text, closer kind, std::string_view data, int value, size_t at) {
  frames_.push_back({kind, tags_.size(), st_, data, value, exp_.level(), at});
  exp_.begin_group();
  ++arguments_;
  if (!rd_.push_range(text, argument_tag)) {
    // Nested too deeply to follow: the text is shown as it stands.
    ensure_block();
    out_.text(text);
    end_range(argument_tag);
  }
}

void converter::end_range(uint8_t tag) {
  if (tag != argument_tag) return;
  // Groups left open inside the argument end with it.
  while (!frames_.empty() && frames_.back().kind == closer::group) {
    close_tags(frames_.back().tags);
    st_ = frames_.back().saved;
    exp_.restore_to(frames_.back().level);
    frames_.pop_back();
  }
  // No frame is left when close_section has dropped them while the range was still being read;
  // there is nothing to finish then.
  if (frames_.empty()) return;
  frame f = frames_.back();
  frames_.pop_back();
  --arguments_;
  close_tags(f.tags);
  st_ = f.saved;
  exp_.restore_to(f.level);
  switch (f.kind) {
    case closer::element:
    // A combining mark follows the character it belongs to, so the accent is written after its
    // argument, just as a closing tag is.
    case closer::accent:
      ensure_block();
      out_.raw(f.data);
      break;
    case closer::math_class:
      // What comes next is spaced by the class of the whole argument, whatever its last character
      // was: after \mathrel{+} an ordinary atom gets the thick space of a relation.
      prev_ = atom(f.value);
      break;
    case closer::math_element:
      out_.raw(f.data);
      last_atom_ = f.at;
      limits_ = f.value == 1 ? limits::display : limits::none;  // 1: \mathop's atom
      break;
    case closer::heading: {
      // The full stop goes out before the heading is copied, so it is part of the contents line as
      // well.
      out_.raw(f.data);
      std::string_view heading = out_.view();
      add_contents_line(section_, f.value, heading.substr(heading_start_));
      end_block();
      place_ = place::commentary;
      break;
    }
    case closer::section_name:
      ensure_block();
      out_.raw("\u2002");
      section_numbers(f.data, f.value == 1);
      // f.value tells how the name was opened: 0 inside a link, which is closed here; 1 in the
      // list of names, where each number is a link of its own; 2 with no link at all.
      out_.raw(f.value != 0 ? "\u27e9" : "\u27e9</a>");
      prev_ = atom::ord;
      break;
    case closer::line_block:
      end_block();
      break;
    case closer::item_label:
      out_.raw("</span>");
      pending_space_ = true;
      break;
    case closer::footnote_mark:
      ensure_block();
      // Runs when the mark has been written. The footnote's text is the range waiting below it and
      // is read next, into the span opened here.
      out_.raw("<span class=\"footnote\">[");
      break;
    case closer::footnote_text:
      out_.raw("]</span>");
      break;
    case closer::group:
      break;
  }
}

void converter::character(std::string_view c) {
  if (st_.mathml) mathml_character(c);
  else if (st_.math && !st_.tt) math_character(c);
  else text_character(c);
}

void converter::math_character(std::string_view c) {
  char b = c[0];
  if (c.size() == 1 && (b == '^' || b == '_')) {
    std::string_view arg = rd_.argument();
    ensure_block();
    out_.raw(b == '^' ? "<sup>" : "<sub>");
    // The script is processed as a pushed range, so it may hold commands and groups of its own;
    // the closing tag waits in the frame.
    push_argument(arg, closer::element, b == '^' ? "</sup>" : "</sub>");
    return;
  }
  if (c.size() == 1 && b == '~') {
    space();
    return;
  }
  if (c.size() == 1 && b == '#') {
    untranslated("#", false);
    return;
  }
  if (c.size() == 1) {
    if (const math_char *m = math_char_of[static_cast<unsigned char>(b)]) {
      emit_atom(m->cls);
      ensure_block();
      out_.raw(m->html);
      return;
    }
  }
  // What the table lacks is an ordinary atom: letters go out in italics, digits and multi-byte
  // characters upright. "x<3" becomes an italic x, a thick space, &lt;, a thick space and 3.
  emit_atom(atom::ord);
  ensure_block();
  if (c.size() == 1 && is_letter(static_cast<unsigned char>(b))) {
    out_.raw("<i>");
    out_.raw(b);
    out_.raw("</i>");
  } else {
    out_.text(c);
  }
}

void converter::text_character(std::string_view c) {
  char b = c[0];
  if (c.size() == 1 && !st_.tt) {
    std::string_view rest = rd_.rest();
    switch (b) {
      case '~':
        ensure_block();
        out_.raw("\u00a0");
        return;
      case '-':
        ensure_block();
        if (rest.size() >= 2 && rest[0] == '-' && rest[1] == '-') {
          rd_.skip(2);
          out_.raw("\u2014");
        } else if (!rest.empty() && rest[0] == '-') {
          rd_.skip(1);
          out_.raw("\u2013");
        } else {
          out_.raw('-');
        }
        return;
      case '`':
      case '\'':
        // `` and '' are double quotes, ` and ' single ones.
        ensure_block();
        if (!rest.empty() && rest[0] == b) {
          rd_.skip(1);
          out_.raw(b == '`' ? "\u201c" : "\u201d");
        } else {
          out_.raw(b == '`' ? "\u2018" : "\u2019");
        }
        return;
      case '<': case '>':
        if (place_ == place::code) {  // a comparison written outside a formula
          ensure_block();
          out_.raw(b == '<' ? "\u2004&lt;\u2004" : "\u2004&gt;\u2004");
          return;
        }
        break;
      case '#': case '&': case '^':
        if (place_ != place::index && place_ != place::names) {
          untranslated(c, false);
          return;
        }
        break;
      case '_':
        if (!st_.underscore && place_ != place::index && place_ != place::names) {
          untranslated(c, false);
          return;
        }
        break;
      case ',':
        if (place_ == place::index && arguments_ == 0 && frames_.empty()) link_numbers_ = true;
        break;
      default:
        if (is_digit(b) && link_numbers_ && arguments_ == 0) {
          linked_number(c);
          return;
        }
        break;
    }
  }
  ensure_block();
  out_.text(c);
  if (c.size() == 1) text_run();
}

// The ordinary characters that follow a character just written go out at
// once, without a token each: those that the reader and text_character
// pass on unchanged, with single spaces between them, and \_ where it is
// the character "_" (as in identifiers).
void converter::text_run() {
  const uint8_t *kinds = st_.tt ? run_kinds_tt.data() : run_kinds.data();
  // Digits are section numbers in a note or the index, outside arguments.
  const uint8_t stop = link_numbers_ && arguments_ == 0 ? run_letter : run_digit;
  // Works on the raw input and reports to the reader at the end how far it came, so nothing may
  // read from rd_ in between.
  std::string_view rest = rd_.rest();
  const char *p = rest.data(), *end = p + rest.size(), *start = p;
  uint8_t seen = 0;
  int plain_underscore = -1;  // not yet known
  auto flush = [&] {
    std::string_view piece(start, size_t(p - start));
    if (seen & run_escaped) out_.text(piece);
    else out_.raw(piece);
    seen = 0;
  };
  for (;;) {
    // Compares by size, so the kinds must keep their order: with stop at run_letter a digit, being
    // 1, ends the run, and with stop at run_digit it is taken along. As each kind is also a bit of
    // its own, seen can tell at the flush whether the piece needs escaping.
    for (uint8_t k; p < end && (k = kinds[static_cast<unsigned char>(*p)]) >= stop; ++p) seen |= k;
    // Both cases below look at two bytes. A single blank at the very end is left to the reader,
    // which knows what follows.
    if (end - p < 2) break;
    // A single space before another ordinary character is the space
    // between them.
    if (*p == ' ' && kinds[static_cast<unsigned char>(p[1])] >= stop) {
      p += 2;
      // The character after the blank is passed over here without going through the loop above, so
      // its kind must be added to seen; otherwise an escaped one could go out raw.
      seen |= kinds[static_cast<unsigned char>(p[-1])];
      continue;
    }
    if (*p == '\\' && p[1] == '_') {
      // \_ is "_" unless it is a constant's exponent or the author's.
      if (plain_underscore < 0) {
        // Looked up once per run, at the first \_, since no definition can change while the run is
        // being copied.
        plain_underscore = !st_.constant && !exp_.find("_");
      }
      if (plain_underscore == 0) break;
      flush();
      out_.raw('_');
      p += 2;
      start = p;
      continue;
    }
    break;
  }
  flush();
  rd_.skip(size_t(p - rest.data()));
}

// A section number in a note, the index or the list of changed sections:
// a link to the section. The digits after the one just read belong to it
// when they follow it in the same range; a digit that was put back stands
// alone.
void converter::linked_number(std::string_view digit) {
  std::string_view after = rd_.rest();
  size_t n = 0;
  if (after.data() == digit.data() + digit.size()) {
    while (n < after.size() && is_digit(after[n])) ++n;
    rd_.skip(n);
  }
  ensure_block();
  section_numbers({digit.data(), digit.size() + n}, true);
}

// --- Control sequences -------------------------------------------------------

void converter::control(std::string_view name) {
  if (name.size() == 1 && (name[0] == '\n' || name[0] == '\t' || name[0] == '\r')) name = " ";
  if (st_.constant) {
    // Tested before the typewriter characters, because a constant sets both flags and its marks
    // must win there.
    if (const char *c = constant_mark(name)) {
      ensure_block();
      out_.raw(c);
      return;
    }
  }
  if (st_.tt) {
    if (const char *c = typewriter_character(name)) {
      ensure_block();
      out_.raw(c);
      return;
    }
  }
  // An author's definition goes before the MathML meaning, just as it goes before the table below.
  // When mathml_control does not know the name, the ordinary lookup follows.
  if (st_.mathml && !exp_.find(name) && mathml_control(name)) return;
  if (const definition *d = exp_.find(name)) {
    switch (d->k) {
      case definition::kind::font:
        if (d->face == "b") open_element("<b>", "</b>");
        else if (d->face == "i") open_element("<i>", "</i>");
        else if (d->face == "code") open_element("<code>", "</code>");
        else open_element("<span>", "</span>");
        // Lasts until the enclosing group or argument ends and its frame restores the style, as a
        // font change in TeX does.
        st_.tt = d->face == "code";
        return;
      case definition::kind::alias:
        // The target's meaning is applied under the alias's own name, so tests on the name in
        // apply() see what the author wrote. An alias to something without a meaning writes
        // nothing.
        if (const meaning *m = find_meaning(d->name)) apply(*m, name);
        return;
      case definition::kind::macro:
        // A macro that reaches the page was not to be expanded (\noexpand,
        // or its input did not match its parameters): \relax, as in TeX.
        return;
      default:
        return;
    }
  }
  const meaning *m = find_meaning(name);
  if (!m) {
    untranslated(name);
    return;
  }
  apply(*m, name);
}

void converter::identifier(const meaning &m) {
  std::string_view arg = rd_.argument();
  char kind = m.act == action::identifier ? '\\' : m.act == action::letter ? '|'
              : m.act == action::typewriter ? '.' : '&';
  int id = st_.links && !index_ids_.empty() ? find_entry(kind, arg) : 0;
  emit_atom(atom::ord);
  ensure_block();
  // In a MathML formula the identifier is text of the formula.
  bool in_mathml = st_.mathml;
  size_t at = out_.size();
  if (in_mathml) out_.raw("<mtext>");
  std::string_view close;
  if (id > 0) {
    out_.raw("<a");
    write_entry_href(id);
    close = in_mathml ? "</a></mtext>" : "</a>";
  } else if (kind == '.') {
    out_.raw("<code>");
    close = in_mathml ? "</code></mtext>" : "</code>";
  } else if (kind == '&') {
    out_.raw("<b>");
    close = in_mathml ? "</b></mtext>" : "</b>";
  } else {
    out_.raw("<i>");
    close = in_mathml ? "</i></mtext>" : "</i>";
  }
  push_argument(arg, in_mathml ? closer::math_element : closer::element, close, 0, at);
  if (kind == '.') st_.tt = true;
  st_.math = st_.mathml = false;
  st_.links = false;
}

void converter::section_name() {
  std::string_view numbers = rd_.delimited(':');
  std::string_view name = rd_.delimited(0, "X");
  emit_atom(atom::ord);
  ensure_block();
  bool list = place_ == place::names;
  // Of several numbers the first is the link's target, so "7, 9, 10" leads to section 7. The
  // numbers themselves are written by end_range, after the name.
  long first = number_of(numbers);
  if (!list && first > 0 && st_.links) {
    linked_section_ = std::max(linked_section_, long(first));
    out_.raw("<a class=\"fn\" href=\"#s");
    out_.number(first);
    out_.raw("\">\u27e8");
    push_argument(name, closer::section_name, numbers, 0);
  } else {
    out_.raw("\u27e8");
    push_argument(name, closer::section_name, numbers, list ? 1 : 2);
  }
  // The name is text even when it stands in a formula, so the argument starts from a fresh style.
  st_ = style{};
  st_.links = false;
}

void converter::apply(const meaning &m, std::string_view name) {
  using enum action;
  switch (m.act) {
    case symbol:
      if (st_.mathml) mathml_symbol(m);
      else emit_symbol(m);
      return;
    case font:
      if (m.html == "span") open_element("<span>", "</span>");
      else if (m.html == "i") open_element("<i>", "</i>");
      else if (m.html == "b") open_element("<b>", "</b>");
      else if (m.html == "em") open_element("<em>", "</em>");
      else if (m.html == "code") open_element("<code>", "</code>");
      else open_element("<span class=\"sc\">", "</span>");
      st_.tt = m.html == "code";
      return;
    case accent: {
      std::string_view arg = rd_.argument();
      ensure_block();
      push_argument(arg, closer::accent, m.html);
      return;
    }
    case nothing:
      return;
    case skip_argument:
      rd_.argument();
      return;
    case glue:
      if (name == "count" || name == "dimen" || name == "skip") skip_dimension();  // the register's number
      skip_dimension();
      if (!m.html.empty()) space();
      return;
    case vertical_glue:
      skip_dimension();
      [[fallthrough]];
    case paragraph:
      if (arguments_ > 0) {
        space();
      } else if (place_ == place::code && m.act == paragraph && name == "par") {
        close_code();
        place_ = place::notes;
      } else {
        end_block();
      }
      return;
    case line: {
      std::string_view arg = rd_.argument();
      if (arguments_ > 0) {
        push_argument(arg, closer::element, "");
        return;
      }
      std::string open = "<p class=\"";
      open += m.html;
      open += "\">";
      begin_block(block::paragraph, open);
      push_argument(arg, closer::line_block);
      return;
    }
    case item: {
      std::string_view arg = rd_.argument();
      if (arguments_ == 0) begin_block(block::paragraph, m.html == "item" ? "<p class=\"item\">" : "<p class=\"item2\">");
      ensure_block();
      out_.raw("<span class=\"label\">");
      push_argument(arg, closer::item_label);
      return;
    }
    case subheading:
    case statement:
      // Paragraphs of their own: not in a formula, nor in an argument
      // (where TeX does not take them either).
      if (st_.math || arguments_ > 0) {
        untranslated(name);
        return;
      }
      if (m.act == statement) converter::statement();
      else converter::subheading();
      return;
    case footnote: {
      std::string_view mark = rd_.argument();
      std::string_view text = rd_.argument();
      ensure_block();
      push_argument(text, closer::footnote_text);
      push_argument(mark, closer::footnote_mark);
      return;
    }
    case math_class: {
      std::string_view arg = rd_.argument();
      emit_atom(m.cls);
      push_argument(arg, closer::math_class, {}, int(m.cls));
      st_.tight = true;
      return;
    }
    case rule: {
      // The rule's dimensions (height, depth, width) are read and dropped; a rule across the text is a
      // line of its own.
      for (;;) {
        std::string_view rest = rd_.rest();
        size_t k = 0;
        while (k < rest.size() && (rest[k] == ' ' || rest[k] == '\n')) ++k;
        std::string_view word = rest.substr(k);
        size_t n = word.starts_with("height") ? 6 : word.starts_with("depth") || word.starts_with("width") ? 5 : 0;
        if (n == 0) break;
        rd_.skip(k + n);
        skip_dimension();
      }
      if (!m.html.empty() && arguments_ == 0 && !st_.math) {
        end_block();
        out_.raw(m.html);
        out_.raw('\n');
      }
      return;
    }
    case box: {
      skip_box_size();
      std::string_view arg = rd_.argument();
      emit_atom(atom::ord);
      push_argument(arg, closer::element, "");
      st_.math = false;
      return;
    }
    case char_code: {
      long code = exp_.number();
      std::string c;
      if (code >= 0x20 && code != 0x7f) {
        if (code < 0x80) c += char(code);
        else if (code < 0x100) {  // the character of that code in Latin-1
          c += char(0xC0 | (code >> 6));
          c += char(0x80 | (code & 0x3F));
        }
      }
      if (!c.empty()) {
        emit_atom(atom::ord);
        ensure_block();
        out_.text(c);
      }
      return;
    }
    case table:
      if (m.html == "halign") halign(table_kind::horizontal);
      else if (m.html == "valign") halign(table_kind::vertical);
      else if (m.html == "+") tab_line();
      else if (m.html == "settabs") rd_.delimited(0, rd_.rest().find("\\+") < rd_.rest().find("\\columns") ? "cr" : "columns");
      else table_part(m.html);
      return;
    case title_option:
      if (m.html == "noinx") {
        // Identifiers then link to nothing.
        no_index_ = true;
        index_ids_.clear();
      }
      else if (m.html == "nofin") no_names_ = true;
      else if (m.html == "nocon") no_contents_ = true;
      return;
    case section: {
      std::string_view number = rd_.argument();
      start_section(number, 0, false);
      return;
    }
    case starred_section: {
      std::string_view depth = rd_.argument();
      std::string_view number = rd_.argument();
      std::string_view title = rd_.delimited('.');
      if (!heading_title(title)) title = {};
      long d = number_of(depth);
      start_section(number, int(std::min(d, 9L)), true);
      push_argument(title, closer::heading, title.empty() ? "" : ".", int(std::min(d, 9L)));
      return;
    }
    case section_end:
      // The \fi at a section's end closes the conditional that its \M or
      // \N opens; the next section or the end matter closes the section.
      return;
    case space_before:
      if (place_ == place::code) gap_ = true;
      else end_block();
      return;
    case code_begin:
      if (arguments_ > 0) return;
      end_block();
      if (place_ != place::code) {
        close_code();
        out_.raw("<div class=\"code\">\n");
        code_open_ = true;
      }
      place_ = place::code;
      level_ = 0;
      backup_ = preprocessor_ = false;
      st_.math = false;
      return;
    case code_word:
      ensure_block();
      out_.raw("<b>");
      out_.raw(m.html);
      out_.raw("</b>\u2002");
      return;
    case indent:
      level_ = std::min(level_ + 1, 999);
      return;
    case outdent:
      level_ = std::max(level_ - 1, 0);
      return;
    case optional_break:
      rd_.argument();
      return;
    case backup:
      if (place_ == place::code && block_ == block::none) backup_ = true;
      return;
    case preprocessor:
      if (place_ == place::code && block_ == block::none) preprocessor_ = true;
      return;
    case break_space:
      pending_space_ = true;
      return;
    case force:
    case big_force:
      if (place_ == place::code && arguments_ == 0) {
        end_block();
        if (m.act == big_force) gap_ = true;
      } else {
        pending_space_ = true;
      }
      return;
    case note:
      if (place_ == place::names) {
        pending_space_ = true;
        ensure_block();
        out_.raw("<span class=\"note\">");
        out_.raw(m.html);
        out_.raw("</span>");
        wrote_in_block_ = false;
      } else {
        close_code();
        place_ = place::notes;
        begin_block(block::note, "<p class=\"note\">");
        out_.raw(m.html);
      }
      link_numbers_ = true;
      return;
    case identifier:
    case letter:
    case typewriter:
    case reserved:
      converter::identifier(m);
      return;
    case constant: {
      std::string_view arg = rd_.argument();
      emit_atom(atom::ord);
      ensure_block();
      bool in_mathml = st_.mathml;
      size_t at = out_.size();
      out_.raw(in_mathml ? "<mtext><code>" : "<code>");
      push_argument(arg, in_mathml ? closer::math_element : closer::element, in_mathml ? "</code></mtext>" : "</code>", 0,
                    at);
      st_.tt = st_.constant = true;
      st_.math = st_.mathml = false;
      return;
    }
    case string_break:
      ensure_block();
      out_.raw(m.html);
      return;
    case verbatim: {
      std::string_view arg = rd_.argument();
      emit_atom(atom::ord);
      ensure_block();
      out_.raw("<code class=\"vb\">");
      push_argument(arg, closer::element, "</code>");
      st_.tt = true;
      st_.math = false;
      return;
    }
    case comment: {
      std::string_view arg = rd_.argument();
      emit_atom(atom::ord);
      ensure_block();
      out_.raw("<span class=\"c\">");
      out_.raw(m.html);
      push_argument(arg, closer::element, name == "C" ? "\u2217/</span>" : "</span>");
      st_ = style{};
      st_.underscore = true;
      return;
    }
    case c_text: {
      std::string_view arg = rd_.argument();
      push_argument(arg, closer::element, "");
      return;
    }
    case section_name:
      converter::section_name();
      return;
    case drop_line:
      rd_.skip_line();
      return;
    case changes:
      close_section();
      place_ = place::notes;
      begin_block(block::paragraph, "<p class=\"changes\">");
      out_.raw(m.html);
      link_numbers_ = true;
      return;
    case index:
      close_section();
      want_index_ = !no_index_;
      return;
    case names:
      close_section();
      want_names_ = !no_names_;
      return;
    case contents:
      close_section();
      want_contents_ = !no_contents_;
      stop_ = true;
      return;
    case end:
      // TeX ends the job at \end only outside boxes and formulas; in a
      // box it is an error and is dropped.
      if (st_.math || arguments_ > 0 || place_ == place::code) {
        untranslated(name);
        return;
      }
      if (std::string_view rest = rd_.rest();
          section_open_ && (rest.find("\n\\M{") != rest.npos || rest.find("\n\\N{") != rest.npos)) {
        warnings_->push_back("! \\" + std::string(name) + " in section " + std::to_string(section_) +
                             " ends the document, as it ends TeX's: the sections after it are not shown");
      }
      close_section();
      stop_ = true;
      return;
    case entry:
      if (st_.math || !frames_.empty() || (place_ != place::index && place_ != place::names)) emit_symbol(m);
      else begin_entry();
      return;
    case defined_at: {
      std::string_view number = rd_.delimited(']');
      ensure_block();
      long n = number_of(number);
      if (n > 0) {
        linked_section_ = std::max(linked_section_, long(n));
        out_.raw("<a class=\"d\" href=\"#s");
        out_.number(n);
        out_.raw("\">");
        section_numbers(number, false);
        out_.raw("</a>");
      } else {
        section_numbers(number, false);
      }
      return;
    }
    case custom: {
      emit_atom(atom::ord);
      key_.assign("$\\");
      key_ += name;
      auto it = st_.links ? index_ids_.find(key_) : index_ids_.end();
      ensure_block();
      if (it != index_ids_.end()) {
        out_.raw("<a");
        write_entry_href(it->second);
        out_.raw(m.html);
        out_.raw("</a>");
      } else {
        out_.raw(m.html);
      }
      return;
    }
  }
}

// --- The title ------------------------------------------------------------------

// The author's \title, as plain text for the window's title.
void converter::plain_title() {
  const definition *d = exp_.find("title");
  // Without a \title macro the title keeps whatever it held before.
  if (!d || d->k != definition::kind::macro) return;
  title_.clear();
  key_.clear();
  plain_text(d->body, key_);
  for (size_t i = 0; i < key_.size(); ++i) {
    // From a control word the backslash and the letters go; from a control symbol just the
    // backslash, so a \& still present here gives "&".
    if (key_[i] == '\\') {  // control words are left out of the plain title
      while (i + 1 < key_.size() && is_letter(static_cast<unsigned char>(key_[i + 1]))) ++i;
      continue;
    }
    title_ += key_[i];
  }
}

// The dimension after \hskip, \vskip or \kern: a signed number, a unit,
// and "plus" and "minus" parts; shown as nothing but the space.
void converter::skip_dimension() {
  // Nothing is taken from the reader until the end; i counts how much belongs to the dimension.
  // "3pt plus 1fil minus 2ptX" is read up to the X.
  std::string_view rest = rd_.rest();
  size_t i = 0;
  auto blanks = [&] { while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\n')) ++i; };
  // A keyword, in either case, at i: read when it is there.
  auto keyword = [&](std::string_view word) {
    if (rest.size() - i < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k) {
      if ((rest[i + k] | 0x20) != word[k]) return false;
    }
    i += word.size();
    return true;
  };
  auto one = [&] {
    blanks();
    while (i < rest.size() && (rest[i] == '-' || rest[i] == '+' || rest[i] == ' ' || rest[i] == '=')) ++i;
    while (i < rest.size() && (is_digit(rest[i]) || rest[i] == '.' || rest[i] == ',')) ++i;
    blanks();
    // Stands for the unit, as in "2\parindent", or for the whole amount; either way this part of
    // the dimension is complete.
    if (i < rest.size() && rest[i] == '\\') {  // a register or a macro: \parindent, \drux@unit
      ++i;
      while (i < rest.size() && is_letter(static_cast<unsigned char>(rest[i]))) ++i;
      return;
    }
    keyword("true");
    // The units TeX knows: exactly two letters, or fil with its l's; the
    // letters after them are text again (\kern-2.5ptTurn).
    static constexpr std::string_view units[] = {"pt", "pc", "in", "bp", "cm", "mm", "dd", "cc", "sp", "em", "ex", "px", "mu"};
    if (keyword("fil")) {
      while (i < rest.size() && (rest[i] | 0x20) == 'l') ++i;
      return;
    }
    for (std::string_view u : units) {
      if (keyword(u)) return;
    }
  };
  one();
  for (std::string_view word : {"plus", "minus"}) {
    // The blanks before "plus" or "minus" belong to the dimension when the keyword is there.
    // Otherwise i goes back, and they stay as the space before the next word.
    size_t save = i;
    blanks();
    if (keyword(word)) one();
    else i = save;
  }
  rd_.skip(i);
}

// "to <dimen>" or "spread <dimen>" after \hbox, \vbox or \halign: the
// width it asks for, read and dropped.
void converter::skip_box_size() {
  std::string_view rest = rd_.rest();
  size_t k = 0;
  while (k < rest.size() && rest[k] == ' ') ++k;
  if (rest.substr(k, 2) == "to" || rest.substr(k, 6) == "spread") {
    rd_.skip(k + (rest[k] == 't' ? 2 : 6));
    skip_dimension();
  }
}

// --- The run ---------------------------------------------------------------------

void converter::run(conversion &result) {
  warnings_ = &result.warnings;
  out_.reserve((doc_.tex.size() + doc_.index.size() + doc_.names.size()) * 3 + 16384);
  // Before any text is read, since identifiers ask for their entries as they are written.
  collect_index_keys();
  size_t input = doc_.tex.size() + doc_.index.size() + doc_.names.size();
  // Both bounds grow with the input. For 100000 bytes the soft one is 1862144 and the hard one
  // 4786432, which leaves room to show the remaining input unexpanded after the first is reached.
  soft_limit_ = 16 * input + (size_t(1) << 18);
  hard_limit_ = 40 * input + (size_t(3) << 18);
  exp_.start(input);
  // The expander reads the flag through this pointer while it runs. It stays valid because st_ is
  // assigned to as a whole but remains the same object.
  exp_.math_mode = &st_.math;
  process(doc_.tex.substr(druxdoc_first_line.size()), place::limbo);
  close_section();
  if (sections_start_ == std::string::npos) sections_start_ = out_.size();
  // After the text has been read, since the author's \title is defined there.
  plain_title();
  // The index and the list of section names, each when asked for and not empty.
  auto list = [&](bool wanted, std::string_view text, place p, std::string_view open) {
    if (!wanted || text.find("\\I") == std::string_view::npos) return;
    out_.raw(open);
    process(text, p);
    // Ends the last entry and reports the list's untranslated names before the ul is closed.
    close_section();
    out_.raw("</ul>\n</section>\n");
  };
  list(want_index_, doc_.index, place::index,
       "<section id=\"index\" class=\"index\">\n<h2>Index</h2>\n<ul>\n");
  list(want_names_, doc_.names, place::names,
       "<section id=\"names\" class=\"names\">\n<h2>Names of the sections</h2>\n<ul>\n");
  if (untranslated_places_ > 0) {
    std::string count = "(Untranslated TeX: " + std::to_string(untranslated_names_.size());
    count += untranslated_names_.size() == 1 ? " name in " : " different names in ";
    count += std::to_string(untranslated_places_);
    count += untranslated_places_ == 1 ? " place.)" : " places.)";
    warnings_->push_back(std::move(count));
  }
  assemble(result.page);
}

bool convert(const document &doc, conversion &result) {
  result.page.clear();
  result.warnings.clear();
  // The caller gets an empty page and no warnings in this case. run() relies on the test, as it
  // cuts the first line off by its length. Warnings alone do not make the result false.
  if (!doc.tex.starts_with(druxdoc_first_line)) return false;
  converter c(doc);
  c.run(result);
  return true;
}

}  // namespace html_tool
