// Tables: \halign and \valign with their preambles, and \settabs with its
// \+ lines, as HTML tables. The rows and cells are found in the text of the
// alignment, as TeX finds them (&, \span and \cr outside braces); each cell
// becomes the template's text around the cell's, read as a group of its
// own, in the order the page shows it. A \valign's columns are the page's
// columns: its table is written turned.
#include <algorithm>

#include "converter_state.h"

namespace html_tool {

namespace {

// What ends a piece of an alignment's text.
enum class separator : uint8_t { end, tab, span, cr };

// The position of the next &, \cr or \crcr (and \span, in the body) outside
// braces from i, what it is and its length; npos at the end.
size_t next_separator(std::string_view text, size_t i, bool spans, separator &kind, size_t &length) {
  int depth = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\\') {
      size_t j = i + 1;
      while (j < text.size() && is_letter(static_cast<unsigned char>(text[j]))) ++j;
      if (j == i + 1) j = std::min(i + 2, text.size());
      std::string_view word = text.substr(i + 1, j - i - 1);
      if (depth == 0 && (word == "cr" || word == "crcr" || (spans && word == "span"))) {
        kind = word == "span" ? separator::span : separator::cr;
        length = j - i;
        return i;
      }
      i = j;
      continue;
    }
    if (c == '%') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (c == '{') ++depth;
    else if (c == '}') depth = std::max(depth - 1, 0);
    else if (c == '&' && depth == 0) {
      kind = separator::tab;
      length = 1;
      return i;
    }
    ++i;
  }
  kind = separator::end;
  length = 0;
  return std::string_view::npos;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Whether a control word begins s (and is not the start of a longer one).
bool starts_with_word(std::string_view s, std::string_view word) {
  return s.starts_with(word) && (s.size() == word.size() || !is_letter(static_cast<unsigned char>(s[word.size()])));
}

bool has_fill(std::string_view s) {
  return s.find("\\hfil") != std::string_view::npos || s.find("\\hss") != std::string_view::npos;
}

// Glue that stands first or last in a cell's own text: it decides where
// the text stands when the template does not.
bool starts_with_fill(std::string_view s) {
  s = trim(s);
  if (starts_with_word(s, "\\omit")) s = trim(s.substr(5));
  return s.starts_with("\\hfil") || s.starts_with("\\hss");
}
bool ends_with_fill(std::string_view s) {
  s = trim(s);
  return s.ends_with("\\hfil") || s.ends_with("\\hfill") || s.ends_with("\\hss");
}

// The text of a preamble with each \span and the token after it replaced
// by that token's expansion, when it is a macro of the author's without
// parameters (one level, as TeX expands it once); a \span before anything
// else goes.
void expand_spans(std::string_view preamble, const expander &exp, std::string &out) {
  size_t i = 0;
  while (i < preamble.size()) {
    size_t at = preamble.find("\\span", i);
    if (at == std::string_view::npos) {
      out += preamble.substr(i);
      return;
    }
    out += preamble.substr(i, at - i);
    i = at + 5;
    if (i < preamble.size() && is_letter(static_cast<unsigned char>(preamble[i]))) {  // a longer word
      out += "\\span";
      continue;
    }
    while (i < preamble.size() && (preamble[i] == ' ' || preamble[i] == '\n')) ++i;
    if (i < preamble.size() && preamble[i] == '\\') {
      size_t k = i + 1;
      while (k < preamble.size() && is_letter(static_cast<unsigned char>(preamble[k]))) ++k;
      const definition *d = exp.find(preamble.substr(i + 1, k - i - 1));
      if (d && d->k == definition::kind::macro && d->arity == 0 && d->parameters.empty()) {
        out += d->body;
        i = k;
      }
    }
  }
}

// A column's template: the text before and after its #, and whether glue
// stands on its left and its right.
struct column {
  std::string_view before, after;
  bool left = false, right = false;
};

// A cell of the alignment, with the templates applied: its text in the
// alignment's store, where it stands (l, r or c) and how many columns (of
// a \valign: rows) it spans.
struct cell {
  size_t begin = 0, end = 0;
  char align = 'l';
  int span = 1;
};

// A row of a \halign (a column of a \valign): its cells, or the text of a
// \noalign.
struct table_line {
  size_t first = 0, cells = 0;
  bool noalign = false;
};

// The cell's text with its place and spans, as the walk reads it.
void write_cell(std::string &out, const std::string &store, const cell &c, int rows) {
  out += "\\HTMLcell{";
  out += c.align;
  out += ' ';
  out += std::to_string(std::clamp(c.span, 1, 999));
  out += ' ';
  out += std::to_string(std::clamp(rows, 1, 999));
  out += "}{";
  out.append(store, c.begin, c.end - c.begin);
  out += '}';
}

}  // namespace

