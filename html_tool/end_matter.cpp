// The end matter: the index entries that identifiers link to, the entries
// and the list of section names themselves, and the contents list.
#include "converter_state.h"

namespace html_tool {

// Reads the index once before the document, numbering its entries as the
// page will (an "\I" outside braces and formulas begins one), and keeps the
// key of each entry that an identifier in the code can name.
void converter::collect_index_keys() {
  index_ids_.clear();
  entry_faces_.assign(1, 'x');
  if (doc_.index.empty()) return;
  tex_reader r;
  r.start(doc_.index);
  int depth = 0, entry = 0;
  bool math = false;
  for (;;) {
    token t = r.next();
    if (t.kind == token_kind::end) break;
    if (t.kind == token_kind::begin_group) ++depth;
    else if (t.kind == token_kind::end_group) depth = depth > 0 ? depth - 1 : 0;
    else if (t.kind == token_kind::math_shift) math = !math;
    if (t.kind != token_kind::control || t.text != "I" || depth != 0 || math) continue;
    ++entry;
    token form = r.peek();
    key_.clear();
    char face = 'x';
    if (form.kind == token_kind::control &&
        (form.text == "\\" || form.text == "|" || form.text == "." || form.text == "&")) {
      r.next();
      key_ += form.text[0];
      face = form.text[0] == '.' ? 't' : form.text[0] == '&' ? 'b' : 'i';
      plain_text(r.argument(), key_);
    } else if (form.kind == token_kind::math_shift) {
      r.next();
      math = true;
      token name = r.peek();
      if (name.kind == token_kind::control) {
        key_ += "$\\";
        key_ += name.text;
        face = 'c';
      }
    }
    entry_faces_.push_back(face);
    if (!key_.empty()) index_ids_.emplace(key_, entry);
  }
}

int converter::find_entry(char kind, std::string_view argument) {
  // The key is built in a buffer that only grows.
  if (entry_key_.size() < argument.size() + 1) entry_key_.resize(argument.size() + 1);
  entry_key_[0] = kind;
  size_t n = 1 + plain_text(argument, entry_key_.data() + 1);
  auto it = index_ids_.find(std::string_view(entry_key_.data(), n));
  return it == index_ids_.end() ? 0 : it->second;
}

void converter::write_entry_href(int entry) {
  linked_entry_ = std::max(linked_entry_, entry);
  out_.raw(" href=\"#");
  out_.raw(entry_faces_[size_t(entry) < entry_faces_.size() ? size_t(entry) : 0]);
  out_.number(entry);
  out_.raw("\">");
}

void converter::begin_entry() {
  end_block();
  if (place_ == place::index) {
    ++entries_;
    out_.raw("<li id=\"");
    out_.raw(entry_faces_[size_t(entries_) < entry_faces_.size() ? size_t(entries_) : 0]);
    out_.number(entries_);
    out_.raw("\">");
  } else {
    out_.raw("<li>");
  }
  block_ = block::entry;
  wrote_in_block_ = false;
  pending_space_ = false;
  st_ = style{};
  st_.links = false;  // an entry does not link to itself
  st_.underscore = true;
}

void converter::add_contents_line(long number, int depth, std::string_view title_html) {
  contents_ += "<li class=\"t";
  contents_ += char('0' + std::min(depth, 9));
  contents_ += "\"><a href=\"#s";
  contents_ += std::to_string(number);
  contents_ += "\">";
  append_without_tags(contents_, title_html);
  contents_ += "</a></li>\n";
}

}  // namespace html_tool
