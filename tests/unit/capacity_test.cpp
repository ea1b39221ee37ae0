// The DRUXCAPACITY setting: which values are good, the sizes they give, and
// the part a bad one is reported by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capacity.h"
#include "diagnostics.h"
#include "run_frame.h"

namespace {

struct parsed {
  bool good;
  capacity_sizes sizes;
  bool from_classic[setting_count];
  std::string bad;
};

parsed parse(const char *text, int tool = code_tool_kind) {
  parsed p{};
  char bad[bad_setting_size];
  p.good = parse_capacity_setting(text, tool, p.sizes, p.from_classic, bad);
  p.bad = bad;
  return p;
}

TEST(CapacitySetting, GoodValues) {
  const capacity_sizes code_default = default_capacities(code_tool_kind);
  const capacity_sizes doc_default = default_capacities(doc_tool_kind);
  // Unset and empty are the defaults, 64 times the classic sizes.
  for (const char *text : {static_cast<const char *>(nullptr), ""}) {
    parsed p = parse(text);
    ASSERT_TRUE(p.good);
    EXPECT_EQ(p.sizes[setting_token], default_factor * classic_code_tokens);
    EXPECT_EQ(p.sizes[setting_scrap], 128000u);
    EXPECT_FALSE(p.from_classic[setting_name]);
  }
  // A name means the store of its kind in the program that reads it.
  EXPECT_EQ(parse("", doc_tool_kind).sizes[setting_token], default_factor * classic_doc_tokens);
  EXPECT_EQ(parse("token=5000", doc_tool_kind).sizes[setting_token], 5000u);
  EXPECT_EQ(parse("token=5000", code_tool_kind).sizes[setting_token], 5000u);

  parsed classic = parse("classic", doc_tool_kind);
  ASSERT_TRUE(classic.good);
  for (int s = 0; s < setting_count; s++) {
    EXPECT_EQ(classic.sizes.size[s], classic_capacities(doc_tool_kind).size[s]) << capacity_settings[s].name;
    EXPECT_TRUE(classic.from_classic[s]);
  }

  // Listed sizes replace the defaults, or the classic sizes after "classic,";
  // a later mention of a name wins.
  parsed listed = parse("scrap=100000,name=50000,scrap=120000", doc_tool_kind);
  ASSERT_TRUE(listed.good);
  EXPECT_EQ(listed.sizes[setting_scrap], 120000u);
  EXPECT_EQ(listed.sizes[setting_name], 50000u);
  EXPECT_EQ(listed.sizes[setting_text], doc_default[setting_text]);
  parsed mixed = parse("classic,text=9000,include_file_list=1");
  ASSERT_TRUE(mixed.good);
  EXPECT_EQ(mixed.sizes[setting_text], 9000u);
  EXPECT_FALSE(mixed.from_classic[setting_text]);
  EXPECT_EQ(mixed.sizes[setting_include_file_list], 1u);
  EXPECT_EQ(mixed.sizes[setting_token], classic_code_tokens);
  EXPECT_TRUE(mixed.from_classic[setting_token]);
  // Every name, at its smallest and its largest size.
  for (int s = 0; s < setting_count; s++) {
    const capacity_setting_info &info = capacity_settings[s];
    for (uint32_t size : {info.smallest, info.largest}) {
      std::string text = std::string(info.name) + "=" + std::to_string(size);
      parsed p = parse(text.c_str());
      EXPECT_TRUE(p.good) << text;
      EXPECT_EQ(p.sizes.size[s], size) << text;
    }
  }
  EXPECT_EQ(parse("stack=0050").sizes[setting_stack], 50u);
  EXPECT_EQ(code_default[setting_stack], 3200u);
}

// "classic" first in the value keeps the classic limits (line and name
// lengths), whatever sizes follow; nothing else does.
TEST(CapacitySetting, ClassicLimitsComeWithClassicFirst) {
  const struct {
    const char *text;
    bool classic_limits;
  } cases[] = {
      {nullptr, false}, {"", false}, {"classic", true}, {"classic,include_depth=640", true},
      {"include_depth=10,token=270000", false}, {"classicx", false}, {"classic,classic", false},
  };
  for (const auto &c : cases) {
    choose_capacities(code_tool_kind, c.text);
    EXPECT_EQ(classic_mode(), c.classic_limits) << (c.text ? c.text : "unset");
  }
  choose_capacities(code_tool_kind, "classic");
  EXPECT_EQ(capacity[setting_include_depth], 10u);
  choose_capacities(code_tool_kind, nullptr);
  EXPECT_EQ(capacity[setting_include_depth], 640u);
}

TEST(CapacitySetting, BadValuesNameTheirPart) {
  const struct {
    const char *text;
    const char *bad;
  } cases[] = {
      {"scraps=5000", "scraps=5000"},                // unknown name
      {"Scrap=5000", "Scrap=5000"},                  // names are lower case
      {"scrap", "scrap"},                            // no size
      {"scrap=", "scrap="},                          // empty size
      {"scrap=0", "scrap=0"},                        // not positive
      {"scrap=-5", "scrap=-5"},                      // not a positive decimal
      {"scrap=+5000", "scrap=+5000"},                //
      {"scrap=0x1000", "scrap=0x1000"},              // not decimal
      {"scrap=5000 ", "scrap=5000 "},                // no blanks
      {"scrap=99", "scrap=99"},                      // below the smallest size
      {"name=199", "name=199"},                      //
      {"scrap=100000001", "scrap=100000001"},        // above the largest
      {"scrap=99999999999999999999", "scrap=99999999999999999999"},
      {"stack=1000001", "stack=1000001"},            //
      {"text=5000,classic", "classic"},              // classic only first
      {"classic,classic", "classic"},                //
      {"CLASSIC", "CLASSIC"},                        //
      {"text=5000,,name=300", "text=5000,,name=300"},  // an empty part shows the whole value
      {"text=5000,", "text=5000,"},                  //
      {",", ","},                                    //
      {"name=300,tokens=7", "tokens=7"},             // the first bad part is named
  };
  for (const auto &c : cases) {
    parsed p = parse(c.text);
    EXPECT_FALSE(p.good) << c.text;
    EXPECT_EQ(p.bad, c.bad) << c.text;
    // A bad value leaves the default sizes.
    EXPECT_EQ(p.sizes[setting_text], default_capacities(code_tool_kind)[setting_text]) << c.text;
  }
  // A very long part is cut in the message.
  std::string long_part = "name=" + std::string(200, '9');
  parsed p = parse(long_part.c_str());
  EXPECT_FALSE(p.good);
  EXPECT_EQ(p.bad.size(), size_t(bad_setting_size - 1));
  EXPECT_EQ(p.bad.substr(p.bad.size() - 3), "...");
}

TEST(CapacitySetting, ChosenSizesAreInForce) {
  choose_capacities(doc_tool_kind, "sorting=3000");
  EXPECT_EQ(capacity[setting_sorting], 3000u);
  EXPECT_EQ(bad_capacity_setting(), nullptr);
  choose_capacities(doc_tool_kind, "sorting=3");
  ASSERT_NE(bad_capacity_setting(), nullptr);
  EXPECT_STREQ(bad_capacity_setting(), "sorting=3");
  EXPECT_EQ(capacity[setting_sorting], default_factor * classic_sorting);
  reset_capacities();
  EXPECT_EQ(bad_capacity_setting(), nullptr);
  EXPECT_EQ(capacity[setting_token], default_factor * classic_code_tokens);
}

std::vector<diagnostic_record> received;
void keep(const diagnostic_record &record) { received.push_back(record); }
void throw_run_ended(int status) { throw run_ended{status}; }

// The line after a full store's message (the record's note): the size in
// force and twice it, the largest size alone, or nothing for a classic size.
TEST(CapacitySetting, AFullStoreNamesItsSettingAndSize) {
  struct note_case {
    const char *setting;
    const char *note;
  };
  const note_case cases[] = {
      {"text=2800", "\n(The size is 2800; raise it with DRUXCAPACITY=text=5600.)"},
      {"classic,text=100", "\n(The size is 100; raise it with DRUXCAPACITY=text=200.)"},
      {"text=99999999", "\n(The size is 99999999; raise it with DRUXCAPACITY=text=100000000.)"},
      {"text=100000000", "\n(The size is 100000000, the largest DRUXCAPACITY allows.)"},
      {"classic", ""},
      {"classic,token=300000", ""},
  };
  void (*saved_hook)(int) = run_exit_hook;
  run_exit_hook = throw_run_ended;
  add_diagnostic_consumer(keep);
  for (const note_case &c : cases) {
    SCOPED_TRACE(c.setting);
    choose_capacities(code_tool_kind, c.setting);
    received.clear();
    EXPECT_THROW(capacity_exceeded("text", setting_text), run_ended);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, "\n! Sorry, text capacity exceeded");
    EXPECT_EQ(received[0].note, c.note);
  }
  remove_diagnostic_consumer(keep);
  run_exit_hook = saved_hook;
  reset_diagnostics();
  reset_capacities();
}

