// Whole runs of the code tool inside one process: every run, after clean
// runs and after fatal stops alike, must give what the first run gives.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "code_tool.h"
#include "run_frame.h"
#include "whole_run.h"

namespace {

using whole_run::program;
using whole_run::read_file;
using whole_run::write_file;
using run_result = whole_run::result;

// A program that uses every stage: limbo with an "@l" translation, macros
// placed by "@h" after the first word, an identifier with an 8-bit byte, a named fragment, a string, a comment,
// a change file and a second output file; +s prints the statistics.
const char clean_source[] =
    "@l e9 e\n"
    "@ Macros.\n"
    "@d N 10\n"
    "@d SQ(x) ((x)*(x))\n"
    "@c\n"
    "int caf\xe9 = N;\n"
    "@h\n"
    "@<Use it@>@;\n"
    "@ @<Use it@>=\n"
    "caf\xe9 = SQ(caf\xe9); /* dropped */\n"
    "s = \"old\";\n"
    "@ @(aux.h@>=\n"
    "#define AUX 1\n";
const char clean_change[] = "@x\ns = \"old\";\n@y\ns = \"new\";\n@z\n";
const char clean_c[] =
    "/*1:*/\n"
    "#line 5 \"prog.q\"\n"
    "\n"
    "int cafe= N;\n"
    "#define N 10\n"
    "#define SQ(x) ((x) *(x) ) \n"
    "\n"
    "#line 7 \"prog.q\"\n"
    "\n"
    "/*2:*/\n"
    "#line 9 \"prog.q\"\n"
    "\n"
    "cafe= SQ(cafe);\n"
    "#line 4 \"prog.ch\"\n"
    "s= \"new\";\n"
    "#line 12 \"prog.q\"\n"
    "/*:2*/\n"
    "#line 8 \"prog.q\"\n"
    "\n"
    "/*:1*/\n";

// Stops in the second pass when its second file cannot be opened.  Its
// identifiers take the entries that the clean program gives to its 8-bit
// name, and the byte 2 inside its string leaves the writer in a string.
const char unwritable_source[] =
    "@ @c\n"
    "a b c d e f g\n"
    "s = \"\x02\";\n"
    "@ @(no/such/dir.c@>=\n"
    "x;\n";

// Stops in the first pass when token memory is full, inside an include file
// opened from a change block, in the middle of a continued preprocessor
// line: the reader's and the lexer's state are far from their start.
std::string token_filler() {
  std::string text = "#define LIST \\\n";
  for (int i = 0; i < 2400; i++) text += "a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a, \\\n";
  return text;
}

class WholeRun : public whole_run::scratch_directory {
 protected:
  void SetUp() override {
    scratch_directory::SetUp();
    // The token filler fills the classic token memory.
    setenv("DRUXCAPACITY", "classic", 1);
    write_file("prog.q", clean_source);
    write_file("prog.ch", clean_change);
    write_file("unwritable.q", unwritable_source);
    write_file("tokens.q", "@ @c\nx;\ny;\n");
    write_file("tokens.ch", "@x\ny;\n@y\n@i filler.q\n@z\n");
    write_file("filler.q", token_filler());
  }
  void TearDown() override {
    unsetenv("DRUXCAPACITY");
    code_tool::reset_code_tool();
    scratch_directory::TearDown();
  }

  static run_result run(const program &p) { return whole_run::run(code_tool::run_code_tool, p); }
};

TEST_F(WholeRun, EveryRunGivesWhatTheFirstGave) {
  const program clean{"clean", {"druxcode", "+s", "prog", "prog"}, {"prog.c", "aux.h"}};
  const program unwritable{"unwritable", {"druxcode", "unwritable"}, {"unwritable.c"}};
  const program tokens{"tokens", {"druxcode", "tokens", "tokens"}, {"tokens.c"}};
  // Clean runs one after the other, and each fatal stop followed by a clean
  // run and by itself again.  A fatal stop comes first, so that the clean
  // program's first run already follows a run that wrote other names under
  // the same entries.
  const program *order[] = {&unwritable, &clean, &clean, &tokens, &clean, &unwritable, &tokens, &clean};
  std::map<std::string, run_result> first;
  for (const program *p : order) {
    SCOPED_TRACE(p->label);
    run_result result = run(*p);
    auto [known, is_first] = first.emplace(p->label, result);
    if (!is_first) {
      EXPECT_EQ(result, known->second);
    }
  }
  EXPECT_EQ(first["clean"].status, 0);
  EXPECT_EQ(first["clean"].files["prog.c"], clean_c);
  EXPECT_EQ(first["clean"].files["aux.h"], "/*3:*/\n#line 12 \"prog.q\"\n\n#define AUX 1/*:3*/\n");
  EXPECT_NE(first["clean"].terminal.find("(No errors were found.)"), std::string::npos);
  EXPECT_EQ(first["unwritable"].status, 101);
  EXPECT_NE(first["unwritable"].terminal.find("! Cannot open output file:no/such/dir.c"), std::string::npos);
  EXPECT_EQ(first["tokens"].status, 101);
  EXPECT_NE(first["tokens"].terminal.find("! Sorry, token capacity exceeded"), std::string::npos);
}

}  // namespace
