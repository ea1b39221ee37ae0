// The map between the tangled program and its source.
#include "tangle_map.h"

#include <algorithm>
#include <tuple>

namespace lang_server {

// Records where each stored token was read and where it was written, then answers lookups both
// ways by binary search. Call `expect` first, feed `read` and `written` while the outputs grow,
// and call `finish` once before any lookup, since it closes the table of output starts and builds
// the sorted index tables. From then on `to_source` goes from a write to its origin, and
// `to_tangled` goes from a place through `origin_at` to the copies written of that token.
void tangle_map::expect(size_t source_bytes) {
  size_t tokens = source_bytes / 4 + 64;
  tokens_.reserve(tokens);
  origins_.reserve(tokens);
  writes_.reserve(tokens);
}

void tangle_map::read(uint32_t token, int file, int line, int column, int length, bool expands) {
  // A control code that stores nothing leaves its place to the next token.
  if (!tokens_.empty() && tokens_.back() == token) {
    tokens_.pop_back();
    origins_.pop_back();
  }
  // The file index is kept in 16 bits, so a token from outside that range gets no origin, and
  // `written` later ignores it.
  if (file < 0 || file > UINT16_MAX) return;
  // The length shares its 16 bits with the expands flag, so it stops at 32767: 40000 is kept as
  // 32767, and 0 becomes 1. A length of 5 that expands is stored as 0x8005.
  uint16_t kept = uint16_t(std::clamp(length, 1, int(max_length)));
  tokens_.push_back(token);
  origins_.push_back({line, column, uint16_t(file), uint16_t(kept | (expands ? expands_bit : 0))});
}

void tangle_map::written(uint32_t token, size_t offset) {
  if (outputs.empty() || offset > UINT32_MAX) return;
  // The search relies on `read` having been called with ascending token offsets; a token without a
  // record is skipped.
  auto found = std::lower_bound(tokens_.begin(), tokens_.end(), token);
  if (found == tokens_.end() || *found != token) return;
  size_t o = size_t(found - tokens_.begin());
  // A section name gets no write of its own; the tokens of its expansion are recorded instead.
  if (origins_[o].expands()) return;
  while (output_starts_.size() < outputs.size()) output_starts_.push_back(uint32_t(writes_.size()));
  writes_.push_back({uint32_t(o), uint32_t(offset)});
}

int tangle_map::output_of(size_t w) const {
  // With starts {0, 3, 3, 5}, write 3 finds the last entry not above it, at index 2, so the empty
  // output 1 is passed over.
  return int(std::upper_bound(output_starts_.begin(), output_starts_.end(), uint32_t(w)) - output_starts_.begin()) - 1;
}

size_t tangle_map::length_of(size_t w) const {
  size_t output = size_t(output_of(w));
  size_t end = outputs[output].text.size();
  // An output's last write runs to the end of its text. The `max` keeps the length at zero, not
  // wrapped round, should the next offset be smaller.
  if (w + 1 < output_starts_[output + 1]) end = std::max(writes_[w + 1].offset, writes_[w].offset);
  return end > writes_[w].offset ? end - writes_[w].offset : 0;
}

void tangle_map::finish() {
  // Token offsets serve only to match `written` to `read`, so their memory is released once the
  // run is over.
  std::vector<uint32_t>().swap(tokens_);
  while (output_starts_.size() <= outputs.size()) output_starts_.push_back(uint32_t(writes_.size()));
  for (tangled_output &out : outputs) out.lines = line_index(out.text);
  for (size_t output = 0; output < outputs.size(); output++) {
    const std::string &text = outputs[output].text;
    for (size_t i = output_starts_[output]; i < output_starts_[output + 1]; i++) {
      // The blank the writer puts between two words belongs to neither.
      uint32_t &offset = writes_[i].offset;
      while (offset < text.size() && text[offset] == ' ') offset++;
    }
  }
  // Tokens are stored in the order they are read; with no include file and
  // no change file that is the order of their places, and no table is needed.
  auto before = [](const origin &a, const origin &b) { return std::tie(a.file, a.line, a.column) < std::tie(b.file, b.line, b.column); };
  if (!std::is_sorted(origins_.begin(), origins_.end(), before)) {
    by_place_.resize(origins_.size());
    for (size_t i = 0; i < origins_.size(); i++) by_place_[i] = uint32_t(i);
    std::stable_sort(by_place_.begin(), by_place_.end(), [&](uint32_t x, uint32_t y) { return before(origins_[x], origins_[y]); });
  }
  writes_by_origin_.resize(writes_.size());
  for (size_t i = 0; i < writes_.size(); i++) writes_by_origin_[i] = uint32_t(i);
  // A stable sort keeps the copies of one origin in the order written, which is the order
  // `to_tangled` returns them in.
  std::stable_sort(writes_by_origin_.begin(), writes_by_origin_.end(),
                   [this](uint32_t x, uint32_t y) { return writes_[x].origin < writes_[y].origin; });
}

bool tangle_map::forget() {
  bool held = !origins_.empty() || !writes_.empty();
  std::vector<uint32_t>().swap(tokens_);
  // Swapping with an empty vector releases the storage, which `clear` would keep.
  std::vector<origin>().swap(origins_);
  std::vector<write>().swap(writes_);
  std::vector<uint32_t>().swap(output_starts_);
  std::vector<uint32_t>().swap(by_place_);
  std::vector<uint32_t>().swap(writes_by_origin_);
  for (tangled_output &out : outputs) {
    held = held || !out.text.empty();
    out.lines = line_index();
    std::string().swap(out.text);
  }
  return held;
}

std::optional<source_place> tangle_map::to_source(tangled_place at) const {
  // The last entry of the table is an end mark, not an output. After `forget` the table is empty,
  // so every place is refused here.
  if (at.output < 0 || size_t(at.output) + 1 >= output_starts_.size()) return std::nullopt;
  auto first = writes_.begin() + output_starts_[size_t(at.output)];
  auto last = writes_.begin() + output_starts_[size_t(at.output) + 1];
  // With writes at 0, 4 and 9, offset 6 finds the write at 4, and the place is 2 bytes into its
  // token.
  auto after = std::upper_bound(first, last, at.offset, [](size_t offset, const write &w) { return offset < w.offset; });
  // Text ahead of the output's first recorded token has no origin.
  if (after == first) return std::nullopt;
  const write &w = *(after - 1);
  const origin &o = origins_[w.origin];
  // Past the token's own bytes (the blanks and line breaks after it): its end.
  size_t distance = std::min(at.offset - w.offset, size_t(o.length()));
  return source_place{o.file, o.line, o.column + int(distance)};
}

int tangle_map::origin_at(source_place at) const {
  auto place_before = [](const source_place &p, const origin &o) {
    return std::tie(p.file, p.line, p.column) < std::make_tuple(int(o.file), int(o.line), int(o.column));
  };
  // The last token that starts at or before the place.
  int found = -1;
  if (by_place_.empty()) {
    found = int(std::upper_bound(origins_.begin(), origins_.end(), at, place_before) - origins_.begin()) - 1;
  } else {
    auto after = std::upper_bound(by_place_.begin(), by_place_.end(), at,
                                  [&](const source_place &p, uint32_t i) { return place_before(p, origins_[i]); });
    if (after != by_place_.begin()) found = int(*(after - 1));
  }
  if (found < 0) return -1;
  const origin &o = origins_[size_t(found)];
  // The end is inclusive: a token at column 4 of length 3 also answers for column 7, just past it.
  // If another token starts at 7, the search above has already chosen that one.
  if (o.file != at.file || o.line != at.line || at.column > o.column + o.length()) return -1;
  return found;
}

bool tangle_map::in_code(source_place at) const { return origin_at(at) >= 0; }

std::vector<tangled_place> tangle_map::to_tangled(source_place at) const {
  std::vector<tangled_place> places;
  int o = origin_at(at);
  if (o < 0) return places;
  size_t distance = size_t(at.column - origins_[size_t(o)].column);
  auto first = std::lower_bound(writes_by_origin_.begin(), writes_by_origin_.end(), uint32_t(o),
                                [this](uint32_t w, uint32_t origin) { return writes_[w].origin < origin; });
  // A token that was stored but never written, such as a section name, yields an empty list.
  for (auto it = first; it != writes_by_origin_.end() && writes_[*it].origin == uint32_t(o); ++it) {
    // A copy can be shorter in the output than in the source, so the distance is cut at the copy's
    // own length.
    places.push_back({output_of(*it), writes_[*it].offset + std::min(distance, length_of(*it))});
  }
  return places;
}

}  // namespace lang_server
