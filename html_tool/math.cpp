// Formulas as MathML, which browsers lay out themselves: the author's
// $...$ and $$...$$ become <math> elements, with scripts, fractions,
// roots, accents, delimiters, matrices and the symbols of plain TeX. The
// formulas druxdoc writes for code (|x+1|) keep the page's own markup of
// identifiers and links and are not written here.
//
// The walk is a stream, as everywhere in the converter: a script or a
// fraction that needs what came before it puts its element's opening tag
// in front of it, at a position of the page buffer remembered for that.
#include <algorithm>
#include <array>

#include "converter_state.h"

namespace html_tool {

namespace {

// The faces of letters: what \rm, \bf, \it, \tt, \cal and \sf set.
constexpr std::string_view math_variants[] = {
    "", " mathvariant=\"normal\"", " mathvariant=\"bold\"", " mathvariant=\"italic\"",
    " mathvariant=\"monospace\"", " mathvariant=\"script\"", " mathvariant=\"sans-serif\""};

struct math_word {
  std::string_view name;
  std::string_view a, b;  // what the command needs: marks, sizes, closing tags
};

// Elements around an argument: accents over it and marks under it (the
// closing tags with the mark), phantoms, and the classes of atoms.
constexpr math_word math_accents[] = {
    {"hat", "<mover accent=\"true\"><mrow>", "</mrow><mo stretchy=\"false\">^</mo></mover>"},
    {"widehat", "<mover accent=\"true\"><mrow>", "</mrow><mo>^</mo></mover>"},
    {"check", "<mover accent=\"true\"><mrow>", "</mrow><mo stretchy=\"false\">\u02c7</mo></mover>"},
    {"tilde", "<mover accent=\"true\"><mrow>", "</mrow><mo stretchy=\"false\">~</mo></mover>"},
    {"widetilde", "<mover accent=\"true\"><mrow>", "</mrow><mo>~</mo></mover>"},
    {"acute", "<mover accent=\"true\"><mrow>", "</mrow><mo>\u00b4</mo></mover>"},
    {"grave", "<mover accent=\"true\"><mrow>", "</mrow><mo>`</mo></mover>"},
    {"dot", "<mover accent=\"true\"><mrow>", "</mrow><mo>\u02d9</mo></mover>"},
    {"ddot", "<mover accent=\"true\"><mrow>", "</mrow><mo>\u00a8</mo></mover>"},
    {"breve", "<mover accent=\"true\"><mrow>", "</mrow><mo>\u02d8</mo></mover>"},
    {"bar", "<mover accent=\"true\"><mrow>", "</mrow><mo stretchy=\"false\">\u00af</mo></mover>"},
    {"vec", "<mover accent=\"true\"><mrow>", "</mrow><mo stretchy=\"false\">\u2192</mo></mover>"},
    {"overline", "<mover><mrow>", "</mrow><mo>\u203e</mo></mover>"},
    {"underline", "<munder><mrow>", "</mrow><mo>_</mo></munder>"},
    {"overbrace", "<mover><mrow>", "</mrow><mo>\u23de</mo></mover>"},
    {"underbrace", "<munder><mrow>", "</mrow><mo>\u23df</mo></munder>"},
    {"sqrt", "<msqrt>", "</msqrt>"},
    {"mathop", "<mrow>", "</mrow>"},
    {"mathrel", "<mrow>", "</mrow>"},
    {"mathbin", "<mrow>", "</mrow>"},
    {"mathord", "<mrow>", "</mrow>"},
    {"mathopen", "<mrow>", "</mrow>"},
    {"mathclose", "<mrow>", "</mrow>"},
    {"mathpunct", "<mrow>", "</mrow>"},
    {"mathinner", "<mrow>", "</mrow>"},
    {"boxed", "<menclose notation=\"box\"><mrow>", "</mrow></menclose>"},
    {"phantom", "<mphantom><mrow>", "</mrow></mphantom>"},
    {"hphantom", "<mpadded height=\"0\" depth=\"0\"><mphantom><mrow>", "</mrow></mphantom></mpadded>"},
    {"vphantom", "<mpadded width=\"0\"><mphantom><mrow>", "</mrow></mphantom></mpadded>"},
    {"smash", "<mpadded height=\"0\" depth=\"0\"><mrow>", "</mrow></mpadded>"},
};

// Tables: \matrix and its kind, the tags around the rows.
constexpr math_word math_tables[] = {
    {"matrix", "<mtable>", "</mtable>"},
    {"pmatrix", "<mrow><mo>(</mo><mtable>", "</mtable><mo>)</mo></mrow>"},
    {"bmatrix", "<mrow><mo>[</mo><mtable>", "</mtable><mo>]</mo></mrow>"},
    {"cases", "<mrow><mo>{</mo><mtable columnalign=\"left left\">", "</mtable></mrow>"},
    {"eqalign", "<mtable columnalign=\"right left\">", "</mtable>"},
    {"eqalignno", "<mtable columnalign=\"right left right\" width=\"100%\">", "</mtable>"},
    {"leqalignno", "<mtable columnalign=\"right left left\">", "</mtable>"},
    {"displaylines", "<mtable>", "</mtable>"},
    {"align", "<mtable columnalign=\"right left\">", "</mtable>"},
};

// \big and its kind: the size of the delimiter after it.
constexpr math_word math_sizes[] = {
    {"big", "1.2em", ""},   {"bigl", "1.2em", ""}, {"bigr", "1.2em", ""}, {"bigm", "1.2em", ""},
    {"Big", "1.8em", ""},   {"Bigl", "1.8em", ""}, {"Bigr", "1.8em", ""}, {"Bigm", "1.8em", ""},
    {"bigg", "2.4em", ""},  {"biggl", "2.4em", ""}, {"biggr", "2.4em", ""}, {"biggm", "2.4em", ""},
    {"Bigg", "3em", ""},    {"Biggl", "3em", ""},  {"Biggr", "3em", ""},  {"Biggm", "3em", ""},
};

// Spaces of a formula.
constexpr math_word math_spaces[] = {
    {",", "0.1667em", ""}, {":", "0.2222em", ""}, {">", "0.2222em", ""}, {";", "0.2778em", ""},
    {" ", "0.3333em", ""}, {"quad", "1em", ""},   {"qquad", "2em", ""},  {"enspace", "0.5em", ""},
    {"enskip", "0.5em", ""}, {"thinspace", "0.1667em", ""},
};

// Faces: \rm and its kind in a formula.
constexpr std::pair<std::string_view, uint8_t> math_faces[] = {
    {"rm", 1}, {"mathrm", 1}, {"bf", 2}, {"mathbf", 2}, {"it", 3}, {"mathit", 3}, {"tt", 4},
    {"mathtt", 4}, {"cal", 5}, {"mathcal", 5}, {"sf", 6}, {"mathsf", 6}, {"sl", 3}, {"tenrm", 1},
    {"operatorname", 1},
};

// Large operators: their limits go above and below in a displayed formula.
constexpr std::string_view large_operators[] = {"sum", "prod", "coprod", "bigcup", "bigcap", "bigvee",
                                                "bigwedge", "bigoplus", "bigotimes", "lim", "max", "min",
                                                "sup", "inf", "limsup", "liminf", "det", "gcd"};

// Symbols of plain TeX that the table of control sequences leaves out.
constexpr math_word math_symbols[] = {
    {"ldotp", "mo", "."},        {"cdotp", "mo", "\u22c5"},    {"colon", "mo", ":"},
    {"vdots", "mo", "\u22ee"},   {"ddots", "mo", "\u22f1"},    {"coprod", "mo", "\u2210"},
    {"bigcup", "mo", "\u22c3"},  {"bigcap", "mo", "\u22c2"},   {"bigvee", "mo", "\u22c1"},
    {"bigwedge", "mo", "\u22c0"}, {"bigoplus", "mo", "\u2a01"}, {"bigotimes", "mo", "\u2a02"},
    {"oint", "mo", "\u222e"},    {"sup", "mi", "sup"},         {"inf", "mi", "inf"},
    {"limsup", "mi", "lim sup"}, {"liminf", "mi", "lim inf"},  {"arg", "mi", "arg"},
    {"tan", "mi", "tan"},        {"cot", "mi", "cot"},         {"sec", "mi", "sec"},
    {"csc", "mi", "csc"},        {"sinh", "mi", "sinh"},       {"cosh", "mi", "cosh"},
    {"tanh", "mi", "tanh"},      {"arcsin", "mi", "arcsin"},   {"arccos", "mi", "arccos"},
    {"arctan", "mi", "arctan"},  {"deg", "mi", "deg"},         {"dim", "mi", "dim"},
    {"hom", "mi", "hom"},        {"ker", "mi", "ker"},         {"Pr", "mi", "Pr"},
    {"upsilon", "mi", "\u03c5"}, {"omicron", "mi", "\u03bf"},  {"varrho", "mi", "\u03f1"},
    {"varsigma", "mi", "\u03c2"}, {"vartheta", "mi", "\u03d1"}, {"varpi", "mi", "\u03d6"},
    {"Upsilon", "mi", "\u03a5"}, {"hbar", "mi", "\u210f"},     {"imath", "mi", "\u0131"},
    {"jmath", "mi", "\u0237"},   {"wp", "mi", "\u2118"},       {"Re", "mi", "\u211c"},
    {"Im", "mi", "\u2111"},      {"angle", "mi", "\u2220"},    {"triangle", "mi", "\u25b3"},
    {"flat", "mi", "\u266d"},    {"natural", "mi", "\u266e"},  {"sharp", "mi", "\u266f"},
    {"clubsuit", "mi", "\u2663"}, {"diamondsuit", "mi", "\u2662"}, {"heartsuit", "mi", "\u2661"},
    {"spadesuit", "mi", "\u2660"}, {"surd", "mo", "\u221a"},   {"amalg", "mo", "\u2a3f"},
    {"uplus", "mo", "\u228e"},   {"sqcap", "mo", "\u2293"},    {"sqcup", "mo", "\u2294"},
    {"wr", "mo", "\u2240"},      {"diamond", "mo", "\u22c4"},  {"bigtriangleup", "mo", "\u25b3"},
    {"bigtriangledown", "mo", "\u25bd"}, {"triangleleft", "mo", "\u25c3"}, {"triangleright", "mo", "\u25b9"},
    {"odot", "mo", "\u2299"},    {"oslash", "mo", "\u2298"},   {"bigcirc", "mo", "\u25ef"},
    {"dagger", "mo", "\u2020"},  {"ddagger", "mo", "\u2021"},  {"prec", "mo", "\u227a"},
    {"succ", "mo", "\u227b"},    {"preceq", "mo", "\u2aaf"},   {"succeq", "mo", "\u2ab0"},
    {"sqsubseteq", "mo", "\u2291"}, {"sqsupseteq", "mo", "\u2292"}, {"vdash", "mo", "\u22a2"},
    {"dashv", "mo", "\u22a3"},   {"models", "mo", "\u22a8"},   {"smile", "mo", "\u2323"},
    {"frown", "mo", "\u2322"},   {"bowtie", "mo", "\u22c8"},   {"asymp", "mo", "\u224d"},
    {"doteq", "mo", "\u2250"},   {"owns", "mo", "\u220b"},     {"longleftarrow", "mo", "\u27f5"},
    {"Longleftarrow", "mo", "\u27f8"}, {"Longrightarrow", "mo", "\u27f9"}, {"longleftrightarrow", "mo", "\u27f7"},
    {"Longleftrightarrow", "mo", "\u27fa"}, {"longmapsto", "mo", "\u27fc"}, {"hookleftarrow", "mo", "\u21a9"},
    {"hookrightarrow", "mo", "\u21aa"}, {"leftharpoonup", "mo", "\u21bc"}, {"rightharpoonup", "mo", "\u21c0"},
    {"leftharpoondown", "mo", "\u21bd"}, {"rightharpoondown", "mo", "\u21c1"}, {"rightleftharpoons", "mo", "\u21cc"},
    {"updownarrow", "mo", "\u2195"}, {"Uparrow", "mo", "\u21d1"}, {"Downarrow", "mo", "\u21d3"},
    {"Updownarrow", "mo", "\u21d5"}, {"nearrow", "mo", "\u2197"}, {"searrow", "mo", "\u2198"},
    {"swarrow", "mo", "\u2199"}, {"nwarrow", "mo", "\u2196"},  {"lbrack", "mo", "["},
    {"rbrack", "mo", "]"},       {"lgroup", "mo", "\u27ee"},   {"rgroup", "mo", "\u27ef"},
    {"lmoustache", "mo", "\u23b0"}, {"rmoustache", "mo", "\u23b1"}, {"bmod", "mo", "mod"},
};

template <typename T, size_t n>
const T *find_row(const T (&table)[n], std::string_view name) {
  for (const T &row : table) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// The control sequences of druxdoc's code: a formula that has one is a
// piece of code, written with the page's own markup.
bool is_code_word(std::string_view w) {
  static constexpr std::string_view words[] = {
      "T", "C", "X", "PB", "SHC", "vb", "R", "CM", "PP", "MM", "AND", "K", "OR", "XOR", "MOD", "I",
      "Z", "G", "E", "W", "V", "MG", "GG", "LL", "PA", "MGA", "DC", "MRL", "J", "ATH", "NULL", "this",
      "1", "2", "3", "4", "5", "6", "7", "8", "9", ")", "["};
  if (w.size() > 1 && w[0] == 'X' && w[1] >= 'a' && w[1] <= 'z') return true;  // \Xand and its kind
  return std::find(std::begin(words), std::end(words), w) != std::end(words);
}

bool is_digit_byte(char c) { return c >= '0' && c <= '9'; }

// The text of \cases with each row's second cell in \hbox{...}: that
// column is text, with formulas of its own.
std::string text_second_column(std::string_view arg) {
  std::string out;
  out.reserve(arg.size() + 32);
  int depth = 0;
  bool in_text = false;
  for (size_t i = 0; i < arg.size(); ++i) {
    char c = arg[i];
    if (c == '\\' && i + 1 < arg.size()) {
      size_t j = i + 1;
      while (j < arg.size() && is_letter(static_cast<unsigned char>(arg[j]))) ++j;
      if (j == i + 1) j = i + 2;
      std::string_view word = arg.substr(i, j - i);
      if (depth == 0 && (word == "\\cr" || word == "\\crcr") && in_text) {
        out += '}';
        in_text = false;
      }
      out += word;
      i = j - 1;
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}') depth = std::max(depth - 1, 0);
    if (c == '&' && depth == 0 && !in_text) {
      out += "&\\hbox{";
      in_text = true;
      continue;
    }
    out += c;
  }
  if (in_text) out += '}';
  return out;
}

}  // namespace

// Whether the formula that begins here is the author's mathematics (true)
// or a piece of code (false): a look at its text up to the closing $.
bool converter::mathml_wanted() {
  std::string_view rest = rd_.rest();
  // druxdoc's code: in the code part, or an operator between empty atoms.
  if (place_ == place::code || rest.starts_with("{}")) return false;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '$') return true;
    if (c == '%') {
      while (i < rest.size() && rest[i] != '\n') ++i;
      continue;
    }
    if (c != '\\' || i + 1 >= rest.size()) continue;
    char n = rest[i + 1];
    if (n == '\\' || n == '|' || n == '.' || n == '&') return false;
    size_t j = i + 1;
    while (j < rest.size() && is_letter(static_cast<unsigned char>(rest[j]))) ++j;
    std::string_view word = rest.substr(i + 1, j == i + 1 ? 1 : j - i - 1);
    if (is_code_word(word)) return false;
    i += word.size();
  }
  return true;
}

