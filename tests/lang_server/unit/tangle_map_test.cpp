// The map between the tangled program and its source: built by an analysis
// of a program with a fragment used twice, a macro, an include file and a
// change file; the tangled text is the code tool's own, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "analysis.h"

namespace {

using namespace lang_server;

const char source_text[] =
    "@ Start.\n"
    "@d LIMIT 10\n"
    "@c\n"
    "int main(void)\n"
    "{ int total = LIMIT;\n"
    "  @<Add one@>@;\n"
    "  @<Add one@>@;\n"
    "  return total; }\n"
    "@ @<Add one@>=\n"
    "total   += 1;\n"
    "@i part.w\n";
const char part_text[] = "@ @c\tint   helper;\n";
const char change_text[] = "@x\n{ int total = LIMIT;\n@y\n{ int total = LIMIT + 2;\n@z\n";

// The fixture's files, in a directory removed at the end.
struct scratch {
  std::string path;
  ~scratch() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
};

std::string directory() {
  static scratch made{[] {
    char name[] = "/tmp/druxls-map-XXXXXX";
    std::string dir = mkdtemp(name);
    for (auto [file, text] : {std::pair{"prog.q", source_text}, {"part.w", part_text}, {"prog.ch", change_text}}) {
      std::ofstream(dir + "/" + file) << text;
    }
    return dir;
  }()};
  return made.path;
}

std::unique_ptr<analysis> analysed(bool with_change) {
  analysis_input input;
  input.source_path = directory() + "/prog.q";
  if (with_change) input.change_path = directory() + "/prog.ch";
  open_texts none;
  return analysis::run(input, none);
}

// The place of the n-th (from 0) occurrence of a word in a text, outside
// the line directives (they name a scratch directory, whose name is random).
size_t nth(const std::string &text, const std::string &word, int n) {
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    size_t line_start = text.rfind('\n', at);
    line_start = line_start == std::string::npos ? 0 : line_start + 1;
    if (text.compare(line_start, 5, "#line") == 0) continue;
    if (n-- == 0) return at;
  }
  return std::string::npos;
}

TEST(TangleMap, TangledTextIsTheCodeToolsOwn) {
  for (bool with_change : {false, true}) {
    auto a = analysed(with_change);
    ASSERT_TRUE(a->tangled);
    ASSERT_FALSE(a->tangled->outputs.empty());
    // The server gives the tools the files' own paths.
    std::string command = "cd " + directory() + " && " DRUXCODE " -bhp " + directory() + "/prog.q " +
                          (with_change ? directory() + "/prog.ch" : std::string("-")) + " out.c >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::stringstream written;
    written << std::ifstream(directory() + "/out.c").rdbuf();
    std::string expected = written.str();
    EXPECT_EQ(a->tangled->outputs[0].text, expected);
  }
}

TEST(TangleMap, EveryTokenLeadsBackAndAFragmentUsedTwiceLeadsToBothCopies) {
  auto a = analysed(false);
  const tangle_map &map = *a->tangled;
  const std::string &c = map.outputs[0].text;
  int part = a->file_of(directory() + "/part.w");
  ASSERT_GE(part, 0);
  struct expectation {
    const char *word;
    int copy;
    int file;  // -1 the source, else part
    int line, column;
  } cases[] = {
      {"LIMIT", 0, -1, 1, 3},    // the macro's name in its "#define"
      {"10", 0, -1, 1, 9},       // its body
      {"main", 0, -1, 3, 4},
      {"LIMIT", 1, -1, 4, 14},   // used in the code
      {"+=", 0, -1, 9, 8},       // the fragment's first copy
      {"+=", 1, -1, 9, 8},       // and its second: the same place
      {"1;", 1, -1, 9, 11},
      {"helper", 0, 1, 0, 11},   // from the include file, after a tab
      {"return", 0, -1, 7, 2},
  };
  for (const expectation &e : cases) {
    size_t at = nth(c, e.word, e.copy);
    ASSERT_NE(at, std::string::npos) << e.word;
    auto place = map.to_source({0, at + 1});  // inside the token
    ASSERT_TRUE(place) << e.word;
    EXPECT_EQ(place->file, e.file < 0 ? 0 : part) << e.word;
    EXPECT_EQ(place->line, e.line) << e.word;
    EXPECT_EQ(place->column, e.column + 1) << e.word;
  }
  // Forward: the fragment's "+=" is written twice, the macro's name once.
  auto copies = map.to_tangled({0, 9, 9});
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].offset, nth(c, "+=", 0) + 1);
  EXPECT_EQ(copies[1].offset, nth(c, "+=", 1) + 1);
  EXPECT_EQ(map.to_tangled({0, 1, 4}).size(), 1u);
  // Commentary and blanks between tokens are not code.
  EXPECT_FALSE(map.in_code({0, 0, 3}));
  EXPECT_TRUE(map.to_tangled({0, 9, 6}).empty());
  EXPECT_TRUE(map.in_code({0, 3, 5}));
}

TEST(TangleMap, ChangedLinesLeadToTheChangeFile) {
  auto a = analysed(true);
  const tangle_map &map = *a->tangled;
  const std::string &c = map.outputs[0].text;
  ASSERT_GE(a->change_file, 0);
  auto place = map.to_source({0, nth(c, "2", 0)});
  ASSERT_TRUE(place);
  EXPECT_EQ(place->file, a->change_file);
  EXPECT_EQ(place->line, 3);
  EXPECT_EQ(place->column, 22);
  auto copies = map.to_tangled({a->change_file, 3, 22});
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(c[copies[0].offset], '2');
}

}  // namespace