// The rows of an alignment, written as the page's own control sequences
// (\HTMLrow{cells}, \HTMLcell{a n m}{text} for a cell that stands at a
// (l, r, c) across n columns and m rows, \HTMLspan{text}) for the walk to
// read.
void converter::alignment(std::string_view body, table_kind kind) {
  std::vector<column> columns;
  size_t repeat_from = std::string_view::npos;  // where the templates of && begin
  size_t i = 0;
  separator sep = separator::end;
  size_t length = 0;
  std::string preamble_store;
  if (kind != table_kind::tabs) {
    // The preamble: templates up to the first \cr.
    size_t end = next_separator(body, 0, false, sep, length);
    while (sep == separator::tab) end = next_separator(body, end + length, false, sep, length);
    std::string_view preamble = body.substr(0, end);
    i = end == std::string_view::npos ? body.size() : end + length;
    if (preamble.find("\\span") != std::string_view::npos) {
      expand_spans(preamble, exp_, preamble_store);
      preamble = preamble_store;
    }
    for (size_t p = 0;;) {
      size_t at = next_separator(preamble, p, false, sep, length);
      std::string_view t = preamble.substr(p, at == std::string_view::npos ? preamble.size() - p : at - p);
      if (trim(t).empty() && sep == separator::tab && repeat_from == std::string_view::npos) {
        repeat_from = columns.size();  // && (or a first &): the templates after it repeat
      } else if (!trim(t).empty() || sep != separator::end) {
        column c;
        size_t hash = t.find('#');
        c.before = t.substr(0, hash);
        c.after = hash == std::string_view::npos ? std::string_view() : t.substr(hash + 1);
        c.left = has_fill(c.before);
        c.right = has_fill(c.after);
        columns.push_back(c);
      }
      if (at == std::string_view::npos) break;
      p = at + length;
    }
  }
  if (repeat_from >= columns.size()) repeat_from = std::string_view::npos;
  auto template_of = [&](size_t k) -> const column * {
    if (k < columns.size()) return &columns[k];
    if (repeat_from == std::string_view::npos) return nullptr;
    return &columns[repeat_from + (k - repeat_from) % (columns.size() - repeat_from)];
  };
  // The cells, each with its templates. Templates repeated without end
  // would make a table far larger than its text: what they add counts
  // against the page's budget of expansions, and past it (or past 8 times
  // the table's text) the cells go without them.
  std::string store;
  store.reserve(body.size() * 2);
  const size_t store_bound = std::min(8 * body.size() + 65536, body.size() + exp_.bytes_left());
  std::vector<cell> cells;
  std::vector<table_line> lines;
  while (i < body.size()) {
    size_t line_start = i;
    size_t probe = next_separator(body, i, true, sep, length);
    std::string_view first = trim(body.substr(i, probe == std::string_view::npos ? body.size() - i : probe - i));
    if (starts_with_word(first, "\\noalign")) {
      std::string_view rest = body.substr(size_t(first.data() - body.data()) + 8);
      size_t open = rest.find('{');
      size_t depth = 0, k = open;
      for (; open != std::string_view::npos && k < rest.size(); ++k) {
        if (rest[k] == '\\') {
          ++k;
          continue;
        }
        if (rest[k] == '{') ++depth;
        if (rest[k] == '}' && --depth == 0) break;
      }
      if (open == std::string_view::npos || k >= rest.size()) break;
      table_line &l = lines.emplace_back();
      l.noalign = true;
      l.first = cells.size();
      l.cells = 1;
      cell &c = cells.emplace_back();
      c.begin = store.size();
      store += rest.substr(open + 1, k - open - 1);
      c.end = store.size();
      i = size_t(rest.data() + k + 1 - body.data());
      continue;
    }
    table_line &l = lines.emplace_back();
    l.first = cells.size();
    size_t column_at = 0;  // the column the next piece stands in
    bool open_cell = false;
    for (;;) {
      size_t at = next_separator(body, i, true, sep, length);
      std::string_view content = body.substr(i, at == std::string_view::npos ? body.size() - i : at - i);
      // Blanks at the start of a cell are passed over, as TeX passes them.
      while (!content.empty() && (content.front() == ' ' || content.front() == '\n' || content.front() == '\t')) {
        content.remove_prefix(1);
      }
      std::string_view shown = trim(content);
      // \multispan n: the cell spans n columns, without their templates.
      int spanned = 1;
      bool omit = starts_with_word(shown, "\\omit");
      if (starts_with_word(shown, "\\multispan")) {
        std::string_view n = trim(shown.substr(10));
        size_t digits = 0;
        if (n.starts_with("{")) n.remove_prefix(1);
        while (digits < n.size() && digits < 3 && n[digits] >= '0' && n[digits] <= '9') ++digits;
        spanned = std::max(number_of(n.substr(0, digits)), 1L);
        content = n.substr(digits);
        if (content.starts_with("}")) content.remove_prefix(1);
        omit = true;
      }
      const column *t = omit || store.size() > store_bound ? nullptr : template_of(column_at);
      if (!open_cell) {
        cell &c = cells.emplace_back();
        c.begin = store.size();
        c.span = 0;
        c.align = (t ? t->left : false) || starts_with_fill(content) ? 'r' : 'l';
        open_cell = true;
      }
      cell &c = cells.back();
      if (t) store += t->before;
      store += '{';
      store += content;
      store += '}';
      if (t) store += t->after;
      c.span += spanned;
      column_at += size_t(spanned);
      if (sep != separator::span) {
        // The cell ends: its right side decides with its left.
        bool right = (t ? t->right : false) || ends_with_fill(content);
        c.align = c.align == 'r' ? (right ? 'c' : 'r') : 'l';
        c.end = store.size();
        open_cell = false;
      }
      if (at == std::string_view::npos) {
        i = body.size();
        break;
      }
      i = at + length;
      if (sep == separator::cr) break;
    }
    if (open_cell) cells.back().end = store.size();
    l.cells = cells.size() - l.first;
    if (i == line_start) break;
  }

  exp_.charge(store.size() > body.size() ? store.size() - body.size() : 0);
  std::string text;
  text.reserve(store.size() + 32 * cells.size() + 64);
  int widest = 1;
  if (kind != table_kind::vertical) {
    for (const table_line &l : lines) {
      if (l.noalign) {
        text += "\\HTMLspan{";
        text.append(store, cells[l.first].begin, cells[l.first].end - cells[l.first].begin);
        text += '}';
        continue;
      }
      text += "\\HTMLrow{";
      int columns_in_row = 0;
      for (size_t k = l.first; k < l.first + l.cells; ++k) {
        write_cell(text, store, cells[k], 1);
        columns_in_row = std::min(columns_in_row + cells[k].span, 999);
      }
      text += '}';
      widest = std::max(widest, columns_in_row);
    }
  } else {
    // Turned: the k-th line of the \valign is the k-th column of the page,
    // a cell spans rows, and a \noalign is a column of one cell.
    int rows = 1;
    for (const table_line &l : lines) {
      int n = 0;
      for (size_t k = l.first; k < l.first + l.cells; ++k) n = std::min(n + (l.noalign ? 1 : cells[k].span), 999);
      rows = std::max(rows, n);
    }
    std::vector<size_t> next(lines.size());  // each column's next cell
    std::vector<int> free_from(lines.size(), 0);  // the first row not yet covered
    for (size_t k = 0; k < lines.size(); ++k) next[k] = lines[k].first;
    for (int r = 0; r < rows; ++r) {
      text += "\\HTMLrow{";
      for (size_t k = 0; k < lines.size(); ++k) {
        const table_line &l = lines[k];
        if (free_from[k] > r) continue;
        if (next[k] < l.first + l.cells) {
          cell c = cells[next[k]++];
          int down = l.noalign ? rows : std::min(c.span, rows - r);
          c.span = 1;
          write_cell(text, store, c, down);
          free_from[k] = r + down;
        } else {
          write_cell(text, store, cell{}, rows - r);  // the column ends: one empty cell below
          free_from[k] = rows;
        }
      }
      text += '}';
    }
    widest = int(std::min<size_t>(std::max<size_t>(lines.size(), 1), 999));
  }
  span_columns_ = widest;
  end_block();
  out_.raw(kind == table_kind::tabs ? "<div class=\"tbl\"><table class=\"tabs\">\n" : "<div class=\"tbl\"><table>\n");
  block_ = block::table;
  wrote_in_block_ = false;
  pending_space_ = false;
  push_argument(closers_.emplace_back(std::move(text)), closer::line_block);
}