// Which sizes grow: the defaults, and the defaults beside listed sizes, but
// never a size that classic or the value chose, nor the depth of include
// files.
TEST(GrowingStores, OnlyDefaultSizesGrow) {
  struct grow_case {
    const char *setting;
    capacity_setting store;
    bool grows;
  };
  const grow_case cases[] = {
      {nullptr, setting_text, true},
      {"", setting_scrap, true},
      {"text=2800", setting_text, false},
      {"text=2800", setting_token, true},
      {"classic", setting_name, false},
      {"classic,text=3000", setting_name, false},
      {"classic,text=3000", setting_text, false},
      {nullptr, setting_include_depth, false},
  };
  for (const grow_case &c : cases) {
    SCOPED_TRACE(std::string(c.setting == nullptr ? "unset" : c.setting) + " " + capacity_settings[c.store].name);
    choose_capacities(doc_tool_kind, c.setting);
    EXPECT_EQ(size_grows(c.store), c.grows);
    uint32_t before = capacity[c.store];
    EXPECT_EQ(grow_stores(c.store, uint64_t(before) + 1), c.grows);
    EXPECT_EQ(capacity[c.store], c.grows ? 2 * before : before);
  }
  reset_capacities();
}

// Stores keep what they hold as they grow, their new entries are zero, and
// a store with an extra entry keeps it; small stores (from malloc), large
// ones (mapped) and one that crosses from one to the other alike.
TEST(GrowingStores, StoresKeepTheirContents) {
  struct record {
    uint32_t a, b;
  };
  struct size_case {
    const char *setting;
    uint32_t needed;  // at least this many entries afterwards
  };
  const size_case cases[] = {
      {"classic,stack=10", 0},          // 10 entries: malloc, doubled
      {"stack=100000", 300000},         // 800 KB grown past 1 MB at once
      {"stack=500000", 0},              // mapped, doubled
  };
  for (const size_case &c : cases) {
    SCOPED_TRACE(c.setting);
    choose_capacities(code_tool_kind, c.setting);
    uint32_t first = capacity[setting_stack];
    // The listed size is a cap; the store grows once the cap is lifted, as
    // it would at a default size.
    choose_capacities(code_tool_kind, nullptr);
    capacity.size[setting_stack] = first;
    record *store = nullptr;
    reserve_growing_store(store, setting_stack, 1);
    uint32_t *other = nullptr;
    reserve_growing_store(other, setting_stack);
    for (uint32_t i = 0; i <= first; i++) store[i] = {i, ~i};
    for (uint32_t i = 0; i < first; i++) other[i] = i * 3;
    ASSERT_TRUE(grow_stores(setting_stack, c.needed));
    uint32_t grown = capacity[setting_stack];
    EXPECT_EQ(grown, c.needed > 2 * first ? c.needed : 2 * first);
    for (uint32_t i = 0; i <= first; i++) {
      ASSERT_EQ(store[i].a, i);
      ASSERT_EQ(store[i].b, ~i);
    }
    for (uint32_t i = 0; i < first; i++) ASSERT_EQ(other[i], i * 3);
    for (uint32_t i = first + 1; i <= grown; i++) ASSERT_EQ(store[i].a | store[i].b, 0u) << i;
    for (uint32_t i = first; i < grown; i++) ASSERT_EQ(other[i], 0u) << i;
    // Every entry, the extra one too, can be written.
    store[grown] = {1, 2};
    other[grown - 1] = 5;
    release_block(store);
    release_block(other);
    store = nullptr;
    other = nullptr;
    choose_capacities(code_tool_kind, nullptr);
  }
  reset_capacities();
}

