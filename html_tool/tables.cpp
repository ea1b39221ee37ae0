// Tables: \halign with its preamble, and \settabs with its \+ lines, as
// HTML tables. The rows and cells are found in the text of the alignment,
// as TeX finds them (& and \cr outside braces); each cell becomes the
// template's text around the cell's, read as a group of its own, in the
// order the page shows it.
#include <algorithm>

#include "converter_state.h"

namespace html_tool {

namespace {

// The position of the next & or \cr (or \crcr) outside braces from i, and
// which it is; npos at the end.
size_t next_separator(std::string_view text, size_t i, bool &is_cr, size_t &length) {
  int depth = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\\') {
      size_t j = i + 1;
      while (j < text.size() && is_letter(static_cast<unsigned char>(text[j]))) ++j;
      if (j == i + 1) j = std::min(i + 2, text.size());
      std::string_view word = text.substr(i + 1, j - i - 1);
      if (depth == 0 && (word == "cr" || word == "crcr")) {
        is_cr = true;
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
      is_cr = false;
      length = 1;
      return i;
    }
    ++i;
  }
  return std::string_view::npos;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool has_fill(std::string_view s) {
  return s.find("\\hfil") != std::string_view::npos || s.find("\\hss") != std::string_view::npos;
}

// A column's template: the text before and after its #, and where the
// cell's text stands in the column (l, r or c).
struct column {
  std::string_view before, after;
  char align = 'l';
};

}  // namespace

// The rows of an alignment, written as the page's own control sequences
// (\HTMLrow{cells}, \HTMLcell a{text}, \HTMLspan{text}) for the walk to
// read.
void converter::alignment(std::string_view body, bool tabs) {
  std::vector<column> columns;
  size_t i = 0;
  bool is_cr = false;
  size_t length = 0;
  if (!tabs) {
    // The preamble: templates up to the first \cr.
    for (;;) {
      size_t at = next_separator(body, i, is_cr, length);
      std::string_view t = body.substr(i, at == std::string_view::npos ? body.size() - i : at - i);
      column c;
      size_t hash = t.find('#');
      c.before = t.substr(0, hash);
      c.after = hash == std::string_view::npos ? std::string_view() : t.substr(hash + 1);
      bool left = has_fill(c.before), right = has_fill(c.after);
      c.align = left && right ? 'c' : left ? 'r' : 'l';
      if (!trim(t).empty() || at != std::string_view::npos) columns.push_back(c);
      if (at == std::string_view::npos) {
        i = body.size();
        break;
      }
      i = at + length;
      if (is_cr) break;
    }
  }
  std::string text;
  text.reserve(body.size() * 2);
  size_t widest = std::max<size_t>(columns.size(), 1);
  while (i < body.size()) {
    // One row.
    size_t row_start = i;
    size_t probe = next_separator(body, i, is_cr, length);
    std::string_view first = trim(body.substr(i, probe == std::string_view::npos ? body.size() - i : probe - i));
    if (first.starts_with("\\noalign")) {
      std::string_view rest = body.substr(body.find("\\noalign", i) + 8);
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
      text += "\\HTMLspan{";
      text += rest.substr(open + 1, k - open - 1);
      text += "}";
      i = size_t(rest.data() + k + 1 - body.data());
      continue;
    }
    text += "\\HTMLrow{";
    size_t cell = 0;
    for (;;) {
      size_t at = next_separator(body, i, is_cr, length);
      std::string_view content = body.substr(i, at == std::string_view::npos ? body.size() - i : at - i);
      bool omit = trim(content).starts_with("\\omit");
      const column *c = cell < columns.size() && !omit ? &columns[cell] : nullptr;
      text += "\\HTMLcell ";
      text += c ? c->align : 'l';
      text += '{';
      if (c) text += c->before;
      text += '{';
      text += content;
      text += '}';
      if (c) text += c->after;
      text += '}';
      ++cell;
      if (at == std::string_view::npos) {
        i = body.size();
        break;
      }
      i = at + length;
      if (is_cr) break;
    }
    widest = std::max(widest, cell);
    text += '}';
    if (i == row_start) break;
  }
  span_columns_ = int(std::min<size_t>(widest, 999));
  end_block();
  out_.raw(tabs ? "<div class=\"tbl\"><table class=\"tabs\">\n" : "<div class=\"tbl\"><table>\n");
  block_ = block::table;
  wrote_in_block_ = false;
  pending_space_ = false;
  push_argument(closers_.emplace_back(std::move(text)), closer::line_block);
}

void converter::halign() {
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
  // "to <dimen>" or "spread <dimen>" before the braces says a width.
  std::string_view rest = rd_.rest();
  size_t k = 0;
  while (k < rest.size() && rest[k] == ' ') ++k;
  if (rest.substr(k, 2) == "to" || rest.substr(k, 6) == "spread") {
    rd_.skip(k + (rest[k] == 't' ? 2 : 6));
    skip_dimension();
  }
  std::string_view body = rd_.argument();
  if (display) {
    std::string_view after = rd_.rest();
    size_t j = 0;
    while (j < after.size() && (after[j] == ' ' || after[j] == '\n')) ++j;
    if (after.substr(j, 2) == "$$") rd_.skip(j + 2);
  }
  alignment(body, false);
}

// \+ cells & cells \cr: one line of a table of tab stops.
void converter::tab_line() {
  std::string_view line = rd_.delimited(0, "cr");
  alignment(line, true);
}

void converter::table_part(std::string_view name) {
  if (name == "HTMLrow") {
    std::string_view cells = rd_.argument();
    pending_space_ = false;
    ensure_block();
    out_.raw("<tr>");
    push_argument(cells, closer::element, "</tr>\n");
  } else if (name == "HTMLcell") {
    token align = rd_.next();
    std::string_view content = rd_.argument();
    pending_space_ = false;  // the glue of the templates is the cell's alignment
    ensure_block();
    char a = align.text.empty() ? 'l' : align.text[0];
    out_.raw(a == 'r' ? "<td class=\"r\">" : a == 'c' ? "<td class=\"c\">" : "<td>");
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