void converter::open_formula(bool display) {
  ensure_block();
  display_ = display;
  size_t at = out_.size();
  std::string_view open = display ? "<span class=\"dm\"><math display=\"block\">" : "<math>";
  std::string_view close = display ? "</math></span>" : "</math>";
  out_.raw(open);
  tags_.push_back({open, close, at + open.size(), math_role::row});
  st_.mathml = true;
  st_.variant = 0;
  last_atom_ = std::string::npos;
  limits_ = limits::none;
  negate_ = false;
}

void converter::close_formula() {
  // The formula's own element and whatever is still open inside it.
  size_t mark = tags_.size();
  while (mark > 0 && !tags_[mark - 1].open.starts_with("<math") && !tags_[mark - 1].open.starts_with("<span class=\"dm\"")) {
    --mark;
  }
  if (mark > 0) close_tags(mark - 1);
  st_.mathml = false;
  st_.variant = 0;
}

void converter::open_math_row(std::string_view open, std::string_view close, math_role role) {
  ensure_block();
  size_t at = out_.size();
  out_.raw(open);
  tags_.push_back({open, close, at + open.size(), role});
}

void converter::math_atom(std::string_view element, std::string_view text, std::string_view attributes) {
  ensure_block();
  last_atom_ = out_.size();
  limits_ = limits::none;
  out_.raw('<');
  out_.raw(element);
  out_.raw(attributes);
  out_.raw('>');
  out_.text(text);
  if (negate_ && element == "mo") out_.raw("\u0338");
  negate_ = false;
  out_.raw("</");
  out_.raw(element);
  out_.raw('>');
}

