// Whole runs of the documentation tool inside one process: every run, after
// clean runs and after fatal stops alike, must give what the first run gave.
#include <string>

#include "driver.h"
#include "whole_run.h"

namespace {

using whole_run::program;
using whole_run::result;

// A program that uses every stage: a format definition in limbo, an 8-bit
// identifier, macros, a changed section, named sections with footnotes, a
// comment with C text, tracing, an index entry and a starred section; +s
// prints the statistics.
const char clean_source[] =
    "\\def\\title{Runs}\n"
    "@s myint int\n"
    "@* Start. Uses |@<Part@>| and @^an entry@>.\n"
    "@d N 10\n"
    "@d SQ(x) ((x)*(x))\n"
    "@c\n"
    "myint caf\xe9 = SQ(N); /* see |caf\xe9| */\n"
    "@<Part@>@;\n"
    "@ @<Part@>=\n"
    "@2 if (caf\xe9 > 0) s = \"old\"; else s = 0;\n"
    "@ The end.\n";
const char clean_change[] = "@x\n@ The end.\n@y\n@ The changed end.\n@z\n";

// Stops in the second pass: parentheses nested so deep that writing the
// translation runs out of output levels, with tracing still on from the
// clean program if anything leaked.
std::string stack_filler() {
  std::string text = "@ @c\nx = ";
  for (int i = 0; i < 450; i++) text += "(\n";
  text += "y";
  for (int i = 0; i < 450; i++) text += ")\n";
  return text + ";\n";
}

// Stops in the first pass when the sections run out, in the middle of a
// section name and a preprocessor line.
std::string section_filler() {
  std::string text = "@ @c\n#define X @<Name@> \\\n";
  for (int i = 0; i < 2000; i++) text += "@ x\n";
  return text;
}

class DocWholeRun : public whole_run::scratch_directory {
 protected:
  void SetUp() override {
    scratch_directory::SetUp();
    // The stack and section fillers fill the classic sizes.
    setenv("DRUXCAPACITY", "classic", 1);
    whole_run::write_file("prog.q", clean_source);
    whole_run::write_file("prog.ch", clean_change);
    whole_run::write_file("stack.q", stack_filler());
    whole_run::write_file("sections.q", section_filler());
  }
  void TearDown() override {
    unsetenv("DRUXCAPACITY");
    doc_tool::reset_doc_tool();
    scratch_directory::TearDown();
  }
};

TEST_F(DocWholeRun, EveryRunGivesWhatTheFirstGave) {
  const program clean{"clean", {"druxdoc", "+s", "prog", "prog"}, {"prog.tex", "prog.idx", "prog.scn"}};
  const program stack{"stack", {"druxdoc", "stack"}, {"stack.tex"}};
  const program sections{"sections", {"druxdoc", "sections"}, {"sections.tex"}};
  const program *order[] = {&clean, &clean, &stack, &clean, &sections, &clean, &stack, &sections, &clean};
  std::map<std::string, result> first;
  for (const program *p : order) {
    SCOPED_TRACE(p->label);
    result r = whole_run::run(doc_tool::run_doc_tool, *p);
    auto [known, is_first] = first.emplace(p->label, r);
    if (!is_first) {
      EXPECT_EQ(r, known->second);
    }
  }
  const result &c = first["clean"];
  EXPECT_EQ(c.status, 0);
  EXPECT_NE(c.terminal.find("Tracing after l. 11:"), std::string::npos);
  EXPECT_NE(c.terminal.find("Memory usage statistics:"), std::string::npos);
  EXPECT_NE(c.files.at("prog.tex").find("\\ch 3\\*."), std::string::npos);
  EXPECT_NE(c.files.at("prog.idx").find("\\I{an entry}, 1."), std::string::npos);
  EXPECT_EQ(first["stack"].status, 101);
  EXPECT_NE(first["stack"].terminal.find("! Sorry, stack capacity exceeded"), std::string::npos);
  EXPECT_EQ(first["sections"].status, 101);
  EXPECT_NE(first["sections"].terminal.find("! Sorry, section number capacity exceeded"), std::string::npos);
}

}  // namespace
