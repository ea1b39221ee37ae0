// Diagnostics as records: what a consumer receives for messages at lines of
// the source, an include file and the change file, and for a fatal stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_tool.h"
#include "diagnostics.h"
#include "whole_run.h"

namespace {

// Collects the records of druxcode runs in one list and compares them field by field with the
// places where the faulty lines were written. SetUp registers keep as a consumer, which fills the
// list while the tool runs; the fixture's run hands back only the terminal text. The list grows
// from run to run, so a test with two runs clears it in between.
std::vector<diagnostic_record> received;
void keep(const diagnostic_record &record) { received.push_back(record); }

class DiagnosticRecords : public whole_run::scratch_directory {
 protected:
  void SetUp() override {
    scratch_directory::SetUp();
    received.clear();
    add_diagnostic_consumer(keep);
  }
  // The consumer is taken off again so that later tests in this process do not go on filling the
  // list.
  void TearDown() override {
    remove_diagnostic_consumer(keep);
    scratch_directory::TearDown();
  }
  std::string run(std::vector<std::string> args) {
    args.insert(args.begin(), "druxcode");
    return whole_run::run(code_tool::run_code_tool, {"druxcode", args, {}}).terminal;
  }
};

TEST_F(DiagnosticRecords, EachRecordSaysWhereTheReaderStood) {
  whole_run::write_file("prog.q", "@ A.\n@c\nchar *t = \"x;\n@i part.q\n@ B.\n@c\nint y;\n");
  whole_run::write_file("part.q", "@ C.\n@c\n\tchar *s = \"open;\n");
  whole_run::write_file("prog.ch", "@x\nint y;\n@y\nint y = \"z;\n@z\n@x\nnot there\n@y\n@z\n");
  std::string shown = run({"-bhp", "prog", "prog"});
  struct expected {
    line_origin origin;
    const char *file;
    int line;
    const char *message;
    const char *echo;
    int mark;
  };
  // mark counts characters from 0, a tab as one, and an open string puts it at the end of the
  // line: the echo from part.q has 17 characters, which the printer shows as column 18.
  const expected wanted[] = {
      {origin_source, "prog.q", 3, "\n! String didn't end", "char *t = \"x;", 13},
      {origin_include, "part.q", 3, "\n! String didn't end", "\tchar *s = \"open;", 17},
      {origin_change, "prog.ch", 4, "\n! String didn't end", "int y = \"z;", 11},
      {origin_change, "prog.ch", 7, "\n! Change file entry did not match", "not there", 0},
  };
  // ASSERT ends the test on a wrong count, because the loop below uses one index for both lists
  // and could run past wanted.
  ASSERT_EQ(received.size(), std::size(wanted)) << shown;
  std::string printed;
  for (size_t i = 0; i < received.size(); i++) {
    const diagnostic_record &r = received[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(r.severity, severity_error);
    EXPECT_TRUE(r.echoed);
    EXPECT_EQ(r.where.origin, wanted[i].origin);
    EXPECT_EQ(r.where.file, wanted[i].file);
    EXPECT_EQ(r.where.line, wanted[i].line);
    EXPECT_EQ(r.message, wanted[i].message);
    EXPECT_EQ(r.where.echo, wanted[i].echo);
    EXPECT_EQ(r.where.mark, wanted[i].mark);
  }
  // The terminal printer shows each record at its file, line and column, with
  // the line (a tab as one blank) and a caret under the column.
  EXPECT_NE(shown.find("part.q:3:18: error: String didn't end\n    3 |  char *s = \"open;\n      |                  ^\n"),
            std::string::npos)
      << shown;
}

TEST_F(DiagnosticRecords, AFatalStopIsOneRecordAndWarningsNameTheirSubject) {
  whole_run::write_file("prog.q", "@ A.\n@c\n@<Missing@>\n");
  run({"-bhp", "prog"});
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, "\n! Not present: <Missing>");
  EXPECT_NE(received[0].subject, 0);

  received.clear();
  run({"-bhp", "nothing"});
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].severity, severity_fatal);
  EXPECT_EQ(received[0].message, "! Cannot open input file nothing.qal");
  EXPECT_EQ(received[0].where.origin, origin_none);
}

}  // namespace
