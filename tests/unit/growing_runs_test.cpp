// Whole runs of both tools whose stores start at the classic sizes and grow
// again and again must give exactly what runs at the default sizes give:
// growing keeps every store's contents, and nothing holds a place in a
// store across its growth.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "capacity.h"
#include "code_tool.h"
#include "driver.h"
#include "whole_run.h"

namespace {

using whole_run::program;
using whole_run::result;

struct source {
  const char *name;
  std::string text;
};


// Every store of both tools well past its classic size: a line of a table
// of 20000 numbers (scraps, tokens, texts and output levels), 13000
// sections each declaring an identifier and using two others, every
// twentieth a section name (names, sections, cross-references, replacement
// texts), 2160 names sorted 60 levels deep (the sort stack), an identifier of
// 200000 characters (byte memory, more than twice its classic size at
// once), parentheses nested 600 deep (druxdoc's output levels), section
// names nested 80 deep (druxcode's stack) and 300 files named with "@(".
std::vector<source> sources() {
  std::vector<source> all;
  std::string table = "@* A table.\n@c\nint table[] = {";
  for (int i = 0; i < 20000; i++) table += (i > 0 ? "," : "") + std::to_string(i % 97);
  all.push_back({"table", table + "};\n"});
  // Numbers of one width, so that no name is a prefix of another.
  auto part = [](int i) {
    char name[32];
    std::snprintf(name, sizeof name, "@<Part %05d@>", i);
    return std::string(name);
  };
  std::string sections = "@* Sections.\n@c\nint main(void) { " + part(0) + " return 0; }\n";
  sections += "@ @c\nint aa, bb;\n";
  for (int i = 0; i < 13000; i++) {
    sections += "@ Section |v" + std::to_string(i) + "|.\n@c\nint v" + std::to_string(i) + " = aa + bb;\n";
    if (i % 20 == 0) {
      sections += "@ " + part(i) + "=\nv" + std::to_string(i) + "++;\n";
      if (i + 20 < 13000) sections += part(i + 20) + "@;\n";
    }
  }
  all.push_back({"sections", sections});
  // The index sorts these one character further at each level, with 36
  // names left waiting on the sort stack at each of 60 levels.
  std::string sorted = "@ @c\n";
  for (int level = 1; level <= 60; level++) {
    for (const char *c = "abcdefghijklmnopqrstuvwxyz0123456789"; *c != '\0'; c++) {
      sorted += "int " + std::string(size_t(level), '_') + *c + ";\n";
    }
  }
  all.push_back({"sorting", sorted});
  all.push_back({"long_name", "@ @c\nint " + std::string(200000, 'n') + " = 1;\n"});
  std::string nested = "@ @c\nint x = ";
  for (int i = 0; i < 600; i++) nested += "(\n";
  nested += "y";
  for (int i = 0; i < 600; i++) nested += ")\n";
  all.push_back({"nested", nested + ";\n"});
  std::string files = "@ @c\nint main(void) { return 0; }\n";
  for (int i = 0; i < 300; i++) files += "@ @(out" + std::to_string(i) + ".h@>=\nint w" + std::to_string(i) + ";\n";
  all.push_back({"files", files});
  return all;
}

class GrowingRuns : public whole_run::scratch_directory {
 protected:
  void SetUp() override {
    scratch_directory::SetUp();
    unsetenv("DRUXCAPACITY");
    for (const source &s : sources()) whole_run::write_file(std::string(s.name) + ".q", s.text);
  }
  void TearDown() override {
    grow_from_classic_sizes = false;
    scratch_directory::TearDown();
  }
};

TEST_F(GrowingRuns, GrowingFromSmallSizesChangesNothing) {
  // Which stores grew, for each tool.
  bool grew[2][setting_count] = {};
  for (const source &s : sources()) {
    std::string name = s.name;
    std::vector<std::string> code_outputs = {name + ".c"};
    if (name == "files") {
      for (int i = 0; i < 300; i++) code_outputs.push_back("out" + std::to_string(i) + ".h");
    }
    const program code{s.name, {"druxcode", name}, code_outputs};
    const program doc{s.name, {"druxdoc", name}, {name + ".tex", name + ".idx", name + ".scn"}};
    using entry_point = int (*)(int, char **);
    const std::pair<const program *, entry_point> runs[] = {{&code, code_tool::run_code_tool},
                                                            {&doc, doc_tool::run_doc_tool}};
    for (const auto &[p, entry] : runs) {
      SCOPED_TRACE(std::string(p->args[0]) + " " + s.name);
      grow_from_classic_sizes = false;
      result at_default = whole_run::run(entry, *p);
      EXPECT_EQ(at_default.status, 0) << at_default.terminal;
      grow_from_classic_sizes = true;
      result grown = whole_run::run(entry, *p);
      EXPECT_EQ(grown, at_default) << grown.terminal;
      int tool = p == &code ? code_tool_kind : doc_tool_kind;
      for (int k = 0; k < setting_count; k++) {
        if (capacity.size[k] > classic_capacities(tool).size[k]) grew[tool][k] = true;
      }
    }
  }
  const capacity_setting code_stores[] = {setting_name,  setting_byte_memory, setting_section_number, setting_token,
                                          setting_text, setting_stack,       setting_output_files};
  const capacity_setting doc_stores[] = {setting_name,  setting_byte_memory, setting_cross_reference,
                                         setting_section_number, setting_token, setting_text,
                                         setting_scrap, setting_stack,       setting_sorting};
  for (capacity_setting k : code_stores) EXPECT_TRUE(grew[code_tool_kind][k]) << "druxcode " << capacity_settings[k].name;
  for (capacity_setting k : doc_stores) EXPECT_TRUE(grew[doc_tool_kind][k]) << "druxdoc " << capacity_settings[k].name;
}

}  // namespace
