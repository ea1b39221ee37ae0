// The reduction engine on scrap sequences built by hand: which rules fire,
// in which order, what translation comes out, the final join, tracing, and
// the room checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver.h"
#include "grammar_rules.h"
#include "lexer.h"
#include "reduction_engine.h"
#include "scraps.h"

using namespace doc_tool;

namespace {

// Takes the place of the exit hook while a test provokes a fatal error, so that the end of the run
// arrives as an exception carrying the status and the test process lives on.
void throw_run_ended(int status) { throw run_ended{status}; }

struct named_category {
  int number;
  const char *name;
};
// These names are copied into category_names by SetUp, so the expected traces and category lists
// in this file depend on their exact spelling.
constexpr named_category printed_names[] = {
    {cat_zero, "zero"},        {cat_exp, "exp"},           {cat_unop, "unop"},
    {cat_binop, "binop"},      {cat_ubinop, "ubinop"},     {cat_cast, "cast"},
    {cat_question, "?"},       {cat_open_brace, "{"},      {cat_close_brace, "}"},
    {cat_decl_head, "decl_head"}, {cat_comma, ","},        {cat_open_paren, "("},
    {cat_close_paren, ")"},    {cat_lt, "<"},              {cat_gt, ">"},
    {cat_angle, "\\<"},        {cat_scope, "::"},          {cat_base_list, "\\:"},
    {cat_decl, "decl"},        {cat_struct_head, "struct_head"}, {cat_stmt, "stmt"},
    {cat_function, "function"}, {cat_fn_decl, "fn_decl"},  {cat_else_like, "else_like"},
    {cat_semicolon, ";"},      {cat_colon, ":"},           {cat_tag, "tag"},
    {cat_if_head, "if_head"},  {cat_else_head, "else_head"}, {cat_if_cond, "if()"},
    {cat_insert, "insert"},    {cat_section, "section"},   {cat_operator, "operator"},
    {cat_ubinop_maybe, "ubinop?"}, {cat_const, "const"},   {cat_raw, "raw"},
    {cat_int, "int"},          {cat_if, "if"},             {cat_ftemplate, "ftemplate"},
    {cat_arg_open, "@["},
    {cat_arg_close, "@]"},
};

// One scrap to build: its category, math mode and TeX text.
struct scrap_spec {
  // The mode is one of math_any, math_on and math_off and is handed to new_scrap as it is. The
  // text is stored one token per byte; it may be empty, as for the brackets @[ and @].
  int category;
  int mode;
  const char *tex;
};

class DocReductionEngine : public testing::Test {
 protected:
  // Also called directly in the middle of FullStoresStopTheRunOrGrow to return to the default
  // sizes, so it has to set everything a test may have changed and not rely on a fresh process.
  void SetUp() override {
    choose_capacities(doc_tool_kind, nullptr);
    located_diagnostics = false;  // the tests read the messages in their classic form
    reset_scraps();
    reset_reduction_engine();
    // A category without an entry in printed_names shows up as UNKNOWN in a trace or a category
    // list and fails the comparison. Entry 255 is left empty.
    for (int c = 0; c < 255; ++c) std::strcpy(category_names[c], "UNKNOWN");
    category_names[255][0] = '\0';
    for (const named_category &n : printed_names) std::strcpy(category_names[n.number], n.name);
    trace_level = 0;
    run_status = status_clean;
    // Statements are separated by \6 with this option and by \5 without it; the expected
    // translations assume it is on.
    option_flags['f'] = 1;
    cur_section = 1;
    include_level = 0;
    line_numbers[0] = 1;
    // The trace header shows the current line up to scan_pos. With scan_pos at the start of the
    // buffer that part is empty, and the header is just "Tracing after l. 1:".
    scan_pos = line_buf;
  }
  void TearDown() override {
    trace_level = 0;
    run_status = status_clean;
    reset_scraps();
  }

  // Moves the stores' pointers as if earlier material filled them.
  static void start_at(int tok, int text) {
    tok_ptr = tok;
    text_ptr = text;
    // The text being filled has to start at the new token position, or its tokens would be taken
    // to begin where the store stood before.
    tok_start[text] = tok;
  }

  // Appends the tokens of each scrap first and then closes them into a scrap with new_scrap. It
  // adds to what is already there, so a test that wants only its own scraps calls reset_scraps
  // before it.
  static void build(const std::vector<scrap_spec> &scraps) {
    for (const scrap_spec &s : scraps) {
      // Without the cast a byte of 128 or more could become a negative token where char is signed.
      for (const char *c = s.tex; *c != '\0'; ++c) append_token(token(static_cast<unsigned char>(*c)));
      new_scrap(s.category, s.mode);
    }
  }