void converter::mathml_character(std::string_view c) {
  char b = c[0];
  if (c.size() == 1) {
    if (b == '^' || b == '_') {
      math_script(b);
      return;
    }
    if (b == '\'') {  // a prime: a superscript of the atom before
      size_t base = last_atom_;
      ensure_block();
      if (base == std::string::npos) out_.raw("<msup><mrow></mrow>");
      else out_.insert(base, "<msup>");
      out_.raw("<mo>\u2032</mo></msup>");
      last_atom_ = base == std::string::npos ? out_.size() : base;
      return;
    }
    if (b == '~') {
      ensure_block();
      out_.raw("<mspace width=\"0.3333em\"></mspace>");
      return;
    }
    if (b == '&') {
      // A new cell of the innermost table.
      for (size_t i = tags_.size(); i-- > 0;) {
        if (tags_[i].role == math_role::table) {
          close_tags(i + 1);
          out_.raw("</mtd><mtd>");
          open_math_row("<mrow>", "</mrow>", math_role::row);
          last_atom_ = std::string::npos;
          return;
        }
        if (tags_[i].role == math_role::fence) break;
      }
      math_atom("mo", "&");
      return;
    }
    if (is_digit_byte(b) || b == '.') {
      // A number: its digits and decimal point as one atom.
      std::string_view rest = rd_.rest();
      size_t n = 0;
      while (n < rest.size() && (is_digit_byte(rest[n]) || (rest[n] == '.' && n + 1 < rest.size() && is_digit_byte(rest[n + 1])))) ++n;
      std::string_view number(c.data(), n + 1);
      if (b == '.' && n == 0) {
        math_atom("mo", ".");
        return;
      }
      rd_.skip(n);
      math_atom("mn", number);
      return;
    }
    if (is_letter(static_cast<unsigned char>(b))) {
      if (st_.variant == 1) {  // upright letters make one name, as "lim"
        std::string_view rest = rd_.rest();
        size_t n = 0;
        while (n < rest.size() && is_letter(static_cast<unsigned char>(rest[n]))) ++n;
        rd_.skip(n);
        math_atom("mi", std::string_view(c.data(), n + 1), math_variants[st_.variant]);
        return;
      }
      math_atom("mi", c, math_variants[st_.variant]);
      return;
    }
    switch (b) {
      case '+': math_atom("mo", "+"); return;
      case '-': math_atom("mo", "\u2212"); return;
      case '*': math_atom("mo", "\u2217"); return;
      case '#': math_atom("mi", "#"); return;
      case '@': math_atom("mi", "@"); return;
      default: break;
    }
    if (b == '"') {
      math_atom("mi", "\"");
      return;
    }
    math_atom("mo", c);
    return;
  }
  math_atom("mi", c, math_variants[st_.variant]);
}

