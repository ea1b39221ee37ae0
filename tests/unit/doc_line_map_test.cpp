// druxdoc's line map: each line of the TeX file names the literate line it
// came from, for limbo, commentary, an include file, the change file, a
// macro, code, a comment that runs over two lines and a section name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "doc_tool.h"
#include "driver.h"
#include "whole_run.h"

namespace {

// Splits at newlines and drops them. A newline at the end of the text adds no empty last element,
// while empty lines inside it are kept, so index k holds line k + 1.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class DocLineMap : public whole_run::scratch_directory {};

TEST_F(DocLineMap, EachTeXLineNamesTheLiterateLineItCameFrom) {
  whole_run::write_file("prog.q",
                        "\\def\\title{MAP}\n"                         // 1
                        "Limbo text.\n"                               // 2
                        "@ Commentary on the first line,\n"           // 3
                        "and on a second.\n"                          // 4
                        "@i part.q\n"                                 // 5
                        "@ A line the change file replaces.\n"        // 6
                        "@d LIMIT 10 /* the most */\n"                // 7
                        "@<Global variables@>=\n"                     // 8
                        "int count; /* a comment that goes on\n"      // 9
                        "  over two lines */\n"                       // 10
                        "@ @c\n"                                      // 11
                        "int main(void) {\n"                          // 12
                        "  @<Set up the counters@>@;\n"               // 13
                        "  return 0;\n"                               // 14
                        "}\n");                                       // 15
  whole_run::write_file("part.q", "@ The included section,\nits second line.\n");
  whole_run::write_file("prog.ch", "@x\n@ A line the change file replaces.\n@y\n@ From the change file.\n@z\n");
  // A capacity setting inherited from the environment must not reach the run.
  unsetenv("DRUXCAPACITY");
  whole_run::result r = whole_run::run(doc_tool::run_doc_tool, {"druxdoc", {"druxdoc", "prog", "prog"},
                                                                {"prog.tex", "prog.tex.lines"}});
  ASSERT_EQ(r.status, 0) << r.terminal;
  std::vector<std::string> tex = lines_of(r.files["prog.tex"]);
  std::vector<std::string> map = lines_of(r.files["prog.tex.lines"]);
  ASSERT_FALSE(map.empty());
  EXPECT_EQ(map[0], "druxdoc line map 1");
  // The map's files and records; one record for each TeX line.
  std::vector<std::string> files;
  // A record begins with the number of a file, counted from 0 in the order of the @ lines. If
  // part.q is the second of them, the record "1 2" becomes part.q:2.
  std::vector<std::string> places;
  for (size_t k = 1; k < map.size(); ++k) {
    if (map[k][0] == '@') {
      files.push_back(map[k].substr(map[k].find(' ') + 1));
      continue;
    }
    size_t blank = map[k].find(' ');
    // at() throws if a record refers to a file that no earlier @ line has named.
    places.push_back(files.at(std::stoul(map[k].substr(0, blank))) + ":" + map[k].substr(blank + 1));
  }
  // From here on places[k] belongs to tex[k]; with unequal counts the lookups below could read
  // past the end.
  ASSERT_EQ(places.size(), tex.size());
  EXPECT_EQ(places[0], "prog.q:0");  // "\input druxmac"
  struct expected {
    const char *tex_text;  // the TeX line that holds this
    const char *place;
  };
  const expected wanted[] = {
      {"\\def\\title{MAP}", "prog.q:1"},
      {"Limbo text.", "prog.q:2"},
      {"Commentary on the first line,", "prog.q:3"},
      {"and on a second.", "prog.q:4"},
      {"The included section,", "part.q:1"},
      {"its second line.", "part.q:2"},
      {"From the change file.", "prog.ch:4"},
      {"\\D$\\.{LIMIT}$", "prog.q:7"},
      {"Global variables\\X", "prog.q:8"},
      // A comment is one TeX line: the place of its end.
      {"a comment that goes on", "prog.q:10"},
      {"\\\\{main}", "prog.q:12"},
      {"Set up the counters", "prog.q:13"},
      {"\\&{return}", "prog.q:14"},
  };
  // Each search starts at the top and takes the first TeX line that holds the text, so a text must
  // not occur earlier than the line it is meant for.
  for (const expected &w : wanted) {
    SCOPED_TRACE(w.tex_text);
    size_t k = 0;
    while (k < tex.size() && tex[k].find(w.tex_text) == std::string::npos) ++k;
    // k equals tex.size() when no line matched, and places[k] must not be read then.
    ASSERT_LT(k, tex.size()) << r.files["prog.tex"];
    EXPECT_EQ(places[k], w.place) << tex[k];
  }
}

}  // namespace
