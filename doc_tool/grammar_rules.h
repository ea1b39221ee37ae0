// The production rules of the pretty-printing grammar, as rows of data that
// the reduction engine interprets.  A row says which categories the window
// of four scraps (s0 at pos, s1, s2, s3 after it) must have, which of those
// scraps become one, with which category and translation, where the next
// match is tried, and what is marked in the index on the way.
#pragma once

#include <array>
#include <cstdint>

#include "doc_tool.h"

namespace doc_tool {

// A test of one window position: a set of categories, or every category
// outside a set.  Bit c stands for category c (categories are below 63);
// bit 63 turns the set into "not one of these".  The default test admits
// every category, "zero" included.
struct category_test {
  static constexpr uint64_t negated = uint64_t(1) << 63;
  uint64_t bits = negated;

  constexpr category_test() = default;
  constexpr category_test(category c) : bits(uint64_t(1) << c) {}  // exactly this one
  constexpr explicit category_test(uint64_t b) : bits(b) {}

  constexpr bool admits(int c) const {
    bool in_set = c >= 0 && c < 63 && ((bits >> c) & 1) != 0;
    return in_set != ((bits & negated) != 0);
  }
};

enum class rule_action : uint8_t {
  no_rule,   // ends the search at this position; nothing changes
  combine,   // scraps first..last become one, translated by the row's items
  collapse,  // scraps first..last become one, their translations side by side
  relabel,   // scrap first only changes its category
};

// The resulting category is fixed, or that of s0, s1 or s2 (values that no
// category has).
constexpr uint8_t category_of_s0 = 200;
constexpr uint8_t category_of_s1 = 201;
constexpr uint8_t category_of_s2 = 202;

enum class item_kind : uint8_t {
  end,          // no more items
  scrap,        // the translation of scrap value, with math bookkeeping
  math_token,   // token value, with math bookkeeping
  plain_token,  // token value, appended as it is
  plain_string, // rule_strings[value], appended character by character
  statement_break,  // force_tok when option f is on, else space_break_tok,
                    // with math bookkeeping
};
struct translation_item {
  item_kind kind = item_kind::end;
  uint8_t value = 0;
};
constexpr int max_rule_items = 10;

// The strings that rows append plainly.
constexpr int rule_string_count = 3;
extern const char *const rule_strings[rule_string_count];

enum class side_kind : uint8_t {
  none,
  underline,  // mark_underlined(scrap)
  reserve,    // mark_reserved(scrap)
  math_on,    // the scrap's math flags become 5 (math_on at both ends)
};
struct side_operation {
  side_kind kind = side_kind::none;
  uint8_t scrap = 0;  // 0..3: s0..s3
};
constexpr int max_side_operations = 2;

struct rule_row {
  uint8_t rule;               // the number shown in tracing
  category_test window[4];    // c0 c1 c2 c3
  rule_action action;
  uint8_t first, last;        // 0..3: s0..s3
  uint8_t result;             // a category, category_of_s1 or category_of_s2
  int8_t move;
  translation_item items[max_rule_items];
  side_operation also[max_side_operations];  // done before the items, in order
};

// A run of rows tried in order.
struct rule_table {
  const rule_row *rows = nullptr;
  int count = 0;
};

// The generic rules, tried at every position first.
extern const rule_table generic_rules;
// The rules of each first category (empty for categories without rules).
extern const std::array<rule_table, 256> rules_by_category;
// Beyond classic C, the rules of each first category tried before those of
// rules_by_category, for the constructs of later C and C++.
extern const std::array<rule_table, 256> modern_rules_by_category;

}  // namespace doc_tool