void converter::mathml_symbol(const meaning &m) {
  if (m.html.empty()) return;
  if (m.html == " " || m.html == "\u00a0") {
    ensure_block();
    out_.raw("<mspace width=\"0.3333em\"></mspace>");
    return;
  }
  bool large = std::find(std::begin(large_operators), std::end(large_operators), m.name) != std::end(large_operators);
  if (m.cls == atom::ord || m.cls == atom::none) {
    // Letters and names are identifiers; the big operators, arrows and the
    // other signs are operators.
    static constexpr std::string_view operators[] = {"\u2211", "\u220f", "\u222b", "\u2026", "\u22ef", "\u00ac",
                                                     "\u2200", "\u2203", "\u2202", "\u2207", "\u2032", "mod"};
    bool op = std::find(std::begin(operators), std::end(operators), m.html) != std::end(operators);
    math_atom(op ? "mo" : "mi", m.html.starts_with("<") ? std::string_view(m.name) : m.html);
  } else {
    math_atom("mo", m.html);
  }
  // Integrals take their limits beside them unless \limits says otherwise.
  if (large) limits_ = limits::display;
  else if (m.name == "int" || m.name == "oint") limits_ = limits::beside;
}

void converter::math_script(char first) {
  std::string_view a1 = rd_.argument();
  std::string_view rest = rd_.rest();
  size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\n')) ++i;
  char other = first == '^' ? '_' : '^';
  bool both = i < rest.size() && rest[i] == other;
  std::string_view a2;
  if (both) {
    rd_.skip(i + 1);
    a2 = rd_.argument();
  }
  ensure_block();
  bool under_over = limits_ == limits::above || (limits_ == limits::display && display_);
  std::string_view tag = both ? (under_over ? "munderover" : "msubsup")
                              : first == '^' ? (under_over ? "mover" : "msup") : (under_over ? "munder" : "msub");
  size_t base = last_atom_;
  // The element's tags, by its name.
  static constexpr std::string_view script_tags[][3] = {
      {"msub", "<msub>", "</mrow></msub>"},           {"msup", "<msup>", "</mrow></msup>"},
      {"msubsup", "<msubsup>", "</mrow></msubsup>"},  {"munder", "<munder>", "</mrow></munder>"},
      {"mover", "<mover>", "</mrow></mover>"},        {"munderover", "<munderover>", "</mrow></munderover>"}};
  std::string_view open, close;
  for (auto &row : script_tags) {
    if (row[0] == tag) {
      open = row[1];
      close = row[2];
    }
  }
  if (base == std::string::npos || base > out_.size()) {
    base = out_.size();
    out_.raw(open);
    out_.raw("<mrow></mrow>");
  } else {
    out_.insert(base, open);
  }
  std::string_view sub = first == '_' ? a1 : a2, sup = first == '^' ? a1 : a2;
  out_.raw("<mrow>");
  if (both) math_pair(base, sub, "</mrow><mrow>", sup, close);
  else math_argument(base, a1, close);
  last_atom_ = std::string::npos;
}

