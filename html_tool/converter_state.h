// The converter's state, shared by its stages: converter.cpp walks the
// document, end_matter.cpp reads the index and the list of section names
// and makes the contents, page.cpp puts the page together.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "control_sequences.h"
#include "converter.h"
#include "expander.h"
#include "html_out.h"
#include "tex_reader.h"

namespace html_tool {

class converter {
 public:
  explicit converter(const document &doc) : doc_(doc) {}
  void run(conversion &result);

 private:
  // Where the tokens being read stand.
  enum class place : uint8_t { limbo, commentary, code, notes, index, names };
  // What ends the current block of the page.
  enum class block : uint8_t { none, paragraph, line, note, heading, entry, table };
  // What is written when an argument that was pushed as a range ends.
  enum class closer : uint8_t {
    group, element, math_element, heading, section_name, line_block, item_label, accent, math_class,
    footnote_mark, footnote_text
  };
  // The settings that TeX keeps per group.
  struct style {
    bool tt = false;          // typewriter: no ligatures; \ is the character
    bool constant = false;    // inside \T: the prefix marks
    bool underscore = false;  // "_" outside a formula is the character (comments, index)
    bool links = true;        // identifiers are links (not inside a link)
    bool math = false;
    bool tight = false;       // no spaces between atoms (inside \mathrel)
    bool mathml = false;      // the formula is written as MathML
    uint8_t variant = 0;      // MathML: the face of letters (math_variants)
  };
  // What an open element is to a formula: a row that \over can split, a
  // \left ... \right row, or a table whose cells & and \cr end.
  enum class math_role : uint8_t { none, row, fence, table };
  struct open_tag {
    std::string_view open, close;
    size_t at = 0;  // where the element begins in out_
    math_role role = math_role::none;
  };
  struct frame {
    closer kind;
    size_t tags;      // open tags when the frame began
    style saved;
    std::string_view data;  // what the closer writes or needs
    int value = 0;
    int level = 0;  // the expander's group level before the frame
    size_t at = 0;  // math_element: where the element begins in out_
  };
  // A nested range read for an argument.
  static constexpr uint8_t argument_tag = 1;
  // Deepest code indentation the page shows.
  static constexpr int max_level = 60;

  const document &doc_;
  tex_reader rd_;
  expander exp_{rd_};
  // The page's bounds: past soft_limit_ nothing more is expanded, past
  // hard_limit_ nothing more is read.
  size_t soft_limit_ = 0, hard_limit_ = 0;
  bool limit_reported_ = false, page_full_ = false;
  int math_level_ = 0;  // the expander's level when the formula began
  // MathML: where the last atom begins (a script's base), where its
  // scripts go when it is an operator (\limits, \nolimits), a pending \not,
  // and closing tags made for the page.
  enum class limits : uint8_t {
    none,     // not an operator: scripts beside it
    display,  // an operator: scripts above and below in a displayed formula
    above,    // \limits: above and below
    beside,   // \nolimits: beside
  };
  size_t last_atom_ = std::string::npos;
  limits limits_ = limits::none;
  bool negate_ = false, display_ = false;
  std::deque<std::string> closers_;
  // Untranslated TeX in all: the places reported and the names.
  size_t untranslated_places_ = 0;
  std::unordered_set<std::string> untranslated_names_;
  html_out out_;
  std::string contents_;  // the items of the contents list
  size_t sections_start_ = std::string::npos;  // where limbo ends in out_
  place place_ = place::limbo;
  block block_ = block::none;
  style st_;
  atom prev_ = atom::none;
  std::vector<open_tag> tags_;
  std::vector<frame> frames_;
  size_t arguments_ = 0;  // frames for arguments (not groups)
  bool pending_space_ = false, wrote_in_block_ = false;
  bool link_numbers_ = false;  // digits are section numbers (notes, index)
  bool stop_ = false;          // \end was read
  // Code.
  bool code_open_ = false;
  int level_ = 0;
  bool backup_ = false, preprocessor_ = false, gap_ = false;
  // Sections.
  bool section_open_ = false;
  long section_ = 0;
  size_t heading_start_ = 0;
  int heading_level_ = 2;
  int starred_level_ = 2;  // the heading level of the last starred section
  // The end matter.
  bool want_index_ = false, want_names_ = false, want_contents_ = false;
  bool no_index_ = false, no_names_ = false, no_contents_ = false;
  // The index entries by key, and the letter that begins each entry's id:
  // the face of its name, which links to it take on (i italic, t
  // typewriter, b bold, c a control sequence of its own, x the author's).
  std::unordered_map<std::string, int, key_hash, key_equal> index_ids_;
  std::vector<char> entry_faces_;
  int entries_ = 0;
  // The highest section and index entry a link names, and the sections
  // shown without a gap from 1: when both are shown, no link can dangle.
  long linked_section_ = 0, shown_sections_ = 0;
  int linked_entry_ = 0;
  std::string key_;  // a reused buffer for keys
  std::string entry_key_;  // find_entry's
  std::string title_;
  // Untranslated TeX of the current place, each name once.
  std::vector<std::string> untranslated_;
  std::vector<std::string> *warnings_ = nullptr;

