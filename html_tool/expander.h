// The expander: what TeX's mouth does with the author's TeX before the
// converter typesets it. It keeps the author's definitions (\def and its
// kind, \let, \font, \newif, \chardef, count registers) with a save stack,
// so that a definition made in a group ends with the group unless it is
// \global; it expands macros with parameters #1 to #9, delimited ones too;
// it evaluates conditionals and passes over the branches not taken; and it
// does \csname, \expandafter, \noexpand, \number, \romannumeral, \string,
// \uppercase and \lowercase. The converter gets only the tokens that
// typeset something.
//
// Every expansion is counted against a budget for the section and every
// byte it makes against one for the page, so that a runaway macro stops,
// with one warning, and the rest of the section is still read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tex_reader.h"

namespace html_tool {

// Heterogeneous lookup, so that a key built in a reused buffer or taken
// from the input finds an entry without a string being made.
struct key_hash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct key_equal {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

// What a control sequence the author defined means.
struct definition {
  enum class kind : uint8_t {
    macro,      // \def: parameters and body
    font,       // \font: face is the element's name (b, i, code or span)
    alias,      // \let to another control sequence: name is its name
    character,  // \let to a character (or brace), or \chardef: held is it
    count,      // a count register: number is its value
    dimen,      // a dimension or skip register: number is its value in sp
  };
  kind k = kind::macro;
  std::string_view parameters;  // the parameter text as written
  std::string_view body;        // the replacement text
  std::string_view name;        // alias: the control sequence's name
  std::string_view face;        // font
  token held{};                 // character
  long number = 0;              // count, dimen (in sp) and \chardef
  int arity = 0;                // macro: the number of parameters
  bool simple = true;           // macro: #1#2... with nothing between them
  bool glue = false;            // dimen: a skip register (plus and minus are read)
  int level = 0;                // the group level it was made at (0: global)
};

class expander {
 public:
  explicit expander(tex_reader &rd) : rd_(rd) {}

  // Budgets for a page made of input_bytes of input.
  void start(size_t input_bytes);
  // The next token that typesets something. In typewriter type (literal)
  // the control symbols that stand for characters are not expanded.
  token next(bool literal) {
    // Most tokens are characters, and most control sequences of druxdoc's
    // code have one-character names, which no primitive has: they pass
    // without a look unless the author defined something.
    token t = rd_.next();
    if (t.kind != token_kind::control || (t.text.size() < 2 && table_.empty())) {
      if (t.kind != token_kind::space) global_ = false;
      return t;
    }
    return next_control(t, literal);
  }
  // A number as TeX reads one (digits, octal, hexadecimal, `c, a register),
  // expanding macros on the way.
  long number() { return read_number(); }
  // A dimension as TeX reads one, in scaled points (65536 to the point).
  long dimension() { return read_dimension(); }
  // After this, nothing more is expanded on the page (its size is at the
  // bound); macros are read and dropped.
  void stop() { stopped_ = true; }
  // What the page may still get from expansions, in bytes, and a text made
  // otherwise (the templates of a table) counted against it.
  size_t bytes_left() const { return stopped_ ? 0 : byte_budget_ - bytes_; }
  void charge(size_t bytes) { bytes_ += std::min(bytes, byte_budget_ - bytes_); }

  // A new section: its own budget of expansions; an open conditional of
  // the section before ends.
  void new_section();
  // The runaway of the section, once: the macro that exhausted a budget.
  bool runaway(std::string &name);

  const definition *find(std::string_view name) const {
    if (table_.empty()) return nullptr;
    auto it = table_.find(name);
    return it == table_.end() ? nullptr : &it->second;
  }
  // Groups: begin_group returns the level it opened; restore_to ends the
  // groups above level, undoing their local definitions.
  int begin_group() { return ++level_; }
  void restore_to(int level);
  int level() const { return level_; }

  // Whether the converter is in a formula, for \ifmmode.
  const bool *math_mode = nullptr;

 private:
  tex_reader &rd_;
  std::unordered_map<std::string, definition, key_hash, key_equal> table_;
  struct saved {
    std::string name;
    bool existed;
    definition old;
    int level;
  };
  std::vector<saved> saves_;
  int level_ = 0;
  // Open conditionals: true for a branch being read whose \else or \or
  // passes over the rest.
  std::vector<bool> conditionals_;
  bool global_ = false;  // a \global prefix is waiting
  // While a condition is read, the number of conditionals open outside it:
  // an \else, \or or \fi of its own then ends a number, not a branch.
  int evaluating_ = -1;
  // Budgets.
  size_t section_expansions_ = 0, bytes_ = 0, byte_budget_ = 0;
  bool stopped_ = false, exhausted_ = false, reported_ = false;
  std::string runaway_;
  // Texts made by expansions; a deque keeps them in place while read.
  std::deque<std::string> store_;
  std::string scratch_;
  static constexpr size_t expansions_per_section = 20000;

  token next_control(token t, bool literal);
  token expand_next(bool literal);
  token expand_from(token t, bool literal);
  bool expand(token t, bool literal);
  bool expand_macro(std::string_view name, const definition &d);
  bool assignment(token t);
  void define(std::string_view name, const definition &d, bool global);
  bool control_name(token &name);
  void read_def(bool global, bool expanded);
  void read_let(bool global);
  void read_font(bool global);
  void read_register_change(std::string_view op);
  bool spend(std::string_view name, size_t bytes);
  std::string_view keep(std::string &&text);
  bool push_text(std::string &&text);
  void put_back(token t);
  long read_number();
  long read_dimension(bool fil = false);
  long read_glue();
  bool internal_dimension(std::string_view name, long &value);
  bool keyword(std::string_view word);
  token next_nonblank();
  void skip_optional_equals();
  bool is_conditional(std::string_view name) const;
  void conditional(std::string_view name);
  int skip_branch(bool stop_at_else);
  bool condition(std::string_view name);
  token unexpandable();
  std::string_view csname();
  void edef_body(std::string_view body, std::string &out);
};

// The primitive conditionals the expander evaluates.
bool is_primitive_conditional(std::string_view name);

}  // namespace html_tool