// The text of an argument read as a group in an element that begins at at
// and ends with close; false when it cannot be read (nested too deeply).
bool converter::math_argument(size_t at, std::string_view text, std::string_view close, int value) {
  frames_.push_back({closer::math_element, tags_.size(), st_, close, value, exp_.level(), at});
  exp_.begin_group();
  ++arguments_;
  if (rd_.push_range(text, argument_tag)) return true;
  end_range(argument_tag);
  return false;
}

// Two arguments in one element that begins at at: first, middle, second,
// then close (a fraction's parts, a root's base and index, scripts).
void converter::math_pair(size_t at, std::string_view first, std::string_view middle, std::string_view second,
                          std::string_view close) {
  if (math_argument(at, second, close)) push_argument(first, closer::element, middle);
}

// \over and its kind: what the innermost row holds so far is the
// numerator, the rest of the row the denominator.
void converter::math_fraction(std::string_view open, std::string_view close) {
  for (size_t i = tags_.size(); i-- > 0;) {
    open_tag &t = tags_[i];
    if (t.role != math_role::row && t.role != math_role::fence) continue;
    close_tags(i + 1);
    out_.insert(t.at, open);
    out_.raw("</mrow><mrow>");
    std::string &c = closers_.emplace_back(close);
    c += t.close;
    t.close = c;
    t.role = math_role::none;  // one fraction to a row
    last_atom_ = std::string::npos;
    return;
  }
}

