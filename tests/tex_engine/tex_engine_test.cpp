// The bundled TeX engine through its library: documents that push on the
// host calls (long lines, odd file names, files written outside the output
// directory, a job that never ends properly, runaway recursion) come out
// without a crash, and TeX's errors and boxes are reported at the file and
// line TeX was reading.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "diagnostics.h"
#include "tex_engine.h"
#include "terminal.h"

namespace fs = std::filesystem;
using drux::tex_engine::Job;
using drux::tex_engine::Outcome;
using drux::tex_engine::typeset;

namespace {

std::vector<diagnostic_record> received;
void keep(const diagnostic_record &record) { received.push_back(record); }

void write_file(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TexEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short: the engine takes file names of at most 68 characters.
    static int count = 0;
    dir = fs::temp_directory_path() / ("dte-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    fs::remove_all(dir);
    fs::create_directories(dir);
    received.clear();
    add_diagnostic_consumer(keep);
    located_diagnostics = true;
    terminal_silenced = true;
    reset_diagnostics();
  }
  void TearDown() override {
    remove_diagnostic_consumer(keep);
    terminal_silenced = false;
    if (!getenv("KEEP")) fs::remove_all(dir);
  }
  Outcome run(const std::string &text, const std::string &job = "doc") {
    write_file(dir / (job + ".tex"), text);
    return typeset(Job{dir / (job + ".tex"), dir / "out"});
  }
  fs::path dir;
};

TEST_F(TexEngine, ThePlainFormatIsThereAndAPageComesOut) {
  fs::create_directories(dir / "out");
  Outcome o = run("Hello, world.\n\\bye\n");
  EXPECT_TRUE(o.dvi_written);
  EXPECT_EQ(o.pages, 1);
  EXPECT_EQ(o.errors, 0);
  EXPECT_EQ(o.warnings, 0);
  EXPECT_TRUE(received.empty());
  std::string dvi = read_file(o.dvi_file);
  ASSERT_GE(dvi.size(), 2u);
  EXPECT_EQ(dvi[0], '\xf7');  // pre
  EXPECT_NE(read_file(o.log_file).find("Output written on doc.dvi (1 page"), std::string::npos);
}

// Inputs at the edges of what the host calls handle: each must typeset
// without a crash, with the pages and errors given.
TEST_F(TexEngine, DocumentsAtTheEdgesOfTheHostCalls) {
  struct Case {
    const char *name;
    std::string text;
    bool dvi;
    int pages;
    int min_errors;
  };
  const std::string long_line(20000, 'x');
  std::string deep_groups;
  for (int i = 0; i < 100; ++i) deep_groups += std::string(1000, '{') + "\n";
  deep_groups += "x\n\\bye\n";
  const Case cases[] = {
      // TeX's line buffer holds 5000 characters: a longer line is cut.
      {"long line", "A" + long_line + "\n\\bye\n", true, 1, 0},
      {"line ends of CR LF", "One\r\ntwo\r\n\r\nthree\r\n\\bye\r\n", true, 1, 0},
      {"NUL and bytes above 127", std::string("a\0b\x80\xff c\n\\bye\n", 13), true, 1, 0},
      // TeX stops the job on a name with a directory it cannot open.
      {"an input file that is a directory", "\\input /\n\\bye\n", false, 0, 1},
      // A file \input cannot find is read as empty (reported) and the job goes on.
      {"an input file that is not there", "Text.\n\\input nothere\n\\bye\n", true, 1, 1},
      {"an input file name of 400 characters", "Text.\n\\input " + std::string(400, 'n') + "\n\\bye\n", true, 1, 1},
      {"no \\bye: the job still ends", "A page.\n", true, 1, 0},
      {"runaway recursion", "\\def\\a{x\\a\\a}\\a\n\\bye\n", false, 0, 1},
      {"groups deeper than TeX allows", deep_groups, false, 0, 1},
      {"\\openin of a file that is not there",
       "\\newread\\r \\openin\\r=nothere \\ifeof\\r absent\\else present\\fi\n\\bye\n", true, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    received.clear();
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    Outcome o = run(c.text);
    EXPECT_EQ(o.dvi_written, c.dvi);
    EXPECT_EQ(o.pages, c.pages);
    EXPECT_GE(o.errors, c.min_errors);
    if (c.min_errors == 0) {
      EXPECT_EQ(o.errors, 0) << read_file(o.log_file);
    }
    EXPECT_TRUE(fs::is_regular_file(o.log_file));
  }
}

// \openout writes under the output directory: a name that is absolute or
// climbs out with ".." is written there under its last component.
TEST_F(TexEngine, WrittenFilesStayInTheOutputDirectory) {
  fs::create_directories(dir / "out");
  fs::path outside = dir / "outside.txt";
  std::string text = "\\immediate\\openout1=" + outside.string() +
                     "\n\\immediate\\write1{absolute}\\immediate\\closeout1\n"
                     "\\immediate\\openout2=../climbed.txt \\immediate\\write2{climbed}\\immediate\\closeout2\n"
                     "\\immediate\\openout3=kept.txt \\immediate\\write3{kept}\\immediate\\closeout3\n"
                     "\\newread\\r \\openin\\r=kept.txt \\read\\r to\\x \\message{[\\x]}\n\\bye\n";
  Outcome o = run(text);
  EXPECT_EQ(o.errors, 0) << read_file(o.log_file);
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(dir / "climbed.txt"));
  EXPECT_EQ(read_file(dir / "out" / "outside.txt"), "absolute\n");
  EXPECT_EQ(read_file(dir / "out" / "climbed.txt"), "climbed\n");
  // A file written in the run is read back in it.
  EXPECT_NE(read_file(o.log_file).find("[kept ]"), std::string::npos) << read_file(o.log_file);
}

// Errors at the line TeX was reading, in the job's file or a file it
// input; an overfull box as a warning at its paragraph's first line.
TEST_F(TexEngine, ErrorsAndBoxesStandAtTheirLines) {
  fs::create_directories(dir / "out");
  write_file(dir / "sub" / "macros.tex", "\\def\\ok{fine}\n\\undefinedinmacros\n");
  // A file name that TeX breaks across the log's lines: the message before
  // it fills most of the line.
  std::string deep = "a-directory-of-forty-characters-and-more";
  write_file(dir / deep / "more.tex", "\n\n\\alsoundefined\n");
  Outcome o = run("Some text.\n\\input sub/macros\n\\hbox to 10pt{Overfull text}\n\\message{" + std::string(60, 'm') +
                  "}\\input " + deep + "/more\nHere is \\nosuchmacro{} here.\n\\bye\n");
  EXPECT_TRUE(o.dvi_written);
  EXPECT_EQ(o.errors, 3);
  EXPECT_EQ(o.warnings, 1);
  struct Expected {
    diagnostic_severity severity;
    std::string file_end;
    int line, column;
    std::string message;
  };
  const Expected wanted[] = {
      {severity_error, "sub/macros.tex", 2, 1, "! Undefined control sequence"},
      {severity_warning, "doc.tex", 3, 1, "! Overfull \\hbox (45.02791pt too wide)"},
      {severity_error, deep + "/more.tex", 3, 1, "! Undefined control sequence"},
      {severity_error, "doc.tex", 5, 9, "! Undefined control sequence"},
  };
  ASSERT_EQ(received.size(), std::size(wanted)) << read_file(o.log_file);
  for (size_t i = 0; i < received.size(); ++i) {
    SCOPED_TRACE(i);
    const diagnostic_record &r = received[i];
    EXPECT_EQ(r.severity, wanted[i].severity);
    EXPECT_TRUE(r.placed);
    EXPECT_TRUE(r.where.file.ends_with(wanted[i].file_end)) << r.where.file;
    EXPECT_EQ(r.where.line, wanted[i].line);
    EXPECT_EQ(diagnostic_column(r.where), wanted[i].column);
    std::string message = r.message.substr(r.message.find_first_not_of('\n'));
    EXPECT_TRUE(message.starts_with(wanted[i].message)) << message;
  }
  EXPECT_EQ(received[3].where.echo, "Here is \\nosuchmacro{} here.");
}

// TeX stops on its hundredth error in a paragraph without finishing the DVI
// file, and without writing what its buffer holds; every page it had
// shipped out is kept, the same as without the error, with a postamble.
// Documents of a few pages (nothing written to the file yet), and of more
// (the buffer's halves written several times over).
TEST_F(TexEngine, PagesShippedBeforeAFatalErrorAreKept) {
  fs::create_directories(dir / "out");
  auto be = [](const std::string &d, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | uint8_t(d[at + size_t(i)]);
    return v;
  };
  for (int pages : {1, 3, 7, 60, 150}) {
    SCOPED_TRACE(pages);
    received.clear();
    std::string text;
    for (int i = 0; i < pages; ++i) {
      text += "Page " + std::to_string(i);
      for (int k = 0; k < 40 + i % 97; ++k) text += " w" + std::to_string(k * i % 13);
      text += "\\vfill\\eject\n";
    }
    Outcome whole = run(text + "\\bye\n", "whole");
    Outcome o = run(text + "\\def\\x{\\undefinedthing\\x}\\x\n\\bye\n");
    ASSERT_TRUE(o.dvi_written) << read_file(o.log_file);
    EXPECT_EQ(o.pages, pages);
    EXPECT_GE(o.errors, 1);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().message, "! TeX stopped before the end of the document: doc.dvi holds the " +
                                           std::to_string(pages) + (pages == 1 ? " page" : " pages") + " it had written");
    std::string dvi = read_file(o.dvi_file), good = read_file(whole.dvi_file);
    ASSERT_GE(dvi.size(), 20u);
    EXPECT_EQ(dvi.size() % 4, 0u);
    // post_post, the identification byte 2, then 223s; it points at post,
    // which counts the pages and points at the last page's bop.
    size_t id_at = dvi.find_last_not_of('\xdf');
    ASSERT_TRUE(id_at != std::string::npos && id_at >= 5);
    EXPECT_EQ(dvi[id_at], 2);
    EXPECT_EQ(uint8_t(dvi[id_at - 5]), 249);
    size_t post = be(dvi, id_at - 4, 4);
    ASSERT_LT(post + 29, dvi.size());
    EXPECT_EQ(uint8_t(dvi[post]), 248);
    EXPECT_EQ(int(be(dvi, post + 27, 2)), pages);
    EXPECT_EQ(uint8_t(dvi[be(dvi, post + 1, 4)]), 139);
    // The pages are those of the run without the error (after the
    // preamble, which holds the time).
    size_t pages_at = 15 + uint8_t(dvi[14]);
    ASSERT_LE(post, good.size());
    EXPECT_TRUE(dvi.compare(pages_at, post - pages_at, good, pages_at, post - pages_at) == 0);
  }
}

