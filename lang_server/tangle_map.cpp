// The map between the tangled program and its source.
#include "tangle_map.h"

#include <algorithm>
#include <tuple>

namespace lang_server {

void tangle_map::read(uint32_t token, int file, int line, int column, int length, bool expands) {
  // A control code that stores nothing leaves its place to the next token.
  if (!origins_.empty() && origins_.back().token == token) origins_.pop_back();
  origins_.push_back({token, file, line, column, length < 1 ? 1 : length, expands});
}

void tangle_map::written(uint32_t token, size_t offset) {
  auto found = std::lower_bound(origins_.begin(), origins_.end(), token, [](const origin &o, uint32_t t) { return o.token < t; });
  if (found == origins_.end() || found->token != token || found->expands || outputs.empty()) return;
  writes_.push_back({int(found - origins_.begin()), int(outputs.size()) - 1, offset, 0});
}

void tangle_map::finish() {
  for (tangled_output &out : outputs) out.lines = line_index(out.text);
  for (size_t i = 0; i < writes_.size(); i++) {
    write &w = writes_[i];
    const std::string &text = outputs[size_t(w.output)].text;
    // The blank the writer puts between two words belongs to neither.
    while (w.offset < text.size() && text[w.offset] == ' ') w.offset++;
  }
  for (size_t i = 0; i < writes_.size(); i++) {
    write &w = writes_[i];
    size_t end = outputs[size_t(w.output)].text.size();
    if (i + 1 < writes_.size() && writes_[i + 1].output == w.output) end = std::max(writes_[i + 1].offset, w.offset);
    w.length = end > w.offset ? end - w.offset : 0;
  }
  by_place_.resize(origins_.size());
  for (size_t i = 0; i < origins_.size(); i++) by_place_[i] = int(i);
  std::stable_sort(by_place_.begin(), by_place_.end(), [this](int x, int y) {
    const origin &a = origins_[size_t(x)], &b = origins_[size_t(y)];
    return std::tie(a.file, a.line, a.column) < std::tie(b.file, b.line, b.column);
  });
  writes_by_origin_.resize(writes_.size());
  for (size_t i = 0; i < writes_.size(); i++) writes_by_origin_[i] = int(i);
  std::stable_sort(writes_by_origin_.begin(), writes_by_origin_.end(),
                   [this](int x, int y) { return writes_[size_t(x)].origin < writes_[size_t(y)].origin; });
}

std::optional<source_place> tangle_map::to_source(tangled_place at) const {
  auto after = std::upper_bound(writes_.begin(), writes_.end(), at, [](const tangled_place &p, const write &w) {
    return std::tie(p.output, p.offset) < std::tie(w.output, w.offset);
  });
  if (after == writes_.begin()) return std::nullopt;
  const write &w = *(after - 1);
  if (w.output != at.output) return std::nullopt;
  const origin &o = origins_[size_t(w.origin)];
  // Past the token's own bytes (the blanks and line breaks after it): its end.
  size_t distance = std::min(at.offset - w.offset, size_t(o.length));
  return source_place{o.file, o.line, o.column + int(distance)};
}

int tangle_map::origin_at(source_place at) const {
  auto after = std::upper_bound(by_place_.begin(), by_place_.end(), at, [this](const source_place &p, int i) {
    const origin &o = origins_[size_t(i)];
    return std::tie(p.file, p.line, p.column) < std::tie(o.file, o.line, o.column);
  });
  if (after == by_place_.begin()) return -1;
  const origin &o = origins_[size_t(*(after - 1))];
  if (o.file != at.file || o.line != at.line || at.column > o.column + o.length) return -1;
  return *(after - 1);
}

bool tangle_map::in_code(source_place at) const { return origin_at(at) >= 0; }

std::vector<tangled_place> tangle_map::to_tangled(source_place at) const {
  std::vector<tangled_place> places;
  int o = origin_at(at);
  if (o < 0) return places;
  size_t distance = size_t(at.column - origins_[size_t(o)].column);
  auto first = std::lower_bound(writes_by_origin_.begin(), writes_by_origin_.end(), o,
                                [this](int w, int origin) { return writes_[size_t(w)].origin < origin; });
  for (auto it = first; it != writes_by_origin_.end() && writes_[size_t(*it)].origin == o; ++it) {
    const write &w = writes_[size_t(*it)];
    places.push_back({w.output, w.offset + std::min(distance, w.length)});
  }
  return places;
}

}  // namespace lang_server
