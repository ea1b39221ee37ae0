// The documentation tool's index: the order the bucket sort gives, the form
// of each entry, and the end of the TeX file that the index pass writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include <unistd.h>

#include "cross_references.h"
#include "index.h"
#include "name_table.h"
#include "output_file.h"
#include "run_frame.h"
#include "section_output.h"
#include "source_reader.h"
#include "tex_output.h"
#include "whole_run.h"

namespace {

using namespace doc_tool;

using whole_run::read_file;

// Drives the index writer on a name table filled by hand, without reading any source. The fixture
// installs its own lookup hooks, entry() finds or makes a name and chains reference records to it,
// and index_lines() writes the sorted index to a temporary file and returns its text. The last
// tests call index_pass instead, which opens the index file by its name but needs tex_file open
// and started beforehand. Nearly all of this works on globals, so the hooks and tool kind are
// saved in SetUp and put back in TearDown.
output_file test_output;

class DocIndex : public testing::Test {
 protected:
  void SetUp() override {
    reset_source_reader();
    reset_name_table();
    reset_cross_references();
    saved_tool_ = tool_kind;
    saved_matches_ = entry_matches;
    saved_init_ = init_identifier;
    tool_kind = doc_tool_kind;
    // Identifiers of one text but different kinds are different entries.
    entry_matches = [](name_index p, const char *first, int length, int kind) {
      return kind_of(p) == kind && std::memcmp(name_chars(p), first, size_t(length)) == 0;
    };
    // A new name starts with an empty list. Index 0 can serve as its end because entry() raises
    // records_ before storing, so the first record used is number 1.
    init_identifier = [](name_index p, int kind) {
      set_kind(p, kind);
      set_refs(p, 0);
    };
    init_name_table();
    option_flags['x'] = option_flags['p'] = option_flags['h'] = option_flags['s'] = 0;
    records_ = 0;
    reset_index();
    reset_tex_output();
    // The reader is left at an empty line that ends in a blank.
    line_end = line_buf;
    *line_end = ' ';
    // Short: index and section-list names must fit the front end's buffers.
    base_ = testing::TempDir() + "dix" + std::to_string(getpid()) + "_" + std::to_string(++run_count_);
  }
  void TearDown() override {
    close_output(test_output);
    close_output(tex_file);
    tool_kind = saved_tool_;
    entry_matches = saved_matches_;
    init_identifier = saved_init_;
    reset_source_reader();
    option_flags['x'] = option_flags['p'] = option_flags['h'] = 0;
    pass_number = 0;
    run_status = status_clean;
    any_section_changed = false;
    starred_seen = false;
    cur_section = 0;
    reset_tex_output();
  }

  // An entry with references recorded in the given order (oldest first);
  // each record goes to the head of the list, as the first pass puts it.
  name_index entry(const char *text, int kind, std::initializer_list<int> numbers) {
    name_index p = lookup_identifier(text, nullptr, kind);
    // The record takes the old head as its link before set_refs makes it the new head; in the
    // other order it would link to itself. For numbers 3 and 7 in a fresh test, record 1 is {3,
    // 0}, record 2 is {7, 1}, and the name refers to 2.
    for (int n : numbers) {
      ++records_;
      ref_memory[records_] = {int32_t(n), int32_t(refs_of(p))};
      set_refs(p, records_);
    }
    return p;
  }
  // write_index sends its text to active_output, so that is pointed at the test's file first, and
  // the file is closed before it is read back so that all the text is in it.
  std::string index_lines() {
    std::string path = base_ + ".idx";
    EXPECT_TRUE(open_output(test_output, path.c_str()));
    active_output = &test_output;
    write_index();
    close_output(test_output);
    return read_file(path);
  }

