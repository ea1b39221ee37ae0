// The meaning of each control sequence in HTML: what tex/druxmac.tex does
// with the control sequences druxdoc writes, and what plain TeX does with
// the common markup of an author's commentary, as one table of data.
#pragma once

#include <cstdint>
#include <string_view>

namespace html_tool {

// The classes of atoms in a formula, which decide the spaces between them.
enum class atom : uint8_t { none, ord, bin, rel, open, close, punct };

enum class action : uint8_t {
  // Plain TeX and the commentary.
  symbol,       // writes html (an atom of class cls in a formula)
  font,         // the rest of the group in html's element (i, b, code, span)
  accent,       // the next character with the combining mark html
  nothing,      // no output (penalties, spacing that HTML leaves to CSS)
  skip_argument,  // the next argument is not shown (hyphenation hints, ...)
  glue,         // \hskip and its kind: a dimension follows, shown as a space
                // (a parameter such as \parindent: its value follows, not shown)
  rule,         // \hrule, \vrule with their height, depth and width
  vertical_glue,  // \vskip and its kind: ends the paragraph
  paragraph,    // \par
  line,         // \centerline and its kind: a paragraph of its own, class html
  item,         // \item: a hanging paragraph labelled with the argument
  footnote,     // \footnote{mark}{text}: the text in brackets after the mark
  math_class,   // \mathrel{...} and its kind: the argument as one atom of class cls
  box,          // \hbox{...}: the argument as text, an ordinary atom in a formula
  char_code,    // \char<number>: the character of that code
  table,        // \halign, \valign, \+ and \settabs, and the parts of a table (tables.cpp)
  subheading,   // \beginsection: the rest of the paragraph as a heading
  statement,    // \proclaim Label. text: a bold label and a slanted statement
  title_option,     // \datethis, \noinx, \nofin, \nocon, \nolinks
  // druxdoc's document.
  section,          // \M{n}
  starred_section,  // \N{depth}{n}title.
  section_end,      // \fi
  space_before,     // \Y
  code_begin,       // \B
  code_word,        // \D, \F: html in bold and an en space
  indent,           // \1
  outdent,          // \2
  optional_break,   // \3 and its digit
  backup,           // \4
  break_space,      // \5
  force,            // \6
  big_force,        // \7
  preprocessor,     // \8
  note,             // \A ... \Us: a note, html says what it is
  identifier,       // \\{name}
  letter,           // \|x
  typewriter,       // \.{text}
  reserved,         // \&{word}
  constant,         // \T{digits}
  string_break,     // \)
  verbatim,         // \vb{text}
  comment,          // \C{text}, \SHC{text}: html is the opening mark
  c_text,           // \PB{...}
  section_name,     // \X n:name\X
  drop_line,        // \ATL: the rest of the line
  changes,          // \ch
  index,            // \inx
  names,            // \fin
  contents,         // \con
  end,              // \end
  entry,            // \I: an entry of the index or the list of names (≠ in a formula)
  defined_at,       // \[n]
  custom,           // \NULL, \this, \TeX: an identifier that is a control sequence
};

struct meaning {
  std::string_view name;  // without the backslash
  action act;
  atom cls;               // for symbols and math classes
  std::string_view html;  // what is written, or the element or mark
};

// The meaning of a control sequence, or null when it has none.
const meaning *find_meaning(std::string_view name);
// Inside \.{...} and \vb{...}: the control symbols that stand for a
// character of their own; null when name is not one of them.
const char *typewriter_character(std::string_view name);
// Inside \T{...}: the marks of a constant's prefixes and exponent.
const char *constant_mark(std::string_view name);

}  // namespace html_tool