// \atopwithdelims, \overwithdelims and \abovewithdelims: a fraction
// between two delimiters (written after the command); \above and
// \abovewithdelims set the rule's thickness.
void converter::math_fraction_with_delimiters(std::string_view name) {
  std::string_view left, right;
  if (name != "above") {
    left = next_delimiter();
    right = next_delimiter();
  }
  std::string &open = closers_.emplace_back();
  std::string &close = closers_.emplace_back("</mrow></mfrac>");
  if (!left.empty() || !right.empty()) {
    html_out escaped;  // the delimiters as the page's text
    escaped.text(left);
    size_t left_size = escaped.size();
    escaped.text(right);
    open += "<mrow><mo>";
    open += escaped.view().substr(0, left_size);
    open += "</mo>";
    close += "<mo>";
    close += escaped.view().substr(left_size);
    close += "</mo></mrow>";
  }
  open += "<mfrac";
  if (name.starts_with("atop")) {
    open += " linethickness=\"0\"";
  } else if (name.starts_with("above")) {
    // The thickness when it is a length a browser knows.
    std::string_view rest = rd_.rest();
    skip_dimension();
    std::string_view thickness = rest.substr(0, rest.size() - rd_.rest().size());
    while (!thickness.empty() && (thickness.front() == ' ' || thickness.front() == '\n')) thickness.remove_prefix(1);
    while (!thickness.empty() && (thickness.back() == ' ' || thickness.back() == '\n')) thickness.remove_suffix(1);
    size_t digits = 0;
    while (digits < thickness.size() && (is_digit_byte(thickness[digits]) || thickness[digits] == '.')) ++digits;
    std::string_view unit = thickness.substr(digits);
    if (digits > 0 && (unit == "pt" || unit == "em" || unit == "ex" || unit == "px" || unit == "mm" ||
                       unit == "cm" || unit == "in" || unit == "pc")) {
      open += " linethickness=\"";
      open += thickness;
      open += '"';
    }
  }
  open += "><mrow>";
  math_fraction(open, close);
}

void converter::math_wrap(std::string_view open, std::string_view close, int value) {
  std::string_view arg = rd_.argument();
  ensure_block();
  size_t at = out_.size();
  out_.raw(open);
  math_argument(at, arg, close, value);
  last_atom_ = std::string::npos;
}

// \matrix{a&b\cr c&d} and its kind: a table, & between cells, \cr
// between rows (a last \cr makes no empty row).
void converter::math_table(std::string_view open, std::string_view close) {
  std::string_view arg = rd_.argument();
  while (!arg.empty() && (arg.back() == ' ' || arg.back() == '\n')) arg.remove_suffix(1);
  if (arg.ends_with("\\cr")) arg.remove_suffix(3);
  if (open.find("columnalign=\"left left\"") != std::string_view::npos) arg = closers_.emplace_back(text_second_column(arg));
  ensure_block();
  size_t at = out_.size();
  out_.raw(open);
  std::string &c = closers_.emplace_back("</mtd></mtr>");
  c += close;
  frames_.push_back({closer::math_element, tags_.size(), st_, {}, 0, exp_.level(), at});
  exp_.begin_group();
  ++arguments_;
  tags_.push_back({"<mtr><mtd>", c, out_.size(), math_role::table});
  out_.raw("<mtr><mtd>");
  open_math_row("<mrow>", "</mrow>", math_role::row);
  if (!rd_.push_range(arg, argument_tag)) end_range(argument_tag);
  last_atom_ = std::string::npos;
}