  // The tokens of a text with every inserted text spelled out; break tokens
  // as the TeX they stand for, other special tokens by name.
  static std::string render(int text) {
    std::string out;
    // The end of a text is the start of the next one, so only a text that has been closed can be
    // rendered.
    for (int k = tok_start[text]; k < tok_start[text + 1]; ++k) {
      token t = tok_mem[k];
      // From text_ref upward a token refers to another text, whose number is the remainder by
      // token_class_size. That text is rendered in place, to any depth.
      if (t >= text_ref) {
        out += render(t % token_class_size);
        continue;
      }
      switch (t) {
        case null_tok: out += "<null>"; break;
        case math_rel_tok: out += "\\MRL{"; break;
        case cancel_tok: out += "<cancel>"; break;
        case indent_tok: out += "\\1"; break;
        case outdent_tok: out += "\\2"; break;
        case opt_break_tok: out += "\\3"; break;
        case backup_tok: out += "\\4"; break;
        case space_break_tok: out += "\\5"; break;
        case force_tok: out += "\\6"; break;
        case big_force_tok: out += "\\7"; break;
        case inserted_tok: out += "<inserted>"; break;
        case qualifier_tok: out += "<qualifier>"; break;
        default: out += char(t);
      }
    }
    return out;
  }

  // The categories left in the working sequence, with their math ends
  // marked as in tracing.
  static std::string categories_left() {
    std::string out;
    // After translate_scraps the surviving scraps lie from scrap_base to lo. With no scraps the
    // loop does not run and the result is empty.
    for (int s = scrap_base; s <= lo; ++s) {
      if (s != scrap_base) out += ' ';
      out += category_names[scrap_info[s].category];
    }
    return out;
  }
};

// One input for translate_scraps with both of its visible results: the scraps that remain and the
// TeX text they are joined into.
struct reduction_case {
  const char *what;
  std::vector<scrap_spec> scraps;
  const char *left;  // categories after reduction
  const char *tex;   // the joined translation
};

// Mode shorthands.
constexpr int any_ = math_any, on = math_on, off = math_off;

// In the first case exp binop exp becomes exp by rule 3, and exp with the semicolon becomes stmt
// by rule 6. Only the operator asks for math, but the math_any scraps go along with it, so one
// pair of dollar signs encloses the whole. In the case of the insert fourth in the window, C has
// mode off and is absorbed by y first; math therefore closes after the operator, with {} before
// the dollar sign, and yC stands outside.
const reduction_case reduction_cases[] = {
    {"x = y; (rules 3 and 6)",
     {{cat_exp, any_, "x"}, {cat_binop, on, "\\K"}, {cat_exp, any_, "y"}, {cat_semicolon, any_, ";"}},
     "stmt", "$x\\Ky;$"},
    {"f(x): a no-rule row, then rules 11 and 10",
     {{cat_exp, any_, "f"}, {cat_open_paren, any_, "("}, {cat_exp, any_, "x"}, {cat_close_paren, any_, ")"}},
     "exp", "f(x)"},
    {"{} gets a thin space (rule 54)",
     {{cat_open_brace, on, "\\{"}, {cat_close_brace, on, "\\}"}},
     "stmt", "$\\{\\,\\}$"},
    {"(int)x: rule 110 moves back three, then 13 and 21",
     {{cat_open_paren, any_, "("}, {cat_raw, any_, "int"}, {cat_close_paren, any_, ")"}, {cat_exp, any_, "x"}},
     "exp", "(int) x"},
    {"an insert after a scrap keeps that scrap's category (rule 0)",
     {{cat_exp, any_, "x"}, {cat_insert, off, "C"}, {cat_semicolon, any_, ";"}},
     "stmt", "xC;"},
    {"an insert fourth in the window is absorbed before the rules of c0 (rule 0, then 3)",
     {{cat_exp, any_, "x"}, {cat_binop, on, "\\K"}, {cat_exp, any_, "y"}, {cat_insert, off, "C"}},
     "exp", "$x\\K{}$yC"},
    {"an insert in front is absorbed by the scrap after it (rule 83)",
     {{cat_insert, off, "C"}, {cat_exp, any_, "x"}},
     "exp", "Cx"},
    {"an insert alone stays",
     {{cat_insert, off, "C"}},
     "insert", "C"},
    {"? x : is set in math at both ends (rule 123)",
     {{cat_question, on, "\\?"}, {cat_exp, any_, "x"}, {cat_colon, off, ":"}},
     "binop", "$\\?x:$"},
    {"a unary operator takes the category of its operand (rule 18)",
     {{cat_ubinop, on, "-"}, {cat_int, any_, "n"}},
     "int", "${-}n$"},
    {"a bracketed macro argument becomes one expression (rules 125, 124)",
     {{cat_arg_open, any_, ""}, {cat_exp, any_, "a"}, {cat_binop, on, "+"}, {cat_exp, any_, "b"},
      {cat_arg_close, any_, ""}},
     "exp", "$a+b$"},
    {"if-else (rules 57, 64, 60)",
     {{cat_if, any_, "if"}, {cat_exp, any_, "(c)"}, {cat_stmt, any_, "a;"}, {cat_else_like, any_, "else"},
      {cat_stmt, any_, "b;"}},
     "stmt", "\\6\\6if (c)\\1\\5a;\\2\\6else\\1\\5b;\\2\\6"},
    {"a comparison sign is a plain character (rule 84)",
     {{cat_exp, any_, "a"}, {cat_lt, on, "\\langle"}, {cat_exp, any_, "b"}},
     "exp", "a<b"},
    {"irreducible scraps are joined with spaces and math around math ends",
     {{cat_close_brace, on, "\\}"}, {cat_comma, on, ","}, {cat_colon, off, ":"}},
     "} , :", "$\\}$ $,$ :"},
    {"nothing to reduce",
     {},
     "", ""},
};

TEST_F(DocReductionEngine, ReducesSequencesAsTheRulesSay) {
  for (const reduction_case &c : reduction_cases) {
    SCOPED_TRACE(c.what);
    reset_scraps();
    build(c.scraps);
    int text = translate_scraps();
    EXPECT_EQ(categories_left(), c.left);
    EXPECT_EQ(render(text), c.tex);
    // The joined translation is the newest text in the store, even when there was nothing to join.
    EXPECT_EQ(text, text_ptr - 1);
  }
}

TEST_F(DocReductionEngine, StatementsAreSeparatedByOptionF) {
  for (int f : {1, 0}) {
    reset_scraps();
    option_flags['f'] = int16_t(f);
    // No rule needs to know the contents of the two statements; the break token between them is
    // the only thing the option changes here.
    build({{cat_stmt, any_, "a;"}, {cat_stmt, any_, "b;"}});
    EXPECT_EQ(render(translate_scraps()), f ? "a;\\6b;" : "a;\\5b;");
  }
  option_flags['f'] = 1;
}

// The snapshots show each rule, the window position after its move and the
// math ends; a wrong move or a wrong match order changes them.
TEST_F(DocReductionEngine, TraceLevelTwoPrintsASnapshotAfterEachRule) {
  // A trace line gives the rule number and then the categories. The star stands before the scrap
  // where the window begins after the move, and a plus sign marks an end that is in math. In
  // "3:*+exp+ ;" rule 3 has fired, the window starts at the new exp, both its ends are in math,
  // and the semicolon has no fixed mode.
  struct trace_case {
    const char *what;
    std::vector<scrap_spec> scraps;
    const char *trace;
  } cases[] = {
      {"x = y;",
       {{cat_exp, any_, "x"}, {cat_binop, on, "\\K"}, {cat_exp, any_, "y"}, {cat_semicolon, any_, ";"}},
       "\n3:*+exp+ ;\n6:*+stmt+"},
      {"f(x)",
       {{cat_exp, any_, "f"}, {cat_open_paren, any_, "("}, {cat_exp, any_, "x"}, {cat_close_paren, any_, ")"}},
       "\n11:*exp exp\n10:*exp"},
      {"an exempt category before @] goes by its own rules first",
       {{cat_arg_open, any_, ""}, {cat_const, any_, "const"}, {cat_arg_close, any_, ""}},
       "\n105:*@[ int @]\n125:*@[ @]\n124:*exp"},
      {"a relabel that moves forward",
       {{cat_exp, any_, "f"}, {cat_ftemplate, any_, "g"}, {cat_lt, on, "<"}, {cat_exp, any_, "x"},
        {cat_gt, on, ">"}},
       "\n100: exp ftemplate*+\\<+ exp +>+\n87: exp*ftemplate +cast+\n101:*exp exp +cast+"
       "\n10:*exp +cast+\n10:*+exp+"},
      {"rule 110 moves back three",
       {{cat_exp, any_, "a"}, {cat_comma, on, ","}, {cat_open_paren, any_, "("}, {cat_raw, any_, "int"},
        {cat_close_paren, any_, ")"}},
       "\n110:*exp +,+ ( int )\n13:*exp +,+ cast"},
      {"a no-rule row keeps a later row from matching",
       {{cat_operator, any_, "operator"}, {cat_ubinop_maybe, on, "*"}},
       "\n104:*operator +ubinop+\n111:*+exp+"},
  };
  for (const trace_case &c : cases) {
    SCOPED_TRACE(c.what);
    reset_scraps();
    build(c.scraps);
    trace_level = 2;
    // Tracing raises the status to a warning, so it is cleared for each case; otherwise the check
    // below would pass on the result of the case before.
    run_status = status_clean;
    testing::internal::CaptureStdout();
    translate_scraps();
    // The header ends its own line and every snapshot begins with a newline, which leaves an empty
    // line between them.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("\nTracing after l. 1:\n") + c.trace);
    EXPECT_EQ(run_status, status_warning);
  }
}

TEST_F(DocReductionEngine, SnapshotMarksScrapsStillToBeLoaded) {
  // Rule 3 fires while the fifth scrap is not yet in the window.
  build({{cat_exp, any_, "a"}, {cat_binop, on, "+"}, {cat_exp, any_, "b"}, {cat_binop, on, "+"},
         {cat_exp, any_, "c"}});
  trace_level = 2;
  testing::internal::CaptureStdout();
  translate_scraps();
  // The window holds four scraps. The first match turns a + b into one exp and leaves the second
  // operator, while c is still waiting, hence the dots. By the second match c has been loaded, and
  // one exp remains.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nTracing after l. 1:\n\n3:*+exp+ +binop+...\n3:*+exp+");
}

TEST_F(DocReductionEngine, TraceHeaderShowsAtMostFiftyOneCharactersOfTheLine) {
  const char *line = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::strcpy(line_buf, line);
  line_numbers[0] = 42;
  // Up to 50 characters are shown in full. Beyond that come three dots and the last 51 characters
  // before scan_pos: for 60 the shown part starts at character 60 - 51 = 9.
  struct {
    int scan;
    std::string shown;
  } cases[] = {
      {0, ""},
      {50, std::string(line, 50)},
      {51, "..." + std::string(line, 51)},
      {60, "..." + std::string(line + 9, 51)},
  };
  trace_level = 2;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.scan);
    reset_scraps();
    scan_pos = line_buf + c.scan;
    testing::internal::CaptureStdout();
    // There are no scraps, so the header is the entire output.
    translate_scraps();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nTracing after l. 42:\n" + c.shown);
  }
}

