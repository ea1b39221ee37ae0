// Identifiers and section names in the name table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "name_table.h"
#include "run_frame.h"
#include "source_reader.h"

namespace {

// Exercises a global name table that holds identifiers and section names side by side, checking
// which entry a lookup returns, what text is stored and which messages are printed. A fixture
// rebuilds the table before each test and installs the callbacks that decide when an identifier
// matches and how a new entry is initialised. The tests then go through small static wrappers
// around the lookups, and expected indexes depend on the order of those calls. Capacity stops end
// the process, so they are provoked in child processes.
bool same_bytes(name_index p, const char *first, int length, int) {
  return name_length(p) == length && std::memcmp(name_chars(p), first, size_t(length)) == 0;
}
// Kind 0 also accepts an entry whose stored kind is above 3: text stored with kind 20 is found by
// a lookup of kind 0, while the same text stored with kind 3 is not.
bool doc_matches(name_index p, const char *first, int length, int kind) {
  return same_bytes(p, first, length, kind) && (int(name_dir[p].right) == kind || (kind == 0 && name_dir[p].right > 3));
}
// For an identifier, `right` holds the kind that doc_matches reads back; for a section name the
// same field is a tree link.
void set_kind(name_index p, int kind) { name_dir[p].right = uint32_t(kind); }
void no_text(name_index p) { name_dir[p].value = 0; }

class NameTable : public testing::Test {
 protected:
  // A test that needs another tool or other sizes calls start again, which discards this table.
  void SetUp() override { start(code_tool_kind); }
  // The table empty, at the sizes `setting` (a DRUXCAPACITY value) gives.
  void start(int kind, const char *setting = "classic") {
    choose_capacities(kind, setting);
    located_diagnostics = false;  // the tests read the messages in their classic form
    reset_name_table();
    tool_kind = int16_t(kind);
    // The code tool ignores the kind, so one text gives one entry; the documentation tool can hold
    // the same text under several kinds.
    entry_matches = kind == code_tool_kind ? same_bytes : doc_matches;
    init_identifier = set_kind;
    init_section = no_text;
    source_open = false;
    run_status = status_clean;
    wrap_up_run = finish_run;
    init_name_table();
  }
  static name_index id(const std::string &s, int kind = 0) { return lookup_identifier(s.data(), s.data() + s.size(), kind); }
  static name_index section(const std::string &s, bool abbreviation = false) {
    // The end pointer here addresses the last character, not the position after it as in
    // lookup_identifier, so `s` must not be empty.
    return lookup_section_name(s.data(), s.data() + s.size() - 1, abbreviation);
  }
  // The name as a message shows it (printed by the terminal printer when the
  // message is raised).
  static std::string shown(name_index p) {
    // Raising the warning can alter run_status; restoring it lets a test print a name and still
    // check the status left by its lookups.
    int status = run_status;
    testing::internal::CaptureStdout();
    show_section_name(p);
    raise_to_warning();
    run_status = status;
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  static std::string copied(name_index p) {
    // copy_section_name receives no buffer size, so the name and its terminator must fit in these
    // 20000 bytes.
    static char buf[20000];
    copy_section_name(buf, p);
    return buf;
  }
  // The messages printed while looking a name up.
  static std::string messages_of(const std::string &s, bool abbreviation, name_index *result) {
    testing::internal::CaptureStdout();
    *result = section(s, abbreviation);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(NameTable, IdentifiersAreStoredOnce) {
  name_index a = id("alpha");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(name_dir[a].name_start, 0u);
  EXPECT_EQ(id("beta"), 2);
  EXPECT_EQ(id("alpha"), a);
  // 5 bytes for "alpha" and 4 for "beta": names are stored without terminators, and the repeated
  // lookup added nothing.
  EXPECT_EQ(byte_next, 9u);
  EXPECT_EQ(name_next, 3);
  // A NUL-terminated lookup finds the same entry.
  EXPECT_EQ(lookup_identifier("beta", nullptr, 0), 2);
}

TEST_F(NameTable, IdentifiersHashIntoTheirBuckets) {
  for (const std::string &s : {std::string("a"), std::string("\xff\xfe"), std::string("group_00000_counter_a"),
                               std::string(300, '\xee') + "z"}) {
    // Bytes are taken as unsigned, so high characters cannot make the index negative: "\xff\xfe"
    // gives 2 * 255 + 254 = 764 before the remainder.
    int h = static_cast<unsigned char>(s[0]);
    for (size_t i = 1; i < s.size(); i++) h = (2 * h + static_cast<unsigned char>(s[i])) % hash_size;
    name_index p = id(s);
    // A new entry becomes the head of its bucket, so the check must directly follow the lookup
    // that creates it.
    EXPECT_EQ(hash_heads[h], p) << s;
  }
}

TEST_F(NameTable, IdentifiersAreFoundAgainAfterTheLookupTableGrows) {
  start(doc_tool_kind, nullptr);
  std::vector<name_index> entries;
  for (int i = 0; i < 6000; i++) {
    std::string s = "id" + std::to_string(i);
    // Every seventh identifier gets kind 3; the second loop must repeat the same choice, or
    // doc_matches would reject the stored entry and a new one would be made.
    entries.push_back(id(s, i % 7 == 0 ? 3 : 0));
    // Section names and abbreviations among the identifiers take entries
    // that the lookup table leaves out.
    if (i % 1000 == 0) section("Part " + std::to_string(i) + (i % 2000 == 0 ? "..." : ""), i % 2000 == 0);
  }
  // Taken after the first loop, so the final count shows that 6000 repeated lookups added no entry
  // and the new kind of "id0" added just one.
  name_index next = name_next;
  for (int i = 0; i < 6000; i++) {
    std::string s = "id" + std::to_string(i);
    EXPECT_EQ(id(s, i % 7 == 0 ? 3 : 0), entries[size_t(i)]) << s;
  }
  // Same text, another kind: a new entry, found from then on.
  name_index other = id("id0", 0);
  EXPECT_NE(other, entries[0]);
  EXPECT_EQ(id("id0", 0), other);
  EXPECT_EQ(name_next, next + 1);
}

TEST_F(NameTable, DocumentationKindsKeepIndexEntriesApart) {
  start(doc_tool_kind);
  name_index reserved = id("int", 20);
  name_index index_entry = id("int", 3);
  EXPECT_NE(reserved, index_entry);
  EXPECT_EQ(id("int", 0), reserved);
  EXPECT_EQ(id("int", 3), index_entry);
  name_index plain = id("x", 0);
  EXPECT_EQ(id("x", 2), plain + 1);  // kinds 1 to 3 are found only by their own kind
}

TEST_F(NameTable, AbbreviationThenFullName) {
  name_index p = section("Abc", true);
  EXPECT_EQ(shown(p), "Abc...");
  EXPECT_EQ(copied(p), "Abc");
  EXPECT_EQ(section("Abcdef"), p);
  EXPECT_EQ(shown(p), "Abcdef");
  // A shorter abbreviation of a complete name is accepted and becomes the prefix quoted in the
  // later message, <Ab...> instead of <Abc...>.
  EXPECT_EQ(section("Ab", true), p);
  EXPECT_EQ(section("Abcdef"), p);
  EXPECT_EQ(run_status, status_clean);
  name_index r;
  // "Abcxyz" agrees with the prefix "Ab" but departs from "Abcdef" at the fourth character. The
  // existing entry is still returned, with the run marked as an error.
  EXPECT_EQ(messages_of("Abcxyz", false, &r), "\n! Section name incompatible with <Ab...>,\n which abbreviates <Abcdef>");
  EXPECT_EQ(r, p);
  EXPECT_EQ(run_status, status_error);
}

TEST_F(NameTable, FullNameThenAbbreviation) {
  name_index p = section("Abcdef");
  EXPECT_EQ(section("Abc", true), p);
  EXPECT_EQ(section("Abcde", true), p);
  name_index r;
  EXPECT_EQ(messages_of("Abcdefg", false, &r), "\n! New name extends <Abcdef>");
  EXPECT_EQ(r, p);
  // "Abcd" would be accepted as an abbreviation, as "Abcde" was; given as a full name it is an
  // error.
  EXPECT_EQ(messages_of("Abcd", false, &r), "\n! New name is a prefix of <Abcdef>");
  EXPECT_EQ(r, p);
}

TEST_F(NameTable, AbbreviationsGrowInChunks) {
  name_index p = section("Read", true);
  EXPECT_EQ(section("Read the", true), p);
  EXPECT_EQ(shown(p), "Read the...");
  EXPECT_EQ(section("Read the input"), p);
  EXPECT_EQ(shown(p), "Read the input");
  EXPECT_EQ(copied(p), "Read the input");
  EXPECT_EQ(section("Read the input"), p);
  name_index r;
  EXPECT_EQ(messages_of("Read the output", false, &r),
            "\n! Section name incompatible with <Read...>,\n which abbreviates <Read the input>");
}

TEST_F(NameTable, AmbiguousPrefixGivesTheNullEntry) {
  section("Alpha");
  section("Alpine");
  // Starts away from 0 so that the check below proves the lookup stored the null entry.
  name_index r = 99;
  EXPECT_EQ(messages_of("Alp", true, &r), "\n! Ambiguous prefix: matches <Alpine>\n and <Alpha>");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(shown(r), "...");
  EXPECT_EQ(copied(r), "");
}

TEST_F(NameTable, EightBitNamesSortFirst) {
  name_index root = section("b");
  name_index high = section("\xe9t\xe9");
  name_index low = section("a");
  name_index later = section("c");
  EXPECT_EQ(section_root(), root);
  // `chain` is the left link and `right` the right one: "a" goes left of "b", then right of the
  // high-byte name, which sorts before it.
  EXPECT_EQ(name_dir[root].chain, high);
  EXPECT_EQ(name_dir[high].right, low);
  EXPECT_EQ(name_dir[root].right, later);
  EXPECT_EQ(compare_names("\x80", 1, "a", 1), order_less);
  EXPECT_EQ(compare_names("ab", 2, "a", 1), order_extension);
  EXPECT_EQ(compare_names("a", 1, "ab", 2), order_prefix);
  EXPECT_EQ(compare_names("ab", 2, "ab", 2), order_equal);
  EXPECT_EQ(compare_names("b", 1, "ab", 2), order_greater);
}

// Capacity stops end the process; their message goes to standard output.
void fill_names() {
  // The exit checks match standard error only, so the child sends its standard output there.
  dup2(2, 1);
  char buf[16];
  for (int i = 0;; i++) {
    std::snprintf(buf, sizeof buf, "n%d", i);
    lookup_identifier(buf, nullptr, 0);
  }
}

void fill_bytes() {
  dup2(2, 1);
  // The first 7 characters become the counter, keeping names distinct while each uses 1000 bytes
  // and one entry, so bytes run out before entries.
  std::string s(1000, 'x');
  for (int i = 0;; i++) {
    char num[16];
    std::snprintf(num, sizeof num, "%07d", i);
    s.replace(0, 7, num, 7);
    lookup_identifier(s.data(), s.data() + s.size(), 0);
  }
}

TEST_F(NameTable, CapacitiesStopTheRun) {
  EXPECT_EXIT(fill_names(), testing::ExitedWithCode(1),
              "^\n! Sorry, name capacity exceeded\n\\(That was a fatal error, my friend\\.\\)\n$");
  EXPECT_EXIT(fill_bytes(), testing::ExitedWithCode(1),
              "^\n! Sorry, byte memory capacity exceeded\n\\(That was a fatal error, my friend\\.\\)\n$");
  // Sizes that were listed (or default) are named after the message.
  start(code_tool_kind, "name=300,byte_memory=5000");
  // Names "n0" to "n299" need only 1090 bytes, so 300 entries run out well before 5000 bytes. The
  // suggested size is double the current one.
  EXPECT_EXIT(fill_names(), testing::ExitedWithCode(1),
              "^\n! Sorry, name capacity exceeded\n\\(The size is 300; raise it with DRUXCAPACITY=name=600\\.\\)\n"
              "\\(That was a fatal error, my friend\\.\\)\n$");
  EXPECT_EXIT(fill_bytes(), testing::ExitedWithCode(1),
              "^\n! Sorry, byte memory capacity exceeded\n"
              "\\(The size is 5000; raise it with DRUXCAPACITY=byte_memory=10000\\.\\)\n"
              "\\(That was a fatal error, my friend\\.\\)\n$");
}

TEST_F(NameTable, TheLastEntriesAndBytes) {
  const int max_names = int(capacity[setting_name]);
  char buf[16];
  // Entry 0 is the null entry, so names start at index 1; with a capacity of 300 this would fill 1
  // to 297 and leave name_next at 298.
  for (int i = 1; i < max_names - 2; i++) {
    std::snprintf(buf, sizeof buf, "n%d", i);
    lookup_identifier(buf, nullptr, 0);
  }
  EXPECT_EQ(name_next, max_names - 2);
  // One entry is left for identifiers; a section name needs one more.
  EXPECT_EXIT((dup2(2, 1), section("Last")), testing::ExitedWithCode(1), "name capacity exceeded");
  // The failed section lookup ran in a child process, so this table is unchanged and the
  // identifier takes the remaining entry.
  EXPECT_EQ(id("last"), max_names - 2);
}

}  // namespace