// The character a delimiter token stands for: empty for ".", and for a
// token that is no delimiter.
std::string_view converter::delimiter_of(token t) {
  if (t.kind == token_kind::character) {
    return t.text == "." ? std::string_view() : t.text == "<" ? "\u27e8" : t.text == ">" ? "\u27e9" : t.text;
  }
  if (t.kind != token_kind::control) return {};
  if (t.text == "{" || t.text == "lbrace") return "{";
  if (t.text == "}" || t.text == "rbrace") return "}";
  if (t.text == "|" || t.text == "Vert") return "\u2016";
  if (const meaning *m = find_meaning(t.text); m && m->act == action::symbol) return m->html;
  if (const math_word *w = find_row(math_symbols, t.text)) return w->b;
  return {};
}

// The delimiter that comes next; a token that is none is put back.
std::string_view converter::next_delimiter() {
  token t = exp_.next(false);
  if (t.kind == token_kind::character || t.kind == token_kind::control) return delimiter_of(t);
  if (t.kind == token_kind::range_end) rd_.push_range({}, t.tag);
  else if (t.kind != token_kind::end) rd_.push_token(t);
  return {};
}

// Whether the control word \word comes in the formula before its end (a $
// or the } of the group it stands in).
bool converter::word_in_formula(std::string_view word) {
  std::string_view rest = rd_.rest();
  int depth = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '\\') {
      size_t j = i + 1;
      while (j < rest.size() && is_letter(static_cast<unsigned char>(rest[j]))) ++j;
      if (depth == 0 && rest.substr(i + 1, j - i - 1) == word) return true;
      i = std::max(i + 1, j - 1);
    } else if ((c == '$' || c == '}') && depth == 0) {
      return false;
    } else if (c == '%') {
      while (i < rest.size() && rest[i] != '\n') ++i;
    } else {
      depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    }
  }
  return false;
}

// The delimiter after \left, \right or \big and its kind; false when none
// follows.
bool converter::math_delimiter(std::string_view size, bool right) {
  token t = exp_.next(false);
  if (t.kind != token_kind::character && t.kind != token_kind::control) {
    if (t.kind == token_kind::range_end) end_range(t.tag);
    return false;
  }
  std::string_view d = delimiter_of(t);
  ensure_block();
  if (right) {
    // Back to the \left's row: what is open inside it closes.
    for (size_t i = tags_.size(); i-- > 0;) {
      if (tags_[i].role == math_role::fence) {
        close_tags(i + 1);
        size_t at = tags_[i].at;
        out_.raw("<mo fence=\"true\" stretchy=\"true\">");
        out_.text(d);
        out_.raw("</mo>");
        out_.raw(tags_[i].close);
        tags_.pop_back();
        last_atom_ = at;
        return true;
      }
    }
  }
  size_t at = out_.size();
  if (size.empty() && !right) {
    open_math_row("<mrow>", "</mrow>", math_role::fence);
    out_.raw("<mo fence=\"true\" stretchy=\"true\">");
  } else if (size.empty()) {
    out_.raw("<mo fence=\"true\" stretchy=\"true\">");
  } else {
    out_.raw("<mo minsize=\"");
    out_.raw(size);
    out_.raw("\" maxsize=\"");
    out_.raw(size);
    out_.raw("\">");
  }
  out_.text(d);
  out_.raw("</mo>");
  last_atom_ = at;
  return true;
}