TEST_F(DocReductionEngine, IrreducibleSequenceIsReportedAtTraceLevelOne) {
  cur_section = 3;
  // Level 1 prints neither the header nor the snapshots, only the report of scraps that could not
  // be reduced to one.
  trace_level = 1;
  build({{cat_close_brace, on, "\\}"}, {cat_comma, on, ","}});
  testing::internal::CaptureStdout();
  translate_scraps();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nIrreducible scrap sequence in section 3: } ,");
  EXPECT_EQ(run_status, status_warning);

  // One scrap left, or none, is no complaint.
  for (const std::vector<scrap_spec> &scraps :
       {std::vector<scrap_spec>{{cat_close_brace, on, "\\}"}}, std::vector<scrap_spec>{}}) {
    reset_scraps();
    // The report above left a warning behind, which would hide whether these runs stay clean.
    run_status = status_clean;
    build(scraps);
    testing::internal::CaptureStdout();
    translate_scraps();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(run_status, status_clean);
  }
}

// The outer scraps p and + would form a match with the x that follows them, so a window that
// reached below the base would give another trace and another translation.
TEST_F(DocReductionEngine, MovesNeverGoBeforeTheScrapBase) {
  // A sequence parsed above another, as for C text between bars: the scraps
  // below the base are neither looked at nor changed.
  build({{cat_exp, any_, "p"}, {cat_binop, on, "+"}});
  int outer_last = last_scrap;
  // Scraps from here on form a sequence of their own; this must be set before the inner scraps are
  // translated.
  scrap_base = last_scrap + 1;
  build({{cat_exp, any_, "x"}, {cat_binop, on, "\\K"}, {cat_exp, any_, "y"}});
  trace_level = 2;
  testing::internal::CaptureStdout();
  int text = translate_scraps();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nTracing after l. 1:\n\n3:*+exp+");
  EXPECT_EQ(render(text), "$x\\Ky$");
  // Both outer scraps keep their places and categories, ready for the outer sequence to go on.
  EXPECT_EQ(scrap_info[outer_last - 1].category, cat_exp);
  EXPECT_EQ(scrap_info[outer_last].category, cat_binop);
}

