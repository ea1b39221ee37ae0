// TeX's log read back: the entries a log holds (a table of logs as TeX
// writes them), druxdoc's line map, and the reports at the literate places.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "log_places.h"
#include "terminal.h"
#include "whole_run.h"

using drux::tex_engine::LineMap;
using drux::tex_engine::LogEntry;
using drux::tex_engine::read_tex_log;

namespace {

// TeX prints this help under the error's context lines. Its parentheses and quoted control
// sequences belong to no file and no error, so splicing it into a log checks that the reader skips
// them. The blank line at its end is part of the text and separates the help from what follows.
const std::string undefined_help =
    "The control sequence at the end of the top line\n"
    "of your error message was never \\def'ed. If you have\n"
    "misspelled it (e.g., `\\hobx'), type `I' and the correct\n"
    "spelling (e.g., `I\\hbox'). Otherwise just continue,\n"
    "and I'll forget about whatever was undefined.\n\n";

// One row of the table: a log, the entries it must yield in log order, and the page count. The
// label is there to name the row when a check fails.
struct log_case {
  const char *label;
  std::string log;
  // The entries wanted: kind, file, line, last line, message, token, before.
  struct wanted {
    LogEntry::Kind kind;
    std::string file;
    int line, last_line;
    const char *message, *token, *before;
  };
  std::vector<wanted> entries;
  // The count comes from the "Output written on" line. A log that has "[1]" but lacks that line,
  // as in the second row, still wants 0.
  int pages = 0;
};

constexpr auto error = LogEntry::Kind::error;
constexpr auto box = LogEntry::Kind::box;

// Both the exact comparison and the truncation test take their logs from here, so a new row is
// also tried at every cut. The directory name has 62 characters because "(prog.tex (/" is 12 and
// "/macr" is 5, and 12 + 62 + 5 = 79. One character more or less and the line would no longer be
// exactly full, so the row would stop testing the joined name.
std::vector<log_case> log_cases() {
  // "(prog.tex (/" and "/macr" fill TeX's 79 characters with it.
  std::string long_dir(62, 'd');
  // Some wanted values differ from the raw log. The "..." with which TeX shortens a context line
  // is dropped, so "l.18 ...nt with" gives a text before the error that starts at "nt with". The
  // token is taken from the innermost context, here the <argument> line, while the line number
  // still comes from "l.18". A line number too large to hold ends up as 1000000000.
  return {
      {"an error in the TeX file, its help read past",
       "**\\input prog\n(prog.tex (druxmac.tex\n\\drux@level=\\count25\n)\n! Undefined control sequence.\n"
       "l.3 Limbo with an \\undefinedlimbo\n                                  here.\n" +
           undefined_help + "[1] )\nOutput written on prog.dvi (1 page, 1020 bytes).\n",
       {{error, "prog.tex", 3, 3, "Undefined control sequence.", "\\undefinedlimbo", "Limbo with an \\undefinedlimbo"}},
       1},
      {"an error while druxmac.tex is read, and one after it closed",
       "(./prog.tex (./druxmac.tex\n! Missing $ inserted.\n<inserted text> \n                $\nl.12 \\def\\x{a^\n                  b}\n"
       "I've inserted a begin-math/end-math symbol since I think\n\n)\n! Too many }'s.\nl.40 }\n\n[1] )\n",
       {{error, "./druxmac.tex", 12, 12, "Missing $ inserted.", "", "\\def\\x{a^"},
        {error, "./prog.tex", 40, 40, "Too many }'s.", "", "}"}}},
      {"the innermost context is the argument, the line is the file's",
       "(prog.tex\n! Undefined control sequence.\n<argument> ...ment with \\undefinedcomment \n"
       "                                          inside \n\\drux@comment ...\\rm #1\n                  }\\fi \n"
       "l.18 ...nt with \\undefinedcomment inside }\n                                          \\6\n\n",
       {{error, "prog.tex", 18, 18, "Undefined control sequence.", "\\undefinedcomment",
         "nt with \\undefinedcomment inside }"}}},
      {"a file name broken at 79 characters is one name",
       "(prog.tex (/" + long_dir + "/macr\nos.tex\n! Undefined control sequence.\nl.2 \\x\n\n)",
       {{error, "/" + long_dir + "/macros.tex", 2, 2, "Undefined control sequence.", "\\x", "\\x"}}},
      {"boxes: their lines, their contents and displays read past",
       "(prog.tex\n\nOverfull \\hbox (12.3pt too wide) in paragraph at lines 120--125\n"
       "[]\\tenrm some text (with an open parenthesis|\n\n\\hbox(6.94444+1.94444)x1.0, glue set - 1.0\n"
       ".\\tenrm s\n.etc.\n\n\nUnderfull \\hbox (badness 10000) detected at line 7\n\\tenrm x(\n\n"
       "\\hbox(6.9+1.9)x100.0\n.\\tenrm x\n\n\nOverfull \\vbox (5.00006pt too high) detected at line 26\n\n"
       "\\vbox(6.99994+1.9999)x227.37749\n.\\hbox(0.0+0.0)x0.0\n\n"
       "Underfull \\vbox (badness 10000) has occurred while \\output is active\n\n\\vbox(643.20255+0.0)x469.75499\n\n"
       "! Undefined control sequence.\nl.130 \\y\n\n)",
       {{box, "prog.tex", 120, 125, "Overfull \\hbox (12.3pt too wide) in paragraph", "", ""},
        {box, "prog.tex", 7, 7, "Underfull \\hbox (badness 10000)", "", ""},
        {box, "prog.tex", 26, 26, "Overfull \\vbox (5.00006pt too high)", "", ""},
        {box, "prog.tex", 0, 0, "Underfull \\vbox (badness 10000) has occurred while \\output is active", "", ""},
        {error, "prog.tex", 130, 130, "Undefined control sequence.", "\\y", "\\y"}}},
      {"a runaway argument's text and a missing character are not files",
       "(prog.tex\nRunaway argument?\n{text (with a parenthesis\n! Paragraph ended before \\x was complete.\n"
       "<to be read again> \n                   \\par \nl.9 \n\nMissing character: There is no ( in font cmr10!\n"
       "! Undefined control sequence.\nl.11 \\z\n\n)\nOutput written on prog.dvi (12 pages, 3456 bytes).\n",
       {{error, "prog.tex", 9, 9, "Paragraph ended before \\x was complete.", "", ""},
        {error, "prog.tex", 11, 11, "Undefined control sequence.", "\\z", "\\z"}},
       12},
      {"errors without a line, and a count beyond any line",
       "! Emergency stop.\n<*> \\input nothere\n\n*** (job aborted, file error in nonstop mode)\n"
       "(prog.tex\n! Undefined control sequence.\nl.99999999999999999999 \\q\n\n",
       {{error, "", 0, 0, "Emergency stop.", "", ""},
        {error, "prog.tex", 1000000000, 1000000000, "Undefined control sequence.", "\\q", "\\q"}}},
      {"an error right after another, with no blank line between",
       "(prog.tex\n! I can't find file `macros'.\nl.1 \\input macros\n                  \n"
       "Please type another input file name: \n! Emergency stop.\nl.1 \\input macros\n\n",
       {{error, "prog.tex", 1, 1, "I can't find file `macros'.", "", "\\input macros"},
        {error, "prog.tex", 1, 1, "Emergency stop.", "", "\\input macros"}}},
  };
}

TEST(TexLog, EntriesAsTeXWritesThem) {
  for (const log_case &c : log_cases()) {
    SCOPED_TRACE(c.label);
    drux::tex_engine::LogReading reading = read_tex_log(c.log);
    EXPECT_EQ(reading.pages, c.pages);
    // This has to stop the test on a mismatch, because the loop below indexes both vectors with
    // the same k.
    ASSERT_EQ(reading.entries.size(), c.entries.size());
    for (size_t k = 0; k < c.entries.size(); ++k) {
      SCOPED_TRACE(k);
      const LogEntry &got = reading.entries[k];
      const log_case::wanted &want = c.entries[k];
      EXPECT_EQ(got.kind, want.kind);
      EXPECT_EQ(got.file, want.file);
      EXPECT_EQ(got.line, want.line);
      EXPECT_EQ(got.last_line, want.last_line);
      EXPECT_EQ(got.message, want.message);
      EXPECT_EQ(got.token, want.token);
      // The table leaves the last field as "" for boxes and for errors without a line. That is a
      // filler, not an expectation, so the text before the error is compared just where TeX showed
      // an "l." line.
      if (want.kind == error && want.line != 0) {
        EXPECT_EQ(got.before, want.before);
      }
    }
  }
}

// Garbage, and every cut of the real-looking logs, read without harm: no
// crash, no entry with a negative line.
TEST(TexLog, GarbageAndTruncatedLogs) {
  // The fixed seed makes a failure repeatable. The draws use the generator with % instead of a
  // library distribution, whose results may differ between standard libraries.
  std::mt19937 random(20270104);
  // Mostly characters that mean something in a log: parentheses, "!", "l.", digits, newlines and
  // letters of the box messages. About one character in four is replaced by an arbitrary byte, and
  // a length of 0 can occur too.
  std::string alphabet = "()!l.0123456789 \n\\-xOverfull hbox(Underfull at lines detected at line ";
  for (int round = 0; round < 300; ++round) {
    std::string text;
    int length = int(random() % 400);
    for (int k = 0; k < length; ++k) {
      text.push_back(random() % 4 == 0 ? char(random() % 256) : alphabet[random() % alphabet.size()]);
    }
    // 79 is TeX's usual line length, at which a full line may continue on the next. The widths 1
    // and 0 push that joining to its extremes.
    for (size_t width : {size_t(79), size_t(1), size_t(0)}) {
      // The loop binds to a member of the temporary result, which keeps the whole result alive
      // until the loop ends. Going through a function that returns a reference to the entries
      // would not.
      for (const LogEntry &e : read_tex_log(text, width).entries) {
        EXPECT_GE(e.line, 0);
        EXPECT_GE(e.last_line, e.line);
      }
    }
    // The valid header gets the random text past the first check, so the parsing of the map's body
    // is exercised. Whether the map is accepted does not matter here.
    LineMap map;
    map.parse("druxdoc line map 1\n" + text);
  }
  for (const log_case &c : log_cases()) {
    // The cuts run from the empty log to the complete one, both included.
    for (size_t cut = 0; cut <= c.log.size(); ++cut) read_tex_log(std::string_view(c.log).substr(0, cut));
  }
}

TEST(TexLog, LineMapsOfThisVersionOnly) {
  LineMap map;
  ASSERT_TRUE(map.parse("druxdoc line map 1\n@0 prog.q\n0 0\n0 1\n@1 sub dir/part.q\n1 4\n0 2\n"));
  EXPECT_EQ(map.lines(), 4u);
  std::string_view file;
  int line = 0;
  EXPECT_FALSE(map.place(1, file, line));  // "\input druxmac" comes from no line
  ASSERT_TRUE(map.place(3, file, line));
  EXPECT_EQ(file, "sub dir/part.q");
  EXPECT_EQ(line, 4);
  ASSERT_TRUE(map.place(4, file, line));
  EXPECT_EQ(file, "prog.q");
  // TeX lines count from 1, so 0 and 5 are the nearest values outside this map of four lines.
  EXPECT_FALSE(map.place(0, file, line));
  EXPECT_FALSE(map.place(5, file, line));
  EXPECT_TRUE(map.is_source("prog.q"));
  const char *refused[] = {
      "",
      "druxdoc line map 2\n@0 prog.q\n0 1\n",
      "druxdoc line map 1\n@1 prog.q\n1 1\n",   // files are numbered from 0, in order
      "druxdoc line map 1\n@0 prog.q\n1 1\n",   // no file 1
      "druxdoc line map 1\n@0 prog.q\n0 1 2\n",
      "druxdoc line map 1\n@0 prog.q\n0\n",
      "druxdoc line map 1\n@0 prog.q\n\n0 1\n",
      "druxdoc line map 1\n@0 prog.q\n0 -1\n",
  };
  for (const char *text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(map.parse(text));
    // On the first round the map still holds the four lines parsed above, so this also shows that
    // a refused text empties the map instead of leaving the old contents in use.
    EXPECT_EQ(map.lines(), 0u);
  }
}

// The consumer is a plain function without state of its own, so the records are gathered here and
// SetUp must clear them for each test.
std::vector<diagnostic_record> received;
void keep(const diagnostic_record &record) { received.push_back(record); }

// Sets up a small literate program, its TeX file, the line map between them and a macro file in a
// subdirectory. Reports are diverted from the terminal into received; the consumers and the
// located_diagnostics flag are process-wide, so TearDown has to put them back.
class TexLogReport : public whole_run::scratch_directory {
 protected:
  void SetUp() override {
    scratch_directory::SetUp();
    received.clear();
    add_diagnostic_consumer(keep);
    remove_diagnostic_consumer(print_diagnostic);
    saved_located = located_diagnostics;
    located_diagnostics = true;
    reset_diagnostics();
    whole_run::write_file("prog.q", "\\def\\x{}\nLimbo \\bad here.\n@ Text.\n@c\nint x; /* \\bad */\n");
    whole_run::write_file("prog.tex", "\\input druxmac\n\\def\\x{}\nLimbo \\bad here.\n\\M{1}Text.\n"
                                      "\\Y\\B\\&{int} \\|x;\\C{ \\bad }\\par\n\\fi\n\\end\n");
    // Seven entries for the seven lines of prog.tex. The numbers must agree: adding a line to
    // prog.tex without one here makes the map count as another file's.
    whole_run::write_file("prog.tex.lines", "druxdoc line map 1\n@0 prog.q\n0 0\n0 1\n0 2\n0 3\n0 5\n0 5\n0 5\n");
    mkdir("macros", 0777);
    // The logs name this file as plain "druxmac.tex". It is found through the {"macros"} directory
    // passed to the report, and the place then carries that path.
    whole_run::write_file("macros/druxmac.tex", "% macros\n\\def\\M#1{\\oops}\n");
  }
  void TearDown() override {
    located_diagnostics = saved_located;
    remove_diagnostic_consumer(keep);
    add_diagnostic_consumer(print_diagnostic);
    reset_diagnostics();
    scratch_directory::TearDown();
  }
  bool saved_located = false;
};

// Five entries: an error in limbo, one in a comment's argument, one inside a macro's expansion, an
// overfull box, and an error within the macro file itself.
const std::string report_log =
    "(prog.tex (druxmac.tex)\n! Undefined control sequence.\nl.3 Limbo \\bad\n               here.\n\n"
    "! Undefined control sequence.\n<argument>  \\bad\n           \nl.5 ...\\&{int} \\|x;\\C{ \\bad }\n"
    "                                 \\par\n\n"
    "! Undefined control sequence.\n\\M #1->\\oops\n            \nl.4 \\M{1}\n          Text.\n\n"
    "Overfull \\hbox (3.0pt too wide) in paragraph at lines 3--4\n[]\\tenrm Limbo|\n\n"
    "(druxmac.tex\n! Undefined control sequence.\nl.2 \\def\\M#1{\\oops\n                 }\n\n))\n"
    "Output written on prog.dvi (1 page, 200 bytes).\n";

TEST_F(TexLogReport, EachEntryAtItsLiteratePlaceWithTheTeXLineAsNote) {
  drux::tex_engine::LogTally tally = drux::tex_engine::report_tex_log(report_log, "prog.tex", {"macros"});
  EXPECT_TRUE(tally.log_found);
  EXPECT_EQ(tally.pages, 1);
  EXPECT_EQ(tally.errors, 4);
  EXPECT_EQ(tally.warnings, 1);
  struct expected {
    diagnostic_severity severity;
    const char *message, *file;
    int line, column;
    const char *tex_note;  // the note's place, "" for none
  };
  const expected wanted[] = {
      {severity_error, "\n! Undefined control sequence \\bad", "prog.q", 2, 7, "prog.tex:3"},
      {severity_error, "\n! Undefined control sequence \\bad", "prog.q", 5, 11, "prog.tex:5"},
      {severity_error, "\n! Undefined control sequence \\oops", "prog.q", 3, 1, "prog.tex:4"},
      {severity_warning, "\n! Overfull \\hbox (3.0pt too wide) in paragraph", "prog.q", 2, 1, "prog.tex:3"},
      {severity_error, "\n! Undefined control sequence \\oops", "macros/druxmac.tex", 2, 10, ""},
  };
  ASSERT_EQ(received.size(), std::size(wanted));
  for (size_t k = 0; k < received.size(); ++k) {
    SCOPED_TRACE(k);
    const diagnostic_record &r = received[k];
    EXPECT_EQ(r.severity, wanted[k].severity);
    EXPECT_EQ(r.message, wanted[k].message);
    EXPECT_TRUE(r.placed);
    EXPECT_EQ(r.where.file, wanted[k].file);
    EXPECT_EQ(r.where.line, wanted[k].line);
    EXPECT_EQ(diagnostic_column(r.where), wanted[k].column) << r.where.echo;
    std::string note = r.related.empty() ? "" : r.related[0].where.file + ":" + std::to_string(r.related[0].where.line);
    EXPECT_EQ(note, wanted[k].tex_note);
  }
  // The box spans two TeX lines, so the note's text gives the range while its place is the first
  // of them.
  EXPECT_EQ(received[3].related[0].message, "TeX read it here, in the TeX file (lines 3 to 4)");
}

// A map that does not fit the TeX file, or cannot be read, is not used: the
// entries stand at the TeX file's lines, after a warning that says why.
TEST_F(TexLogReport, AMapThatIsNotTheTeXFilesIsNotUsed) {
  // The first map is well formed but describes two lines where prog.tex has seven; the second has
  // a header that parse refuses.
  const char *maps[] = {"druxdoc line map 1\n@0 prog.q\n0 0\n0 1\n", "druxdoc line map 9\n"};
  const char *why[] = {"\n! The line map is not the TeX file's", "\n! The line map cannot be read"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    received.clear();
    reset_diagnostics();
    whole_run::write_file("prog.tex.lines", maps[k]);
    drux::tex_engine::report_tex_log(report_log, "prog.tex", {"macros"});
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0].severity, severity_warning);
    // rfind with position 0 tests for a prefix, so the warning may go on after the wanted words.
    EXPECT_EQ(received[0].message.rfind(why[k], 0), 0u) << received[0].message;
    EXPECT_EQ(received[1].where.file, "prog.tex");
    EXPECT_EQ(received[1].where.line, 3);
    EXPECT_EQ(diagnostic_column(received[1].where), 7);
  }
  // Without a map (a classic run) nothing is said about it.
  received.clear();
  reset_diagnostics();
  std::remove("prog.tex.lines");
  drux::tex_engine::report_tex_log(report_log, "prog.tex", {"macros"});
  ASSERT_FALSE(received.empty());
  // The first record is already the log's first error, which shows that no warning came before it.
  EXPECT_EQ(received[0].where.file, "prog.tex");
  EXPECT_FALSE(drux::tex_engine::report_tex_log_file("no-such.log", "prog.tex").log_found);
}

}  // namespace
