// The code tool's replacement texts as the first pass stores them in token
// memory, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "code_tool.h"
#include "name_table.h"
#include "run_frame.h"
#include "source_reader.h"

namespace {

using namespace code_tool;

using bytes = std::vector<int>;

void write_file(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

class FirstPass : public testing::Test {
 protected:
  void SetUp() override {
    reset_code_tool();
    set_up_code_tool();
    init_name_table();
  }
  void TearDown() override { reset_code_tool(); }

  // Runs the first pass over a source held in a file of its own, so that
  // tests running side by side never share one.
  static std::string run(const std::string &file, const std::string &source) {
    std::string path = testing::TempDir() + file;
    write_file(path, source);
    source_name = path;
    change_name = null_device_name;
    testing::internal::CaptureStdout();
    first_pass();
    testing::internal::GetCapturedStdout();
    return path;
  }
  static bytes text(int t) {
    return bytes(token_mem + text_table[t].tokens_begin, token_mem + text_table[t + 1].tokens_begin);
  }
  // The two bytes of a reference to the identifier s.
  static bytes ref(const char *s) {
    int p = lookup_identifier(s, nullptr, 0);
    return {0x80 + p / 256, p % 256};
  }
  static bytes join(std::initializer_list<bytes> parts) {
    bytes all;
    for (const bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }
};

TEST_F(FirstPass, TwoByteTokensKeepTheirRanges) {
  const struct {
    int value;
    bytes stored;
  } cases[] = {
      {identifier_ref + 255, {0x80, 0xFF}}, {identifier_ref + 256, {0x81, 0x00}}, {section_ref + 5, {0xA8, 0x05}},
      {macro_output_mark, {0xCF, 0xFF}},    {line_mark, {0xD0, 0x00}},            {section_mark + 300, {0xD1, 0x2C}},
      {section_mark + max_marked_section, {0xFF, 0xFF}},
  };
  for (const auto &c : cases) {
    uint32_t begin = token_next;
    append_two_byte_token(c.value);
    EXPECT_EQ(bytes(token_mem + begin, token_mem + token_next), c.stored) << c.value;
  }
}

TEST_F(FirstPass, MacrosStoreNameBlankAndBody) {
  run("macros.q", "@ @d N 10\n@d f(x) (x)\n@d E\n@c\n");
  // A macro without parameters gets a verbatim blank after its name; every
  // ")" of a body is followed by a blank.
  EXPECT_EQ(text(1), join({ref("N"), {2, ' ', 2}, {3, '1', '0', 3}, {10}}));
  EXPECT_EQ(text(2), join({ref("f"), {'('}, ref("x"), {')', ' ', '('}, ref("x"), {')', ' ', 10}}));
  EXPECT_EQ(text(3), join({ref("E"), {2, ' ', 2}, {10}}));
  for (int t = 1; t <= 3; t++) EXPECT_EQ(text_table[t].link, 0) << t;
}

TEST_F(FirstPass, CodeStartsWithSectionAndLineMarks) {
  std::string name = run("marks.q", "@ @c\n@ @c\nx;\n@ @<A@>=\ny;\n@ @<A@>+=\n");
  bytes file = ref(name.c_str());
  // An empty C part still gets both marks.
  EXPECT_EQ(text(1), join({{0xD0, 0x01}, {0xD0, 0x00, 0x00, 0x01}, file, {10}}));
  EXPECT_EQ(text(2), join({{0xD0, 0x02}, {0xD0, 0x00, 0x00, 0x02}, file, {10}, ref("x"), {';', 10}}));
  // The unnamed pieces are chained from record 0; the pieces of A from its name.
  EXPECT_EQ(text_table[0].link, 1);
  EXPECT_EQ(text_table[1].link, 2);
  EXPECT_EQ(text_table[2].link, chain_end);
  name_index a = lookup_section_name("A", "A", false);
  EXPECT_EQ(name_dir[a].value, 3u);
  EXPECT_EQ(text_table[3].link, 4);
  EXPECT_EQ(text_table[4].link, chain_end);
  EXPECT_EQ(text(4), join({{0xD0, 0x04}, {0xD0, 0x00, 0x00, 0x06}, file}));
}

}  // namespace