// With SOURCE_DATE_EPOCH the clock TeX reads is that time: the same
// document makes the same DVI file twice.
TEST_F(TexEngine, SourceDateEpochMakesTheSameFileTwice) {
  fs::create_directories(dir / "out");
  ::setenv("SOURCE_DATE_EPOCH", "946684800", 1);  // 2000-01-01 00:00 UTC
  Outcome first = run("\\message{\\the\\year-\\the\\month-\\the\\day/\\the\\time}Dated.\n\\bye\n");
  std::string dvi = read_file(first.dvi_file);
  Outcome second = run("\\message{\\the\\year-\\the\\month-\\the\\day/\\the\\time}Dated.\n\\bye\n");
  ::unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(read_file(second.dvi_file), dvi);
  EXPECT_NE(read_file(second.log_file).find("2000-1-1/0"), std::string::npos) << read_file(second.log_file);
}

TEST_F(TexEngine, AnOldDviIsNotTakenForThisRunsAndAMissingFileIsReported) {
  fs::create_directories(dir / "out");
  write_file(dir / "out" / "doc.dvi", "old");
  Outcome o = run("\\input nothere\n\\bye\n");
  EXPECT_FALSE(o.dvi_written);
  EXPECT_FALSE(fs::exists(dir / "out" / "doc.dvi"));
  ASSERT_FALSE(received.empty());
  // TeX's log does not say where the \input stood.
  EXPECT_EQ(received[0].message, "! I can't find file `nothere.tex' (read as an empty file).");
  EXPECT_FALSE(received[0].placed);
}

}  // namespace