// A setting with no store (the list of include files) only has its size
// raised; one at the most the programs can number stops growing, and its
// full store's note says so.
TEST(GrowingStores, LimitsWithoutStoresAndAtTheTop) {
  choose_capacities(code_tool_kind, nullptr);
  uint32_t list = capacity[setting_include_file_list];
  EXPECT_TRUE(grow_stores(setting_include_file_list, uint64_t(list) + 1));
  EXPECT_EQ(capacity[setting_include_file_list], 2 * list);
  EXPECT_TRUE(grow_stores(setting_include_file_list, growth_limit(setting_include_file_list)));
  EXPECT_EQ(capacity[setting_include_file_list], growth_limit(setting_include_file_list));
  EXPECT_FALSE(grow_stores(setting_include_file_list, uint64_t(growth_limit(setting_include_file_list)) + 1));
  // The numbering of names and texts in the documentation tool's tokens,
  // and of sections in the marks, bounds those stores.
  EXPECT_LT(growth_limit(setting_name), 1u << 27);
  EXPECT_LT(growth_limit(setting_text), 1u << 27);
  EXPECT_LT(growth_limit(setting_section_number), 1u << 28);
  EXPECT_FALSE(grow_stores(setting_name, uint64_t(1) << 27));

  void (*saved_hook)(int) = run_exit_hook;
  run_exit_hook = throw_run_ended;
  add_diagnostic_consumer(keep);
  received.clear();
  EXPECT_THROW(store_full("include file list", setting_include_file_list, uint64_t(1) << 31), run_ended);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, "\n! Sorry, include file list capacity exceeded");
  EXPECT_EQ(received[0].note, "\n(The size is " + std::to_string(growth_limit(setting_include_file_list)) +
                                  ", the most it can grow to.)");
  received.clear();
  EXPECT_THROW(memory_exhausted("3 entries of the name store"), run_ended);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, "\n! Sorry, memory exhausted");
  EXPECT_EQ(received[0].note, "\n(There was no memory for 3 entries of the name store.)");
  remove_diagnostic_consumer(keep);
  run_exit_hook = saved_hook;
  reset_diagnostics();
  reset_capacities();
}

}  // namespace