  // converter.cpp: the walk.
  void process(std::string_view text, place p);
  void control(std::string_view name);
  void apply(const meaning &m, std::string_view name);
  void character(std::string_view c);
  void math_character(std::string_view c);
  void text_character(std::string_view c);
  void text_run();
  void begin_group();
  void end_group();
  void end_range(uint8_t tag);
  // at: for a math_element, where the element begins in out_.
  void push_argument(std::string_view text, closer kind, std::string_view data = {}, int value = 0, size_t at = 0);
  void open_element(std::string_view open, std::string_view close);
  void close_tags(size_t mark);
  void ensure_block() {
    if (block_ != block::none && !pending_space_) {
      wrote_in_block_ = true;
      return;
    }
    open_block();
  }
  void open_block();
  void end_block();
  void begin_block(block kind, std::string_view open);
  void space();
  void emit_atom(atom cls);
  void emit_symbol(const meaning &m);
  void untranslated(std::string_view name, bool control_sequence = true);
  void report_untranslated(std::string_view where);
  void start_section(std::string_view number, int depth, bool starred);
  void close_section();
  void close_code();
  void identifier(const meaning &m);
  void section_name();
  void section_numbers(std::string_view text, bool link_each);
  void linked_number(std::string_view digit);
  void toggle_math();
  std::string_view paragraph_text();
  void subheading();
  void statement();
  // tables.cpp.
  enum class table_kind : uint8_t { horizontal, vertical, tabs };  // \halign, \valign, \+
  void alignment(std::string_view body, table_kind kind);
  void halign(table_kind kind);
  void tab_line();
  void table_part(std::string_view name);
  int span_columns_ = 1;
  // math.cpp: formulas as MathML.
  bool mathml_wanted();
  void open_formula(bool display);
  void close_formula();
  void math_atom(std::string_view element, std::string_view text, std::string_view attributes = {});
  void mathml_character(std::string_view c);
  void mathml_symbol(const meaning &m);
  bool mathml_control(std::string_view name);
  void math_script(char first);
  void math_fraction(std::string_view open, std::string_view close);
  void math_table(std::string_view open, std::string_view close);
  bool math_delimiter(std::string_view size, bool right);
  void math_wrap(std::string_view open, std::string_view close, int value = 0);
  bool math_argument(size_t at, std::string_view text, std::string_view close, int value = 0);
  void math_pair(size_t at, std::string_view first, std::string_view middle, std::string_view second,
                 std::string_view close);
  std::string_view delimiter_of(token t);
  std::string_view next_delimiter();
  bool word_in_formula(std::string_view word);
  void math_fraction_with_delimiters(std::string_view name);
  void open_math_row(std::string_view open, std::string_view close, math_role role);
  bool heading_title(std::string_view title);
  void plain_title();
  void skip_dimension();
  void skip_box_size();
  long number_of(std::string_view text);
  std::string_view where() const;

  // end_matter.cpp.
  void collect_index_keys();
  bool index_key(std::string_view form, std::string_view argument);
  int find_entry(char kind, std::string_view argument);
  void write_entry_href(int entry);
  void begin_entry();
  void add_contents_line(long number, int depth, std::string_view title_html);

  // page.cpp.
  void assemble(std::string &page);
};

}  // namespace html_tool