// Full stores stop the run when their sizes are capped, and grow when they
// are the defaults; either way the stores' room is checked before a match
// and during the final join.
TEST_F(DocReductionEngine, FullStoresStopTheRunOrGrow) {
  // Sizes named in the setting are fixed limits: reaching one ends the run instead of enlarging
  // the store.
  choose_capacities(doc_tool_kind, "token=2000,text=1000");
  located_diagnostics = false;
  reset_scraps();
  const int max_tokens = int(capacity[setting_token]);
  const int max_texts = int(capacity[setting_text]);
  struct full_case {
    const char *what;
    // A value of 1 means that this store is practically empty and not the one under test.
    int tok, text;  // where the token and text pointers stand before the scraps are made
    std::vector<scrap_spec> scraps;
    const char *message;
    // Only the check before a match raises a mark, and only that of the store that ran out; after
    // a stop in the final join both are still 1.
    int token_mark, text_mark;  // high-water marks afterwards
    const char *translation;    // the result when the stores grow
  };
  // With 2000 tokens the first case starts at 1979, and the token of x moves the pointer to 1980,
  // which is already too far: more than 20 slots must be free before a match. For texts more than
  // 10 must be free. The last case starts at 1975 and its four tokens lead to 1979, which passes
  // that check, so the stop comes from the join.
  const full_case cases[] = {
      {"token memory before a match", max_tokens - 21, 1, {{cat_exp, any_, "x"}},
       "! Sorry, token capacity exceeded", max_tokens - 20, 1, "x"},
      {"text table before a match", 1, max_texts - 11, {{cat_exp, any_, "x"}},
       "! Sorry, text capacity exceeded", 1, max_texts - 10, "x"},
      {"token memory during the final join", max_tokens - 25, 1,
       {{cat_close_brace, on, "}"}, {cat_close_brace, on, "}"}, {cat_close_brace, on, "}"},
        {cat_close_brace, on, "}"}},
       "! Sorry, token capacity exceeded", 1, 1, "$}$ $}$ $}$ $}$"},
  };
  auto saved_hook = run_exit_hook;
  // A full store ends the run through this hook. It has to be in place before translate_scraps is
  // called and is put back after the loop.
  run_exit_hook = throw_run_ended;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    reset_scraps();
    start_at(c.tok, c.text);
    build(c.scraps);
    testing::internal::CaptureStdout();
    // Stays -1 if the translation goes through, so a stop that fails to happen is seen in the
    // check for 1.
    int status = -1;
    try {
      translate_scraps();
    } catch (const run_ended &e) {
      status = e.status;
    }
    // Read after the catch so that the capture ends whether or not the run was stopped.
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(max_tok_ptr, c.token_mark);
    EXPECT_EQ(max_text_ptr, c.text_mark);
  }
  run_exit_hook = saved_hook;
  reset_front_end();
  // Brings back the default sizes and the clean state that the stopped runs have disturbed.
  SetUp();

  // One slot more, or one scrap less to join, and they go through.
  choose_capacities(doc_tool_kind, "token=2000,text=1000");
  located_diagnostics = false;
  reset_scraps();
  // One slot less used in each store than in the failing cases: the scrap brings the token pointer
  // to 1979 and the text pointer to 989, just inside both reserves.
  start_at(max_tokens - 22, max_texts - 12);
  build({{cat_exp, any_, "x"}});
  EXPECT_EQ(render(translate_scraps()), "x");
  reset_scraps();
  // The three tokens again lead to 1979, the same place as in the failing join, but the joined
  // text is 11 characters long instead of 15.
  start_at(max_tokens - 24, 1);
  build({{cat_close_brace, on, "}"}, {cat_close_brace, on, "}"}, {cat_close_brace, on, "}"}});
  EXPECT_EQ(render(translate_scraps()), "$}$ $}$ $}$");

  // Growing stores: the same places, at the default sizes, go through.
  SetUp();
  const int default_tokens = int(capacity[setting_token]);
  const int default_texts = int(capacity[setting_text]);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    reset_scraps();
    // Keeps the distance to the end of the store: a start 21 slots before the end of 2000 becomes
    // one 21 slots before the end of the default size.
    int tok = c.tok == 1 ? 1 : default_tokens - (max_tokens - c.tok);
    int text = c.text == 1 ? 1 : default_texts - (max_texts - c.text);
    start_at(tok, text);
    build(c.scraps);
    EXPECT_EQ(render(translate_scraps()), c.translation);
  }
  // The sizes were noted before the loop, so a larger value now proves that each store really grew
  // and did not merely have room enough.
  EXPECT_GT(capacity[setting_token], uint32_t(default_tokens));
  EXPECT_GT(capacity[setting_text], uint32_t(default_texts));
}

}  // namespace