// The control sequences with a meaning of their own in a MathML formula;
// false for the others, which the table of control sequences gives.
bool converter::mathml_control(std::string_view name) {
  if (const math_word *w = find_row(math_accents, name)) {
    math_wrap(w->a, w->b, name == "mathop" ? 1 : 0);
    return true;
  }
  if (const math_word *w = find_row(math_tables, name)) {
    math_table(w->a, w->b);
    return true;
  }
  if (const math_word *w = find_row(math_sizes, name)) {
    math_delimiter(w->a, false);
    return true;
  }
  if (const math_word *w = find_row(math_spaces, name)) {
    ensure_block();
    out_.raw("<mspace width=\"");
    out_.raw(w->a);
    out_.raw("\"></mspace>");
    return true;
  }
  for (auto &[face, variant] : math_faces) {
    if (face == name) {
      st_.variant = variant;
      return true;
    }
  }
  if (const math_word *w = find_row(math_symbols, name)) {
    math_atom(w->a, w->b);
    if (std::find(std::begin(large_operators), std::end(large_operators), name) != std::end(large_operators)) {
      limits_ = limits::display;
    } else if (name == "oint") {
      limits_ = limits::beside;
    }
    return true;
  }
  if (name == "over") {
    math_fraction("<mfrac><mrow>", "</mrow></mfrac>");
  } else if (name == "atop") {
    math_fraction("<mfrac linethickness=\"0\"><mrow>", "</mrow></mfrac>");
  } else if (name == "choose") {
    math_fraction("<mrow><mo>(</mo><mfrac linethickness=\"0\"><mrow>", "</mrow></mfrac><mo>)</mo></mrow>");
  } else if (name == "left") {
    math_delimiter({}, false);
  } else if (name == "right") {
    math_delimiter({}, true);
  } else if (name == "atopwithdelims" || name == "overwithdelims" || name == "abovewithdelims" || name == "above") {
    math_fraction_with_delimiters(name);
  } else if (name == "root" || name == "buildrel") {
    // \root n \of x and \buildrel top \over rel: what is read first is
    // shown second. Without its \of or \over the command is dropped.
    if (!word_in_formula(name == "root" ? "of" : "over")) return true;
    std::string_view second = rd_.delimited(0, name == "root" ? "of" : "over");
    std::string_view first = rd_.argument();
    ensure_block();
    size_t at = out_.size();
    out_.raw(name == "root" ? "<mroot><mrow>" : "<mover><mrow>");
    math_pair(at, first, "</mrow><mrow>", second, name == "root" ? "</mrow></mroot>" : "</mrow></mover>");
  } else if (name == "frac" || name == "stackrel" || name == "overset" || name == "underset") {
    // \frac{num}{den}; \stackrel{top}{rel}, \overset and \underset: the
    // second argument is the base.
    std::string_view a = rd_.argument(), b = rd_.argument();
    ensure_block();
    size_t at = out_.size();
    if (name == "frac") {
      out_.raw("<mfrac><mrow>");
      math_pair(at, a, "</mrow><mrow>", b, "</mrow></mfrac>");
    } else {
      bool under = name == "underset";
      out_.raw(under ? "<munder><mrow>" : "<mover><mrow>");
      math_pair(at, b, "</mrow><mrow>", a, under ? "</mrow></munder>" : "</mrow></mover>");
    }
  } else if (name == "mathchoice") {
    // The display style's choice in a displayed formula, the text style's
    // elsewhere; the others are read and dropped.
    std::string_view choices[4];
    for (std::string_view &c : choices) c = rd_.argument();
    ensure_block();
    size_t at = out_.size();
    out_.raw("<mrow>");
    math_argument(at, choices[display_ ? 0 : 1], "</mrow>");
  } else if (name == "limits" || name == "nolimits" || name == "displaylimits") {
    if (limits_ != limits::none) {
      limits_ = name[0] == 'l' ? limits::above : name[0] == 'n' ? limits::beside : limits::display;
    }
  } else if (name == "pmod") {
    ensure_block();
    out_.raw("<mspace width=\"1em\"></mspace><mo>(</mo><mi>mod</mi><mspace width=\"0.3333em\"></mspace>");
    math_wrap("<mrow>", "</mrow><mo>)</mo>");
  } else if (name == "not") {
    negate_ = true;
  } else if (name == "cr" || name == "crcr") {
    for (size_t i = tags_.size(); i-- > 0;) {
      if (tags_[i].role == math_role::table) {
        close_tags(i + 1);
        out_.raw("</mtd></mtr><mtr><mtd>");
        open_math_row("<mrow>", "</mrow>", math_role::row);
        last_atom_ = std::string::npos;
        return true;
      }
    }
  } else if (name == "hbox" || name == "mbox" || name == "text" || name == "vbox" || name == "llap" ||
             name == "rlap") {
    std::string_view arg = rd_.argument();
    ensure_block();
    size_t at = out_.size();
    out_.raw("<mtext>");
    push_argument(arg, closer::math_element, "</mtext>", 0, at);
    st_.math = st_.mathml = false;
  } else if (name == "displaystyle" || name == "textstyle" || name == "scriptstyle" ||
             name == "scriptscriptstyle" || name == "mathstrut" ||
             name == "strut" || name == "nonumber" || name == "hfil" || name == "hfill" || name == "hss" ||
             name == "relax" || name == "!" || name == "kern" || name == "mkern" || name == "hskip" ||
             name == "mskip" || name == "penalty") {
    if (name == "kern" || name == "hskip" || name == "mkern" || name == "mskip") skip_dimension();
    if (name == "penalty") exp_.number();
  } else {
    return false;
  }
  return true;
}

}  // namespace html_tool
