// The documentation tool's scrap builder: the tokens and scraps made from
// lexer tokens, the math-mode bookkeeping of translations, and the room
// checks of the stores.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "copying.h"
#include "driver.h"
#include "whole_run.h"
#include "lexer.h"
#include "scraps.h"
#include "translation.h"

namespace {

using whole_run::stopped_run;

using namespace doc_tool;
using tokens = std::vector<int>;

// The characters of s, one token each.
tokens chars(const std::string &s) { return tokens(s.begin(), s.end()); }

// The left operand is taken by value and extended, so chains such as chars("{}$") +
// tokens{force_tok} build an expected sequence without changing their parts.
tokens operator+(tokens a, const tokens &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Text t runs from tok_start[t] up to, but not including, tok_start[t + 1]. That second entry
// exists only once the text is closed, so the text still being built has to be read with
// text_being_built(), which takes tok_ptr as its end.
tokens text_of(int t) { return tokens(tok_mem + tok_start[t], tok_mem + tok_start[t + 1]); }
tokens text_being_built() { return tokens(tok_mem + tok_start[text_ptr], tok_mem + tok_ptr); }

// A scrap copied out of the stores, with the tokens of its translation in place of a text number.
// Two scraps can so be compared by content, wherever their texts lie in tok_mem.
struct made_scrap {
  int category;
  int math_flags;
  tokens translation;
  bool operator==(const made_scrap &) const = default;
};

// googletest prints mismatches through this operator. Tokens are shown as numbers, since many of
// them are codes and references and not characters.
std::ostream &operator<<(std::ostream &out, const made_scrap &s) {
  out << "{cat " << s.category << ", flags " << s.math_flags << ",";
  for (int t : s.translation) out << ' ' << t;
  return out << '}';
}

// Both ends of the range count: scrap_base is the first scrap and last_scrap the last one in use.
// When the stores are empty, last_scrap is 0 and lies below scrap_base, so the result is empty.
std::vector<made_scrap> scraps_made() {
  std::vector<made_scrap> all;
  for (int s = scrap_base; s <= last_scrap; s++) {
    all.push_back({scrap_info[s].category, scrap_info[s].math_flags, text_of(scrap_info[s].translation)});
  }
  return all;
}

// Installed as run_exit_hook by the fixture. It must not return to the code that ended the run, so
// it throws the status, which lets a test outlive a fatal stop.
[[noreturn]] void throw_run_ended(int status) { throw run_ended{status}; }

// Binary mode keeps every byte as given, including line ends and bytes of 128 and more.
void write_file(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// Gives each test fresh stores and a lexer whose input is empty. A test then either puts a token
// in place by hand with set_token_text() and build(), or lets the lexer read real text after
// open_source().
class DocScraps : public testing::Test {
 protected:
  void SetUp() override {
    choose_capacities(doc_tool_kind, nullptr);
    located_diagnostics = false;  // the tests read the messages in their classic form
    set_up_doc_tool();
    init_name_table();
    run_exit_hook = throw_run_ended;
    pass_number = 2;
    open_source("");
  }
  void TearDown() override { source_open = false; }

  // The lexer reads this text next, and meets the end of the input after it.
  void open_source(const std::string &text) {
    // File names are short: the front end keeps at most 55 characters.
    std::string path = testing::TempDir() + "dscr" + std::to_string(getpid()) + ".q";
    // Each call overwrites the same file; the process id in the name keeps test programs running
    // side by side from sharing it. The null device serves as an empty change file, so the text is
    // read unaltered.
    write_file(path, text);
    source_name = path;
    change_name = null_device_name;
    open_sources();
  }

  // Where identifiers and control texts are put for the builder: in line_buf,
  // out of the lexer's way.
  static inline char *const identifier_text = line_buf + 1000;

  // The text of the token to build from, as the lexer leaves it: constants
  // and strings in name_buffer, everything else in line_buf.
  static void set_token_text(char *where, const std::string &text) {
    // No end mark is written: the token is bounded by token_first and token_end alone, and the
    // bytes after it are whatever was there before.
    std::memcpy(where, text.data(), text.size());
    token_first = where;
    token_end = where + text.size();
  }

  // Builds scraps from the one token code given; the input then ends.
  static std::vector<made_scrap> build(int code, int stop_code = 0) {
    // The code is set by hand, where the tool would have called next_token(). The stores are not
    // emptied here, so the result also holds scraps from earlier calls; tests that loop over cases
    // call empty_stores() first.
    next_code = code;
    build_scraps(stop_code);
    return scraps_made();
  }

};

// left_math records the mode the text needs at its start, right_math the mode at its end. While
// right_math is math_any nothing has fixed a mode yet, so the first token decides left_math too.
// Afterwards left_math stays and a change of mode is written out: 'x' after math_off is preceded
// by "${}", and force_tok after math_on by "{}$".
TEST_F(DocScraps, MathBookkeepingOfOneToken) {
  const struct {
    int right_before;
    int t;
    tokens appended;
    int left_after, right_after;
  } cases[] = {
      {math_any, 'x', {'x'}, math_on, math_on},
      {math_any, ' ', {' '}, math_off, math_off},
      {math_on, 'x', {'x'}, math_any, math_on},
      {math_off, 'x', chars("${}x"), math_any, math_on},
      {math_on, force_tok, chars("{}$") + tokens{force_tok}, math_any, math_off},
      {math_on, cancel_all_tok, chars("{}$") + tokens{cancel_all_tok}, math_any, math_off},
      {math_off, big_force_tok, {big_force_tok}, math_any, math_off},
      {math_off, preproc_tok, chars("${}") + tokens{preproc_tok}, math_any, math_on},
      {math_off, math_rel_tok, chars("${}") + tokens{math_rel_tok}, math_any, math_on},
  };
  for (const auto &c : cases) {
    empty_stores();
    left_math = math_any;
    right_math = c.right_before;
    append_math_token(token(c.t));
    EXPECT_EQ(text_being_built(), c.appended) << c.t;
    EXPECT_EQ(left_math, c.left_after) << c.t;
    EXPECT_EQ(right_math, c.right_after) << c.t;
  }
}

// The scrap's left mode is compared with right_math, and any switch goes before the reference.
// With right_math at math_on and a scrap that is math_off at both ends, "{}$" comes first and
// right_math becomes math_off. The scrap's right mode is taken over even when it is math_any.
TEST_F(DocScraps, MathBookkeepingOfOneScrap) {
  const struct {
    int left, right;  // the scrap's modes
    int right_before;
    tokens before_ref;
    int left_after, right_after;
  } cases[] = {
      {math_off, math_on, math_any, {}, math_off, math_on},
      {math_off, math_off, math_on, chars("{}$"), math_any, math_off},
      {math_off, math_any, math_off, {}, math_any, math_any},
      {math_on, math_off, math_off, chars("${}"), math_any, math_off},
      {math_on, math_on, math_any, {}, math_on, math_on},
      // A scrap that does not care at its left end changes neither mode.
      {math_any, math_on, math_off, {}, math_any, math_off},
      {math_any, math_off, math_any, {}, math_any, math_any},
  };
  for (const auto &c : cases) {
    empty_stores();
    append_token('a');
    new_scrap(cat_exp, math_any);
    // The left mode sits in the low two bits and the right mode in the two above. The flags in the
    // later tables are packed alike: 5 is 4 * 1 + 1 and 10 is 4 * 2 + 2, the same mode at both
    // ends, while 0 leaves both ends open.
    scrap_info[1].math_flags = uint8_t(4 * c.right + c.left);
    left_math = math_any;
    right_math = c.right_before;
    append_scrap_text(1);
    // new_scrap() closed text 1, which holds the 'a', so the text being built has only what
    // append_scrap_text() added: the switch, if any, and the reference to text 1.
    EXPECT_EQ(text_being_built(), c.before_ref + tokens{text_ref + 1}) << c.left << c.right << c.right_before;
    EXPECT_EQ(left_math, c.left_after) << c.left << c.right << c.right_before;
    EXPECT_EQ(right_math, c.right_after) << c.left << c.right << c.right_before;
  }
}

TEST_F(DocScraps, LiteralsAreEscapedAndStringsCutIntoGroupsOfTwenty) {
  // What a cut inserts: it ends the current group and opens another. The quotes count as
  // characters: a quote, 18 letters and a quote make exactly 20 and stay whole, while with 19
  // letters the first group is full before the closing quote, which moves to the next.
  const tokens cut = chars("}\\)\\.{");
  // A byte of 128 or more takes two tokens, the marker and the byte itself, though it counts as
  // one character towards the twenty.
  const tokens e_acute = {quoted_byte_tok, 0xE9};
  const struct {
    int code;
    std::string text;
    tokens expected;
  } cases[] = {
      {tok_string, "\"abcdefghijklmnopqr\"", chars("\\.{\"abcdefghijklmnopqr\"}")},
      {tok_string, "\"abcdefghijklmnopqrs\"", chars("\\.{\"abcdefghijklmnopqrs") + cut + chars("\"}")},
      // "@@" is one character, and so is a byte of 128 or more.
      {tok_string, "\"abcdefghijklmnopq@@\"", chars("\\.{\"abcdefghijklmnopq@\"}")},
      {tok_string, "\"abcdefghijklmnopq\xE9\"", chars("\\.{\"abcdefghijklmnopq") + e_acute + chars("\"}")},
      {tok_string, "\"abcdefghijklmnopqrs\xE9\"", chars("\\.{\"abcdefghijklmnopqrs") + cut + e_acute + chars("\"}")},
      // A cut waits for the end of a UTF-8 character (here one of two bytes)
      // but not for bytes that form none (Latin-1 bytes, a sequence cut short).
      {tok_string, "\"abcdefghijklmnopqr\xD0\xB6x\"",
       chars("\\.{\"abcdefghijklmnopqr") + tokens{quoted_byte_tok, 0xD0, quoted_byte_tok, 0xB6} + cut + chars("x\"}")},
      {tok_string, "\"abcdefghijklmnopqr\xE9\xB6x\"",
       chars("\\.{\"abcdefghijklmnopqr") + e_acute + cut + tokens{quoted_byte_tok, 0xB6} + chars("x\"}")},
      {tok_string, "\"abcdefghijklmnopqr\xE2\x82\"",
       chars("\\.{\"abcdefghijklmnopqr") + tokens{quoted_byte_tok, 0xE2} + cut + tokens{quoted_byte_tok, 0x82} + chars("\"}")},
      {tok_string, "\" \\#%$^{}~&_\"", chars("\\.{\"\\ \\\\\\#\\%\\$\\^\\{\\}\\~\\&\\_\"}")},
      // Constants are never cut.
      {tok_constant, "123456789012345678901234", chars("\\T{123456789012345678901234}")},
      {tok_constant, "^1f$U$L", chars("\\T{\\^1f\\$U\\$L}")},
  };
  for (const auto &c : cases) {
    empty_stores();
    set_token_text(name_buffer + 1, c.text);
    EXPECT_EQ(build(c.code), (std::vector<made_scrap>{{cat_exp, 0, c.expected}})) << c.text;
  }
  // A clean status also shows that the doubled at sign in the table was not reported as an error.
  EXPECT_EQ(run_status, status_clean);
}

TEST_F(DocScraps, DoubledAtSignsInLiterals) {
  // The test for a second "@" reads the byte after the token's text: the
  // verbatim text of "@=a@@>" ends before its second "@".
  char *verbatim = line_buf + 1000;
  std::strcpy(verbatim, "a@@>");
  token_first = verbatim;
  token_end = verbatim + 2;
  EXPECT_EQ(build(ctl_verbatim), (std::vector<made_scrap>{{cat_exp, 0, chars("\\vb{a@}")}}));
  EXPECT_EQ(run_status, status_clean);

  // A single "@" is reported and copied.
  empty_stores();
  set_token_text(name_buffer + 1, "\"a@b\"");
  testing::internal::CaptureStdout();
  EXPECT_EQ(build(tok_string), (std::vector<made_scrap>{{cat_exp, 0, chars("\\.{\"a@b\"}")}}));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("! Double @ should be used in strings"), std::string::npos);
  EXPECT_EQ(run_status, status_error);

  // An "@" in the last place of name_buffer has nothing after it.
  empty_stores();
  set_token_text(name_buffer + name_buffer_size - 1, "@");
  testing::internal::CaptureStdout();
  EXPECT_EQ(build(tok_string), (std::vector<made_scrap>{{cat_exp, 0, chars("\\.{@}")}}));
  // The captured text is dropped unchecked: the test fixes only that the character is copied, not
  // whether a message appears.
  testing::internal::GetCapturedStdout();
}

// The control text makes no scrap of its own. Its tokens stay in the open text, and the identifier
// built next closes that text, so one translation holds both. Emptying the stores between the two
// calls would lose the box. The "@@" shrinks to one "@", but the backslash and underscore pass
// unescaped, unlike in a string.
TEST_F(DocScraps, TexStringBeginsTheNextScrap) {
  set_token_text(identifier_text, "a@@b\\_\xE9");
  EXPECT_TRUE(build(ctl_tex_string).empty());
  name_index x = lookup_identifier("x", nullptr, kind_ordinary);
  set_token_text(identifier_text, "x");
  EXPECT_EQ(build(tok_identifier),
            (std::vector<made_scrap>{
                {cat_exp, 0, chars("\\hbox{a@b\\_") + tokens{quoted_byte_tok, 0xE9, '}', int(ident_ref + x)}}}));
  EXPECT_EQ(run_status, status_clean);
}

// The kind stored with the name decides the token class, the category and the math flags. The
// category need not equal the kind: a word of kind cat_alfop comes out as cat_ubinop.
TEST_F(DocScraps, IdentifiersByKind) {
  const struct {
    const char *word;
    int kind;
    int token_class;
    int category, math_flags;
  } cases[] = {
      {"x", kind_ordinary, ident_ref, cat_exp, 0},
      {"NULL", kind_custom, ident_ref, cat_exp, 5},
      {"make_pair", kind_function_template, ident_ref, cat_ftemplate, 0},
      {"struct", cat_struct, reserved_ref, cat_struct, 0},
      {"and", cat_alfop, reserved_ref, cat_ubinop, 5},
  };
  for (const auto &c : cases) {
    empty_stores();
    // The word is entered with its kind before the builder meets it. The expected token is the
    // class plus this index, so the builder must find this same entry and not make a second one.
    name_index p = lookup_identifier(c.word, nullptr, c.kind);
    set_token_text(identifier_text, c.word);
    EXPECT_EQ(build(tok_identifier), (std::vector<made_scrap>{{c.category, c.math_flags, {int(c.token_class + p)}}}))
        << c.word;
    // Without a scrap only the token is appended.
    empty_stores();
    // The token's text is still the one set above: emptying the stores leaves token_first and
    // token_end alone.
    append_identifier(false);
    EXPECT_EQ(last_scrap, 0);
    EXPECT_EQ(text_being_built(), tokens{int(c.token_class + p)}) << c.word;
  }
}

// Each code is built alone in empty stores. An empty list means that the code makes no scrap at
// all, which differs from a scrap with an empty translation, such as the one for ctl_pseudo_semi:
// that one still has a category for the grammar to work on.
TEST_F(DocScraps, OperatorsAndControlCodes) {
  const struct {
    int code;
    std::vector<made_scrap> made;
  } cases[] = {
      {'!', {{cat_unop, 5, chars("\\R")}}},
      {'~', {{cat_unop, 5, chars("\\CM")}}},
      {op_increment, {{cat_unop, 5, chars("\\PP")}}},
      {op_decrement, {{cat_unop, 5, chars("\\MM")}}},
      {'-', {{cat_ubinop, 5, chars("-")}}},
      {'#', {{cat_ubinop, 5, chars("\\#")}}},
      {'*', {{cat_ubinop_maybe, 5, chars("*")}}},
      {'&', {{cat_ubinop_maybe, 5, chars("\\AND")}}},
      {'/', {{cat_binop, 5, chars("/")}}},
      {'=', {{cat_binop, 5, chars("\\K")}}},
      {'|', {{cat_binop, 5, chars("\\OR")}}},
      {'^', {{cat_binop, 5, chars("\\XOR")}}},
      {'%', {{cat_binop, 5, chars("\\MOD")}}},
      {op_not_equal, {{cat_binop, 5, chars("\\I")}}},
      {op_less_equal, {{cat_binop, 5, chars("\\Z")}}},
      {op_greater_equal, {{cat_binop, 5, chars("\\G")}}},
      {op_equal, {{cat_binop, 5, chars("\\E")}}},
      {op_logical_and, {{cat_binop, 5, chars("\\W")}}},
      {op_logical_or, {{cat_binop, 5, chars("\\V")}}},
      {op_arrow, {{cat_binop, 5, chars("\\MG")}}},
      {op_shift_right, {{cat_binop, 5, chars("\\GG")}}},
      {op_shift_left, {{cat_binop, 5, chars("\\LL")}}},
      {op_dot_member_pointer, {{cat_binop, 5, chars("\\PA")}}},
      {op_arrow_member_pointer, {{cat_binop, 5, chars("\\MGA")}}},
      {op_ellipsis, {{cat_raw, 5, chars("\\,\\ldots\\,")}}},
      {op_scope, {{cat_scope, 0, chars("\\DC")}}},
      {'?', {{cat_question, 5, chars("\\?")}}},
      {'<', {{cat_lt, 5, chars("\\langle")}}},
      {'>', {{cat_gt, 5, chars("\\rangle")}}},
      {'[', {{cat_open_paren, 0, chars("[")}}},
      {')', {{cat_close_paren, 0, chars(")")}}},
      {'{', {{cat_open_brace, 5, chars("\\{")}}},
      {'}', {{cat_close_brace, 5, chars("\\}")}}},
      {',', {{cat_comma, 5, chars(",")}}},
      {';', {{cat_semicolon, 0, chars(";")}}},
      {':', {{cat_colon, 10, chars(":")}}},
      {tok_preproc_begin, {{cat_preproc_open, 10, tokens{force_tok, preproc_tok} + chars("\\#")}}},
      {tok_preproc_end, {{cat_preproc_close, 10, {force_tok}}}},
      {ctl_thin_space, {{cat_insert, 0, chars("\\,")}}},
      {ctl_optional_break, {{cat_insert, 0, {opt_break_tok, '0'}}}},
      {ctl_force_break, {{cat_insert, 10, {force_tok}}}},
      {ctl_big_force_break, {{cat_insert, 10, {big_force_tok}}}},
      {ctl_no_break, {{cat_insert, 10, {cancel_all_tok, null_tok, space_break_tok, null_tok, cancel_all_tok}}}},
      {ctl_pseudo_semi, {{cat_semicolon, 0, {}}}},
      {ctl_begin_arg, {{cat_arg_open, 0, {}}}},
      {ctl_end_arg, {{cat_arg_close, 0, {}}}},
      {ctl_join, {{cat_insert, 10, chars("\\J")}}},
      {ctl_output_macros, {{cat_insert, 10, tokens{force_tok} + chars("\\ATH") + tokens{force_tok}}}},
      {ctl_ignore, {}},
      {ctl_hidden_text, {}},
      {ctl_roman_index, {}},
      {ctl_wildcard_index, {}},
      {ctl_typewriter_index, {}},
      {'`', {{cat_insert, 0, {inserted_tok, '`'}}}},
      {ctl_at_sign, {{cat_insert, 0, {inserted_tok, '@'}}}},
  };
  for (const auto &c : cases) {
    empty_stores();
    EXPECT_EQ(build(c.code), c.made) << c.code;
  }
}

TEST_F(DocScraps, SectionNamesPassOnlyBetweenBars) {
  name_index a = lookup_section_name("A", "A", false);
  // Set by hand, as no lexer call reads a name here; the builder takes the name for its
  // section_ref token from this variable.
  last_section_name = a;
  // In the C part a section name stops the builder...
  EXPECT_TRUE(build(ctl_section_name).empty());
  // The code is left in next_code, so the caller can see what stopped the builder and go on from
  // there.
  EXPECT_EQ(next_code, ctl_section_name);
  // ...between bars it becomes a section scrap and an empty expression.
  EXPECT_EQ(build(ctl_section_name, ctl_section_name),
            (std::vector<made_scrap>{{cat_section, 0, {int(section_ref + a)}}, {cat_exp, 5, {}}}));
}

// A bar ends the builder only when it comes after another token. The first call makes the scrap
// for a and stops at the bar. The second starts on that bar, so it adds the operator and b, for
// three scraps in all, and stops at the comment.
TEST_F(DocScraps, CodesThatEndTheBuilder) {
  open_source("a | b /* c */");
  next_code = next_token();
  build_scraps(0);
  EXPECT_EQ(next_code, '|');
  EXPECT_EQ(last_scrap, 1);
  build_scraps(0);  // here the bar is the operator
  EXPECT_EQ(next_code, tok_long_comment);
  EXPECT_EQ(last_scrap, 3);
}

TEST_F(DocScraps, CommentsBecomeOneInsertScrap) {
  open_source("/**/ x\n");
  next_code = next_token();
  // Unlike build_scraps(), which returns on reaching a comment, this call translates the comment
  // and carries on with the code after it.
  build_outer_scraps();
  name_index x = lookup_identifier("x", nullptr, kind_ordinary);
  EXPECT_EQ(scraps_made(), (std::vector<made_scrap>{
                               {cat_insert, 10, tokens{cancel_tok, inserted_tok} + chars("\\C{}") + tokens{force_tok}},
                               {cat_exp, 0, {int(ident_ref + x)}},
                           }));
  // The end of the input shows up as the start of a new section, so the outer loop needs no
  // separate end code.
  EXPECT_EQ(next_code, ctl_section_start);
}

// Runs once with the e option off and once with it on. The option wraps the C text in "\PB{" and
// "}" and should change nothing else.
TEST_F(DocScraps, CTextInCommentsIsTranslatedApart) {
  for (int e : {0, 1}) {
    reset_scraps();
    option_flags['e'] = int16_t(e);
    open_source("// see |x| here\n");
    next_code = next_token();
    build_outer_scraps();
    ASSERT_EQ(last_scrap, 1) << e;
    tokens comment = text_of(scrap_info[1].translation);
    // The comment is: the TeX before the bar (a text of its own), the C text
    // (inner), and the TeX after it.
    ASSERT_GE(comment.size(), 2u);
    // A reference token is a base plus a text number, so taking the base away gives the number to
    // look up.
    int before = comment[0] - text_ref;
    EXPECT_EQ(text_of(before), tokens({cancel_tok, inserted_tok}) + chars("\\SHC{ see ")) << e;
    // With the option on, the four characters of "\PB{" fill places 1 to 4 and push the reference
    // to the C text from place 1 to place 5.
    int c_text = comment[e ? 5 : 1] - inner_text_ref;
    EXPECT_EQ(comment, tokens{text_ref + before} + (e ? chars("\\PB{") : tokens{}) + tokens{inner_text_ref + c_text} +
                           (e ? chars("}") : tokens{}) + chars(" here }") + tokens{force_tok})
        << e;
    // The number of the C text was read from the comment itself, so the comparison above accepts
    // whatever it is. This bound ties it to a text made close to the first one.
    EXPECT_LT(c_text, before + 10);
    // scraps_made() and the builder's callers count from scrap_base, so it has to be 1 once the C
    // text inside the comment is done, or the comment's own scrap would fall outside the range.
    EXPECT_EQ(scrap_base, 1);
  }
  option_flags['e'] = 0;
}

// The sizes in force, which the fixture makes the defaults.
int max_scraps() { return int(capacity[setting_scrap]); }
int max_tokens() { return int(capacity[setting_token]); }
int max_texts() { return int(capacity[setting_text]); }

// The stores capped at small sizes, as a listed DRUXCAPACITY value caps them.
void cap_stores() {
  choose_capacities(doc_tool_kind, "scrap=1000,token=2000,text=1000");
  located_diagnostics = false;
  reset_scraps();
}

// Where the builder needs room for one more scrap: a capped store stops the
// run there and names its setting; a default one grows, keeping what it
// held, and the scrap is made.
TEST_F(DocScraps, RoomForScraps) {
  struct room_case {
    int last_scrap, tok_ptr, text_ptr;
    capacity_setting short_store;  // the store that has too little room, if any
  };
  auto cases = [] {
    return std::vector<room_case>{
        {max_scraps() - 11, 1, 1, no_setting},
        {max_scraps() - 10, 1, 1, setting_scrap},
        {0, max_tokens() - 21, 1, no_setting},
        {0, max_tokens() - 20, 1, setting_token},
        {0, 1, max_texts() - 11, no_setting},
        {0, 1, max_texts() - 10, setting_text},
    };
  };
  auto place = [](const room_case &c) {
    reset_scraps();
    last_scrap = c.last_scrap;
    tok_ptr = c.tok_ptr;
    text_ptr = c.text_ptr;
    tok_start[text_ptr] = tok_ptr;
  };
  cap_stores();
  for (const room_case &c : cases()) {
    place(c);
    if (c.short_store == no_setting) {
      build('+');
      EXPECT_EQ(last_scrap, c.last_scrap + 1);
      continue;
    }
    std::string shown = stopped_run([] { build('+'); });
    EXPECT_EQ(shown.rfind("\n! Sorry, scrap/token/text capacity exceeded", 0), 0u) << shown;
    std::string raise = std::string(capacity_settings[c.short_store].name) + "=" + std::to_string(2 * capacity[c.short_store]);
    EXPECT_NE(shown.find("; raise it with DRUXCAPACITY=" + raise + ".)\n"), std::string::npos) << shown;
    // The statistics show how far the stores went.
    EXPECT_EQ(max_scr_ptr, c.last_scrap);
    EXPECT_EQ(max_tok_ptr, c.tok_ptr);
    EXPECT_EQ(max_text_ptr, c.text_ptr);
  }
  choose_capacities(doc_tool_kind, nullptr);
  located_diagnostics = false;
  for (const room_case &c : cases()) {
    SCOPED_TRACE(c.short_store);
    place(c);
    capacity_sizes before = capacity;
    // What the stores held before they grew is still there afterwards.
    tok_mem[c.tok_ptr - 1] = 'q';
    scrap_info[c.last_scrap].math_flags = 9;
    build('+');
    EXPECT_EQ(last_scrap, c.last_scrap + 1);
    for (capacity_setting s : {setting_scrap, setting_token, setting_text}) {
      EXPECT_EQ(capacity[s], s == c.short_store ? 2 * before[s] : before[s]) << capacity_settings[s].name;
    }
    EXPECT_EQ(tok_mem[c.tok_ptr - 1], token('q'));
    EXPECT_EQ(tok_start[c.text_ptr], c.tok_ptr);
    EXPECT_EQ(scrap_info[c.last_scrap].math_flags, 9);
    // The new part is zero, as a fresh store is.
    EXPECT_EQ(tok_mem[max_tokens() - 1], 0u);
    EXPECT_EQ(scrap_info[max_scraps() - 1].category, 0);
  }
}

TEST_F(DocScraps, TwoTokenSlotsForEveryCharacter) {
  cap_stores();
  tok_ptr = max_tokens() - 3;
  append_string("a");
  EXPECT_EQ(tok_ptr, max_tokens() - 2);
  std::string shown = stopped_run([] { append_string("b"); });
  EXPECT_EQ(shown.rfind("\n! Sorry, token capacity exceeded", 0), 0u) << shown;
  EXPECT_EQ(tok_ptr, max_tokens() - 2);
}

TEST_F(DocScraps, NoStoreIsWrittenPastItsEnd) {
  // Callers check for room before they append; a caller that did not still
  // stops the run instead of writing outside the stores, or makes the store
  // grow.
  for (bool capped : {true, false}) {
    SCOPED_TRACE(capped ? "capped" : "growing");
    if (capped) {
      cap_stores();
    } else {
      choose_capacities(doc_tool_kind, nullptr);
      located_diagnostics = false;
      reset_scraps();
    }
    auto stops = [capped](const std::function<void()> &step, const char *message) {
      if (capped) {
        EXPECT_EQ(stopped_run(step).rfind(message, 0), 0u) << message;
      } else {
        step();
      }
    };
    tok_ptr = max_tokens();
    stops([] { append_token('a'); }, "\n! Sorry, token capacity exceeded");
    if (!capped) {
      EXPECT_EQ(tok_mem[tok_ptr - 1], token('a'));
    }
    reset_scraps();
    text_ptr = max_texts() - 1;
    stops([] { close_text(); }, "\n! Sorry, text capacity exceeded");
    reset_scraps();
    last_scrap = max_scraps() - 1;
    stops([] { new_scrap(cat_section, math_any); }, "\n! Sorry, scrap/token/text capacity exceeded");
    if (!capped) {
      EXPECT_EQ(scrap_info[last_scrap].category, cat_section);
    }
  }
}

TEST_F(DocScraps, EmptyingKeepsTheHighWaterMarks) {
  // Scraps, texts and tokens are all numbered from 1. The scrap mark follows the last one in use
  // and so begins at 0, while the other two follow the next free place and begin at 1.
  EXPECT_EQ(max_scr_ptr, 0);
  EXPECT_EQ(max_text_ptr, 1);
  EXPECT_EQ(max_tok_ptr, 1);
  build('+');
  // Sets the mark to 1 explicitly, so the check at the end shows that empty_stores() takes
  // last_scrap back to 0 and leaves the mark alone.
  max_scr_ptr = last_scrap;
  empty_stores();
  EXPECT_EQ(tok_ptr, 1);
  EXPECT_EQ(text_ptr, 1);
  // The first text must start at token 1, or the next text closed would begin in the wrong place.
  EXPECT_EQ(tok_start[1], 1);
  EXPECT_EQ(last_scrap, 0);
  EXPECT_EQ(max_scr_ptr, 1);
}

}  // namespace