  // Shared by all tests of the fixture, so each one gets a path of its own; the process id in the
  // name keeps parallel runs apart.
  static inline int run_count_ = 0;
  std::string base_;
  int records_ = 0;
  int16_t saved_tool_ = 0;
  decltype(entry_matches) saved_matches_ = nullptr;
  decltype(init_identifier) saved_init_ = nullptr;
};

// The checked places agree with unbroken runs: 26 letters from 65 put '0' at 91, ten digits put
// 128 at 101, and 127 places further stands 255 at 228. That leaves no place for capitals.
TEST_F(DocIndex, CollationPutsUnderscoreAfterTildeAndBeforeTheLetters) {
  EXPECT_EQ(collation.order[0], 0);
  EXPECT_EQ(collation.order[1], ' ');
  EXPECT_EQ(collation.order[2], 1);
  EXPECT_EQ(collation.order[33], '!');
  EXPECT_EQ(collation.order[63], '~');
  EXPECT_EQ(collation.order[64], '_');
  EXPECT_EQ(collation.order[65], 'a');
  EXPECT_EQ(collation.order[91], '0');
  EXPECT_EQ(collation.order[101], 128);
  EXPECT_EQ(collation.order[228], 255);
}

// Digits come after letters, so z9 follows zz, and bytes from 128 on come last. A name precedes
// its own extensions, and an underscore sorts before letters: ab, ab_, abc.
TEST_F(DocIndex, IdentifiersSortByCollationWithCapitalsAsSmallLetters) {
  // Entered in an order unlike the result.
  for (const char *name : {"zz", "\xe9t", "z9", "b", "abc", "x\x7fy", "B2", "za", "_x", "a_b", "ab", "Ab", "ab_", "xa"}) {
    entry(name, kind_ordinary, {1});
  }
  // "ab" and "Ab" agree apart from case: they come out as their common list
  // holds them.  "x\x7fy" must be told from "xa" by a character without a
  // place in the collation, and is lost.
  EXPECT_EQ(index_lines(),
            "\\I\\\\{\\_x}, 1.\n"
            "\\I\\\\{a\\_b}, 1.\n"
            "\\I\\\\{ab}, 1.\n"
            "\\I\\\\{Ab}, 1.\n"
            "\\I\\\\{ab\\_}, 1.\n"
            "\\I\\\\{abc}, 1.\n"
            "\\I\\|{b}, 1.\n"
            "\\I\\.{B2}, 1.\n"
            "\\I\\\\{xa}, 1.\n"
            "\\I\\\\{za}, 1.\n"
            "\\I\\\\{zz}, 1.\n"
            "\\I\\\\{z9}, 1.\n"
            "\\I\\\\{\xe9t}, 1.\n");
}

// The second "a" finds the entry made by the first and adds a record to it, which is why one line
// shows 2 twice. "a b" precedes "a!b" because the blank has the lowest place of the printed
// characters.
TEST_F(DocIndex, IndexEntriesSortBlankControlCharactersPunctuationThenLetters) {
  for (const char *name : {"a", "_", "~", "!", "\x01", " ", "a b", "a!b", "a"}) entry(name, kind_roman, {2});
  EXPECT_EQ(index_lines(),
            "\\I{ }, 2.\n"
            "\\I{\x01}, 2.\n"
            "\\I{!}, 2.\n"
            "\\I{~}, 2.\n"
            "\\I{_}, 2.\n"
            "\\I{a}, 2, 2.\n"
            "\\I{a b}, 2.\n"
            "\\I{a!b}, 2.\n");
}

// Ordinary names are told apart by their text: a single letter gets \|, a name without small
// letters \., and others \\. Roman, wildcard and typewriter text goes out without backslashes
// before _ or $. A custom name turns into a control sequence, with _ written as x and $ as X, so
// my_T$ gives \myxTX.
TEST_F(DocIndex, EntryFormsByKind) {
  struct {
    const char *name;
    int kind;
    const char *expected;
  } cases[] = {
      {"i", kind_ordinary, "\\I\\|{i}, 4.\n"},
      {"NULL_PTR", kind_ordinary, "\\I\\.{NULL\\_PTR}, 4.\n"},
      {"count", kind_ordinary, "\\I\\\\{count}, 4.\n"},
      {"x_$y", kind_ordinary, "\\I\\\\{x\\_\\$y}, 4.\n"},
      {"make_pair", kind_function_template, "\\I\\\\{make\\_pair}, 4.\n"},
      {"a_b$", kind_roman, "\\I{a_b$}, 4.\n"},
      {"foo", kind_wildcard, "\\I\\9{foo}, 4.\n"},
      {"foo_x", kind_typewriter, "\\I\\.{foo_x}, 4.\n"},
      {"my_T$", kind_custom, "\\I$\\myxTX$, 4.\n"},
      {"int", 51, "\\I\\&{int}, 4.\n"},
      {"size_t", 51, "\\I\\&{size\\_t}, 4.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The table is emptied for each case, otherwise the lines of the earlier names would appear as
    // well.
    init_name_table();
    entry(c.name, c.kind, {4});
    EXPECT_EQ(index_lines(), c.expected);
  }
}

// The newest record heads the list, so the writer has to reverse it to print 3 first. Section 12
// is marked as changed and gets \* both as a use and inside the brackets of a definition. A name
// without references gives no line.
TEST_F(DocIndex, ReferencesRunFromTheOldestSectionWithDefinitionsInBrackets) {
  section_changed[12] = 1;
  name_index p = entry("name", kind_ordinary, {3, ref_defined + 7, 12, ref_defined + 12});
  entry("unused", kind_ordinary, {});
  EXPECT_EQ(index_lines(), "\\I\\\\{name}, 3, \\[7], 12\\*, \\[12\\*].\n");
  // The list is left reversed.
  EXPECT_EQ(ref_memory[refs_of(p)].number, 3);
}

// "18," would end at column 80, but the blank after it is the 81st
// character: the line is broken at the blank before "18".
TEST_F(DocIndex, LongIndexLinesAreBroken) {
  entry("long_name", kind_ordinary, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21});
  EXPECT_EQ(index_lines(),
            "\\I\\\\{long\\_name}, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,\n"
            "18, 19, 20, 21.\n");
}

// Sections 2 and 5 are marked as changed and so appear with \* both in the \ch line and in the
// index entry. No section names were entered, so the section list file holds just its closing
// newline.
TEST_F(DocIndex, PassWritesChangedSectionsIndexAndClosingMacro) {
  std::string tex = base_ + ".tex", idx = base_ + ".idx", scn = base_ + ".scn";
  ASSERT_TRUE(open_output(tex_file, tex.c_str()));
  index_name = idx;
  section_list_name = scn;
  option_flags['x'] = option_flags['p'] = option_flags['h'] = 1;
  cur_section = 5;
  section_changed[2] = section_changed[5] = 1;
  any_section_changed = true;
  starred_seen = true;
  entry("count", kind_ordinary, {2, ref_defined + 5});
  start_tex_output();
  finish_tex_line();
  testing::internal::CaptureStdout();
  index_pass();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nWriting the index...\nDone.");
  EXPECT_EQ(pass_number, 3);
  EXPECT_EQ(read_file(tex), "\\input druxmac\n\n\\ch 2\\*, 5\\*.\n\n\\inx\n\\fin\n\\con\n");
  EXPECT_EQ(read_file(idx), "\\I\\\\{count}, 2\\*, \\[5\\*].\n\n");
  EXPECT_EQ(read_file(scn), "\n");
}

// An .idx file left from before is removed first, so that "<missing>" proves this pass wrote none.
// The \fi is put without ending its line: the pass must end it before writing \end.
TEST_F(DocIndex, WithoutIndexingTheTexFileEndsWithEndAndNoIndexIsWritten) {
  std::string tex = base_ + ".tex", idx = base_ + ".idx";
  std::remove(idx.c_str());
  ASSERT_TRUE(open_output(tex_file, tex.c_str()));
  index_name = idx;
  option_flags['h'] = 1;
  start_tex_output();
  put_string("\\fi");
  testing::internal::CaptureStdout();
  index_pass();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nDone.");
  EXPECT_EQ(read_file(tex), "\\input druxmac\\fi\n\\end\n");
  EXPECT_EQ(read_file(idx), "<missing>");
}

TEST_F(DocIndex, IndexFileThatCannotBeOpenedStopsTheRun) {
  std::string tex = base_ + ".tex";
  ASSERT_TRUE(open_output(tex_file, tex.c_str()));
  index_name = "/nonexistent-dir/x.idx";
  option_flags['x'] = 1;
  auto saved_hook = run_exit_hook;
  // The hook throws in place of ending the process, which brings control back to the test. status
  // starts at -1, so a pass that returns normally fails the check for 1.
  run_exit_hook = [](int status) { throw run_ended{status}; };
  start_tex_output();
  testing::internal::CaptureStdout();
  int status = -1;
  try {
    index_pass();
  } catch (const run_ended &end) {
    status = end.status;
  }
  run_exit_hook = saved_hook;
  std::string terminal = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 1);
  EXPECT_NE(terminal.find("! Cannot open index file /nonexistent-dir/x.idx"), std::string::npos) << terminal;
  EXPECT_EQ(run_status, status_fatal);
}

}  // namespace
