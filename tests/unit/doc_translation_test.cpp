// Translation to TeX: texts in token memory walked through the output levels
// and written as TeX, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "cross_references.h"
#include "driver.h"
#include "whole_run.h"
#include "lexer.h"
#include "output_file.h"
#include "scraps.h"
#include "section_output.h"
#include "tex_output.h"
#include "translation.h"

namespace {

using whole_run::stopped_run;

using namespace doc_tool;
using tokens = std::vector<int>;

tokens chars(const std::string &s) { return tokens(s.begin(), s.end()); }

tokens operator+(tokens a, const tokens &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

[[noreturn]] void throw_run_ended(int status) { throw run_ended{status}; }

void write_file(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::string read_file(const std::string &path) {
  std::string all;
  put_outputs_in_place();  // outputs finished outside a whole run
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return all;
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) all.append(block, n);
  std::fclose(f);
  return all;
}

class DocTranslation : public testing::Test {
 protected:
  void SetUp() override {
    choose_capacities(doc_tool_kind, "classic");
    set_up_doc_tool();
    init_name_table();
    run_exit_hook = throw_run_ended;
    option_flags['f'] = 1;
    pass_number = 2;
    doing_format = false;
    open_source("");
    tex_path = base_path() + ".tex";
    ASSERT_TRUE(open_output(*tex, tex_path.c_str()));
    active_output = tex.get();
    tex_line_pos = 0;
    reset_output_stack();
  }
  void TearDown() override {
    discard_open_outputs();
    source_open = false;
  }

  // File names are short: the front end keeps at most 55 characters.
  static std::string base_path() { return testing::TempDir() + "dtra" + std::to_string(getpid()); }

  // The lexer reads this text next; the input ends after it.
  static void open_source(const std::string &text) {
    std::string path = base_path() + ".q";
    write_file(path, text);
    source_name = path;
    change_name = null_device_name;
    open_sources();
  }

  // The lines written since the last call and the line still being
  // assembled; both are then emptied.
  std::string written() {
    close_output(*tex);
    std::string all = read_file(tex_path) + std::string(tex_line + 1, size_t(tex_line_pos));
    EXPECT_TRUE(open_output(*tex, tex_path.c_str()));
    active_output = tex.get();
    tex_line_pos = 0;
    return all;
  }

  // Writes the given tokens as a translation in outer mode.
  std::string emit(const tokens &ts) {
    reset_output_stack();
    for (int t : ts) append_token(token(t));
    emit_translation();
    return written();
  }

  // Closes the tokens appended since the last text as a text of its own.
  static int make_text(const tokens &ts) {
    for (int t : ts) append_token(token(t));
    close_text();
    return text_ptr - 1;
  }

  std::unique_ptr<output_file> tex = std::make_unique<output_file>();
  std::string tex_path;
};

TEST_F(DocTranslation, IdentifierForms) {
  const struct {
    const char *word;
    int kind;
    int token_class;
    bool in_format;
    const char *tex;
  } cases[] = {
      {"i", kind_ordinary, ident_ref, false, "\\|i"},
      {"x_1", kind_ordinary, ident_ref, false, "\\\\{x\\_1}"},
      {"EOF", kind_ordinary, ident_ref, false, "\\.{EOF}"},
      {"A_B$1", kind_ordinary, ident_ref, false, "\\.{A\\_B\\$1}"},
      {"_", kind_ordinary, ident_ref, false, "\\|\\_"},
      {"$", kind_function_template, ident_ref, false, "\\|\\$"},
      {"NULL", kind_custom, ident_ref, false, "\\NULL"},
      {"NULL", kind_custom, ident_ref, true, "\\.{NULL}"},
      {"a_b$c", kind_custom, ident_ref, false, "\\axbXc"},
      {"and", cat_alfop, reserved_ref, false, "\\Xand"},
      {"not_eq", cat_alfop, reserved_ref, true, "\\Xnotxeq"},
      {"int", cat_raw, reserved_ref, false, "\\&{int}"},
      {"q", cat_raw, reserved_ref, false, "\\&q"},
      // A format definition writes even a reserved word as an identifier.
      {"int", cat_raw, ident_ref, false, "\\\\{int}"},
  };
  for (const auto &c : cases) {
    name_index p = lookup_identifier(c.word, nullptr, c.kind);
    doing_format = c.in_format;
    EXPECT_EQ(emit({int(c.token_class + p)}), c.tex) << c.word;
  }
}

TEST_F(DocTranslation, BreaksIndentsAndCancels) {
  const struct {
    tokens ts;
    const char *tex;
  } cases[] = {
      // The strongest of a run of breaks is written, then the line ends.
      {{'a', force_tok, space_break_tok, 'b'}, "a\\6\nb"},
      {{'a', space_break_tok, big_force_tok, 'b'}, "a\\7\nb"},
      {{'a', space_break_tok, ' ', 'b'}, "a\\5\nb"},
      {{'a', force_tok, inserted_tok, big_force_tok, 'b'}, "a\\7\nb"},
      {{'a', force_tok, opt_break_tok, '9', 'b'}, "a\\6\nb"},
      // Indents seen in the run go before the break.
      {{'a', force_tok, indent_tok, indent_tok, outdent_tok, 'b'}, "a\\1\\6\nb"},
      {{'a', force_tok, outdent_tok, 'b'}, "a\\2\\6\nb"},
      // A break at the end of the text does not end the line.
      {{'a', force_tok}, "a\\6"},
      // A backup ends the run and is written after it.
      {{'a', force_tok, backup_tok, 'b'}, "a\\6\n\\4b"},
      // A cancel drops the breaks, keeping the indents seen before it.
      {{'a', force_tok, indent_tok, cancel_tok, 'b'}, "a\\1b"},
      {{'a', big_force_tok, cancel_all_tok, 'b'}, "ab"},
      {{'a', cancel_tok, force_tok, outdent_tok, outdent_tok, backup_tok, opt_break_tok, '0', 'b'}, "a\\2\\2b"},
      {{'a', cancel_tok, ' ', 'b'}, "a b"},
      {{'a', cancel_all_tok, ' ', force_tok, inserted_tok, ' ', 'b'}, "ab"},
      // Right after "\Y\B" a break is dropped.
      {chars("\\Y\\B") + tokens{force_tok, indent_tok, 'b'}, "\\Y\\Bb"},
      {chars("\\Y\\B ") + tokens{force_tok, 'b'}, "\\Y\\B \\6\nb"},
      // Simple controls.
      {{indent_tok, outdent_tok, backup_tok, preproc_tok}, "\\1\\2\\4\\8"},
      {{opt_break_tok, '0', opt_break_tok, '5'}, "\\3{-1}\\35"},
      // Tokens that write nothing, or something fixed.
      {{null_tok, inserted_tok, qualifier_tok, 'a', math_rel_tok}, "a\\MRL{"},
      {{quoted_byte_tok, 0xE9, quoted_byte_tok, force_tok}, "\xE9\x8F"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(emit(c.ts), c.tex) << c.tex;
  }
  option_flags['f'] = 0;
  EXPECT_EQ(emit({opt_break_tok, '0'}), "\\30");
}

TEST_F(DocTranslation, InnerModeWritesBreaksAsSpaces) {
  const struct {
    tokens ts;
    const char *tex;
  } cases[] = {
      {{'a', force_tok, 'b'}, "a b"},
      {{'a', big_force_tok, space_break_tok, indent_tok, 'b'}, "a b"},
      {{'a', force_tok}, "a"},
      {{indent_tok, 'a', opt_break_tok, '0', outdent_tok, backup_tok, preproc_tok, 'b'}, "ab"},
      {{'a', force_tok, indent_tok, cancel_tok, 'b'}, "a\\1b"},
  };
  for (const auto &c : cases) {
    empty_stores();
    int inner = make_text(c.ts);
    EXPECT_EQ(emit({inner_text_ref + inner}), c.tex) << c.tex;
  }
  // An outer text entered from inner mode stays inner; leaving the inner
  // text brings outer mode back.
  empty_stores();
  int t = make_text({'a', force_tok, 'b'});
  int inner = make_text({text_ref + t});
  EXPECT_EQ(emit({inner_text_ref + inner, force_tok, 'c'}), "a b\\6\nc");
}

TEST_F(DocTranslation, NestedTexts) {
  empty_stores();
  int a = make_text(chars("a"));
  int b = make_text(tokens{text_ref + a} + chars("b") + tokens{text_ref + a});
  EXPECT_EQ(emit({text_ref + b, text_ref + a}), "abaa");
  EXPECT_EQ(max_stack_ptr, 3);
}

TEST_F(DocTranslation, UnfinishedAndCorruptTextsStayInside) {
  // Texts cut short after a token that takes the next one, and references
  // to texts and names that do not exist.
  const tokens cases[] = {
      {'a', opt_break_tok},
      {'a', quoted_byte_tok},
      {'a', force_tok, opt_break_tok},
      {'a', cancel_tok, opt_break_tok},
      {text_ref + int(capacity[setting_text]) - 1, 'a'},
      {inner_text_ref + token_class_size - 1, 'a'},
      {ident_ref + token_class_size - 1, 'a'},
      {INT32_MAX, 'a'},
  };
  for (const tokens &ts : cases) {
    empty_stores();
    reset_output_stack();
    for (int t : ts) append_token(token(t));
    // No end_text_tok: the reader must stop at the end of what there is.
    close_text();
    push_output_level(text_ptr - 1);
    for (int i = 0; i < 10 && next_output_token() != end_text_tok; i++) {
    }
    EXPECT_EQ(next_output_token(), end_text_tok);
    EXPECT_EQ(stack_ptr, 0);
    emit(ts);
  }
  pop_output_level();
  EXPECT_EQ(stack_ptr, 0);
}

TEST_F(DocTranslation, StackCapacity) {
  const int stack_size = int(capacity[setting_stack]);
  empty_stores();
  int t = make_text(chars("x"));
  for (int i = 0; i < stack_size - 3; i++) t = make_text({text_ref + t});
  // 398 nested texts (at the classic size) and the one emit_translation
  // makes fill the stack.
  EXPECT_EQ(emit({text_ref + t}), "x");
  EXPECT_EQ(max_stack_ptr, stack_size - 1);
  std::string shown = stopped_run([&] { emit({text_ref + make_text({text_ref + t})}); });
  EXPECT_EQ(shown.rfind("\n! Sorry, stack capacity exceeded", 0), 0u) << shown;
}

class DocSectionNames : public DocTranslation {
 protected:
  // A section name with a reference list of the given numbers, first first.
  static name_index section(const char *name, const std::vector<int> &numbers) {
    name_index p = lookup_section_name(name, name + std::strlen(name) - 1, false);
    int next = 0;
    for (size_t i = numbers.size(); i-- > 0;) {
      int r = 100 + int(i) + 10 * p;
      ref_memory[r] = {int32_t(numbers[i]), int32_t(next)};
      next = r;
    }
    set_refs(p, next);
    return p;
  }
};

TEST_F(DocSectionNames, NumbersAndFootnoteStart) {
  const struct {
    int pass;
    std::vector<int> refs;
    const char *tex;
    int stop;  // the index in refs where the footnotes go on, or -1 for the list's end
  } cases[] = {
      {2, {ref_defined + 3, ref_defined + 8, ref_cited + 5, 4}, "\\X3:Name\\X", 0},
      {3, {ref_defined + 3, ref_defined + 8, ref_cited + 5, 4}, "\\X3, 8:Name\\X", 2},
      {3, {ref_defined + 3, ref_defined + 8}, "\\X3, 8:Name\\X", -1},
      {3, {ref_cited + 5, 4}, "\\X0:Name\\X", 0},
      {2, {}, "\\X0:Name\\X", -1},
      {3, {ref_output_file, ref_defined + 2, 7}, "\\X2:\\.{Name }\\X", 2},
  };
  for (const auto &c : cases) {
    pass_number = c.pass;
    name_index p = section("Name", c.refs);
    EXPECT_EQ(emit({int(section_ref + p)}), c.tex) << c.tex;
    EXPECT_EQ(cur_xref, c.stop < 0 ? 0 : 100 + c.stop + 10 * p) << c.tex;
  }
}

TEST_F(DocSectionNames, Characters) {
  const struct {
    const char *name;
    std::vector<int> refs;
    const char *tex;
    const char *message;
  } cases[] = {
      {"a@@b", {ref_defined + 1}, "\\X1:a@b\\X", nullptr},
      {"out #1\\%$^{}~&_.c", {ref_output_file, ref_defined + 1},
       "\\X1:\\.{out\\ \\#1\\\\\\%\\$\\^\\{\\}\\~\\&\\_.c }\\X", nullptr},
      {"a@xb", {ref_defined + 1}, "\\X1:a@b\\X", "\n! Illegal control code in section name: <a@xb> "},
      {"ab@", {ref_defined + 1}, "\\X1:ab@\\X", "\n! Illegal control code in section name: <ab@> "},
  };
  for (const auto &c : cases) {
    name_index p = section(c.name, c.refs);
    run_status = status_clean;
    testing::internal::CaptureStdout();
    EXPECT_EQ(emit({int(section_ref + p)}), c.tex) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message ? c.message : "") << c.name;
    EXPECT_EQ(run_status, c.message ? status_error : status_clean) << c.name;
  }
}

TEST_F(DocSectionNames, CTextIsReadBehindTheCurrentLine) {
  name_index x = lookup_identifier("x", nullptr, kind_ordinary);
  (void)x;
  open_source("the line\n");
  ASSERT_TRUE(next_line());
  scan_pos = line_buf + 3;
  char *saved_line_end = line_end;
  name_index p = section("Set |x| and |\"|\"| now", {ref_defined + 4});
  std::string tex = emit({int(section_ref + p)});
  EXPECT_EQ(tex.rfind("\\X4:Set ", 0), 0u) << tex;
  EXPECT_NE(tex.find("\\|x"), std::string::npos) << tex;
  EXPECT_NE(tex.find("\\.{\"|\"}"), std::string::npos) << tex;
  EXPECT_NE(tex.find(" now\\X"), std::string::npos) << tex;
  EXPECT_EQ(scan_pos, line_buf + 3);
  EXPECT_EQ(line_end, saved_line_end);
  EXPECT_EQ(run_status, status_clean);
}

TEST_F(DocSectionNames, CTextThatDoesNotEnd) {
  lookup_identifier("x", nullptr, kind_ordinary);
  name_index p = section("Set |x", {ref_defined + 4});
  testing::internal::CaptureStdout();
  std::string tex = emit({int(section_ref + p)});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n! C text in section name didn't end: <Set |x> ");
  EXPECT_NE(tex.find("\\|x"), std::string::npos) << tex;
  EXPECT_EQ(run_status, status_error);
}

TEST_F(DocSectionNames, CTextTooLongForTheLineBuffer) {
  // The name's C text goes behind the current line: with the line end at
  // position 100, 9997 characters of C text fit and 9998 do not.
  for (int length : {9997, 9998}) {
    std::string name = "|" + std::string(size_t(length), 'x') + "|";
    name_index p = section(name.c_str(), {ref_defined + 1});
    line_end = line_buf + 100;
    scan_pos = line_end + 1;
    if (length == 9997) {
      testing::internal::CaptureStdout();
      emit({int(section_ref + p)});
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(line_end, line_buf + 100);
      tex_line_pos = 0;
    } else {
      std::string shown = stopped_run([&] { emit({int(section_ref + p)}); });
      EXPECT_EQ(shown.rfind("\n! Sorry, buffer capacity exceeded", 0), 0u) << shown;
    }
  }
}

TEST_F(DocTranslation, CTextInTexMaterial) {
  for (int e : {0, 1}) {
    option_flags['e'] = int16_t(e);
    open_source("x| rest\n");
    ASSERT_TRUE(next_line());
    scan_pos = line_buf;
    empty_stores();
    make_text({'q'});  // the stores are left as they were
    next_code = ctl_begin_code;
    output_c_text();
    EXPECT_EQ(tok_ptr, 2);
    EXPECT_EQ(text_ptr, 2);
    EXPECT_EQ(tok_start[1], 1);
    EXPECT_EQ(tok_start[2], 2);
    EXPECT_EQ(next_code, ctl_begin_code);
    EXPECT_EQ(scan_pos, line_buf + 2);
    EXPECT_GT(max_tok_ptr, 2);
    EXPECT_GT(max_text_ptr, 2);
    EXPECT_EQ(written(), e ? "\\PB{\\|x}" : "\\|x");
  }
  option_flags['e'] = 0;
}

TEST_F(DocTranslation, CTextWithoutItsBar) {
  open_source("x\n");
  testing::internal::CaptureStdout();
  next_code = 0;
  output_c_text();
  std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_EQ(shown.rfind("\n! Missing '|' after C text", 0), 0u) << shown;
  EXPECT_NE(written().find("\\|x"), std::string::npos);
}

}  // namespace