void converter::halign(table_kind kind) {
  // A displayed alignment ($$\halign{...}$$) is text, not a formula: the
  // formula closes (and goes, when nothing is in it), and so does its $$.
  bool display = st_.math;
  if (st_.mathml) {
    size_t empty_at = std::string::npos;
    for (const open_tag &t : tags_) {
      if (t.role == math_role::row && t.open.starts_with("<span class=\"dm\"") && t.at == out_.size()) {
        empty_at = t.at - t.open.size();
      }
    }
    close_formula();
    if (empty_at != std::string::npos) out_.truncate(empty_at);
  }
  if (st_.math) {
    st_.math = false;
    exp_.restore_to(math_level_);
  }
  skip_box_size();
  std::string_view body = rd_.argument();
  if (display) {
    std::string_view after = rd_.rest();
    size_t j = 0;
    while (j < after.size() && (after[j] == ' ' || after[j] == '\n')) ++j;
    if (after.substr(j, 2) == "$$") rd_.skip(j + 2);
  }
  alignment(body, kind);
}

// \+ cells & cells \cr: one line of a table of tab stops.
void converter::tab_line() {
  std::string_view line = rd_.delimited(0, "cr");
  alignment(line, table_kind::tabs);
}

void converter::table_part(std::string_view name) {
  if (name == "HTMLrow") {
    std::string_view cells = rd_.argument();
    pending_space_ = false;
    ensure_block();
    out_.raw("<tr>");
    push_argument(cells, closer::element, "</tr>\n");
  } else if (name == "HTMLcell") {
    // {a n m}: where the text stands, and the columns and rows it spans.
    std::string_view place = rd_.argument();
    std::string_view content = rd_.argument();
    pending_space_ = false;  // the glue of the templates is the cell's alignment
    ensure_block();
    char a = place.empty() ? 'l' : place[0];
    std::string_view spans = place.substr(std::min<size_t>(1, place.size()));
    size_t second = spans.find(' ', 1);
    long across = std::clamp(number_of(spans), 1L, 999L);
    long down = second == std::string_view::npos ? 1 : std::clamp(number_of(spans.substr(second)), 1L, 999L);
    out_.raw(a == 'r' ? "<td class=\"r\"" : a == 'c' ? "<td class=\"c\"" : "<td");
    if (across > 1) {
      out_.raw(" colspan=\"");
      out_.number(across);
      out_.raw("\"");
    }
    if (down > 1) {
      out_.raw(" rowspan=\"");
      out_.number(down);
      out_.raw("\"");
    }
    out_.raw(">");
    push_argument(content, closer::element, "</td>");
    wrote_in_block_ = false;
  } else {  // HTMLspan: a line between rows
    std::string_view content = rd_.argument();
    pending_space_ = false;
    ensure_block();
    out_.raw("<tr class=\"span\"><td colspan=\"");
    out_.number(span_columns_);
    out_.raw("\">");
    push_argument(content, closer::element, "</td></tr>\n");
  }
}

}  // namespace html_tool
