// Dependency files of runs one after the other in one process: the list of
// include files, the targets and the file itself belong to one run.
#include <string>

#include "code_tool.h"
#include "driver.h"
#include "whole_run.h"

namespace {

using whole_run::program;
using whole_run::result;

// Runs both tools by turns over a few small programs and compares each later run of a program with
// its first one, so that anything carried over from the runs in between shows up as a difference.
// The fixture writes the sources and sets DRUXCAPACITY before a tool starts, and the test keeps
// the first results by label. Those are checked against literal texts once the whole order has
// run.
class DependencyFile : public whole_run::scratch_directory {
 protected:
  void SetUp() override {
    scratch_directory::SetUp();
    // The many includes fill the classic list.
    setenv("DRUXCAPACITY", "classic", 1);
    whole_run::write_file("inc.q", "@ @c\n@i sub.q\nint a;\n@ @(gen.h@>=\n#define G 1\n");
    whole_run::write_file("sub.q", "int b;\n");
    whole_run::write_file("plain.q", "@ @c\nint c;\n");
    // Stops when the include file list is full: a fatal stop in the middle
    // of the list.
    std::string many = "@ @c\n";
    // The 300 include lines name 257 different files: i % 257 is 0 again when i is 257, so m0 to
    // m42 come twice. All 257 files are written below, so the stop cannot come from a missing one.
    for (int i = 0; i < 300; i++) many += "@i m" + std::to_string(i % 257) + ".q\n";
    whole_run::write_file("many.q", many);
    for (int i = 0; i < 257; i++) whole_run::write_file("m" + std::to_string(i) + ".q", "int m;\n");
  }
  void TearDown() override {
    unsetenv("DRUXCAPACITY");
    code_tool::reset_code_tool();
    doc_tool::reset_doc_tool();
    scratch_directory::TearDown();
  }
};

TEST_F(DependencyFile, EveryRunWritesItsOwn) {
  const program code_inc{"code inc", {"druxcode", "-bhp", "+d", "inc"}, {"inc.c.d"}};
  const program code_plain{"code plain", {"druxcode", "-bhp", "+d", "plain"}, {"plain.c.d"}};
  const program code_plain_off{"code plain off", {"druxcode", "-bhp", "plain"}, {"plain.c.d"}};
  const program code_many{"code many", {"druxcode", "-bhp", "+d", "many"}, {"many.c.d"}};
  const program doc_inc{"doc inc", {"druxdoc", "-bhp", "+d", "inc"}, {"inc.tex.d"}};
  const program doc_plain{"doc plain", {"druxdoc", "-bhpx", "+d", "plain"}, {"plain.tex.d"}};
  struct step {
    const program *p;
    int (*entry)(int, char **);
  };
  auto code = code_tool::run_code_tool;
  auto doc = doc_tool::run_doc_tool;
  // code_many stops halfway, and code_plain right after it must give the same result as before;
  // code_plain_off then leaves out +d where the run before it had it.
  const step order[] = {{&code_inc, code},  {&code_plain, code}, {&code_many, code}, {&code_plain, code},
                        {&code_plain_off, code}, {&doc_inc, doc}, {&doc_plain, doc},  {&code_many, code},
                        {&doc_inc, doc},    {&code_inc, code},   {&doc_plain, doc}};
  std::map<std::string, result> first;
  for (const step &s : order) {
    SCOPED_TRACE(s.p->label);
    result r = whole_run::run(s.entry, *s.p);
    // emplace keeps the result already stored under a known label, so the comparison is with the
    // first run and not with the latest.
    auto [known, is_first] = first.emplace(s.p->label, r);
    if (!is_first) {
      EXPECT_EQ(r, known->second);
    }
  }
  EXPECT_EQ(first["code inc"].files["inc.c.d"], "inc.c gen.h: inc.q sub.q\n\nsub.q:\n");
  EXPECT_EQ(first["code plain"].files["plain.c.d"], "plain.c: plain.q\n");
  EXPECT_EQ(first["code plain off"].files["plain.c.d"], "<missing>");
  EXPECT_EQ(first["code many"].status, 101);
  EXPECT_NE(first["code many"].terminal.find("! Sorry, include file list capacity exceeded"), std::string::npos);
  EXPECT_EQ(first["code many"].files["many.c.d"], "<missing>");
  EXPECT_EQ(first["doc inc"].files["inc.tex.d"], "inc.tex inc.idx inc.scn: inc.q sub.q\n\nsub.q:\n");
  // With x switched off the .idx and .scn files drop out of the targets, unlike in doc inc.
  EXPECT_EQ(first["doc plain"].files["plain.tex.d"], "plain.tex: plain.q\n");
}

}  // namespace
