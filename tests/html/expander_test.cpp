// Unit tests of druxhtml's expander, alone: the text it hands on for a
// piece of TeX, with braces as groups as the converter makes them.
#include "expander.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace html_tool {
namespace {

struct expansion {
  std::string text;      // characters, spaces, braces, "\name " for control sequences
  std::string runaway;   // the macro that exhausted a budget, if one did
};

expansion expand_all(std::string_view input) {
  tex_reader rd;
  rd.start(input);
  expander ex(rd);
  ex.start(input.size());
  bool math = false;
  ex.math_mode = &math;
  std::vector<int> levels;
  expansion e;
  for (;;) {
    token t = ex.next(false);
    if (t.kind == token_kind::end) break;
    switch (t.kind) {
      case token_kind::control:
        e.text += '\\';
        e.text += t.text;
        e.text += ' ';
        break;
      case token_kind::begin_group:
        levels.push_back(ex.level());
        ex.begin_group();
        e.text += '{';
        break;
      case token_kind::end_group:
        if (!levels.empty()) {
          ex.restore_to(levels.back());
          levels.pop_back();
        }
        e.text += '}';
        break;
      case token_kind::math_shift:
        math = !math;
        e.text += '$';
        break;
      case token_kind::space:
      case token_kind::paragraph:
        e.text += ' ';
        break;
      default:
        e.text += t.text;
        break;
    }
  }
  ex.runaway(e.runaway);
  return e;
}

TEST(Expander, DefinitionsEndWithTheirGroupUnlessGlobal) {
  EXPECT_EQ(expand_all("\\def\\x{out}{\\def\\x{in}\\x}\\x").text, "{in}out");
  EXPECT_EQ(expand_all("{\\global\\def\\y{g}}\\y{\\gdef\\z{h}}\\z").text, "{}g{}h");
  EXPECT_EQ(expand_all("\\def\\x{a}{\\def\\x{b}\\global\\let\\x\\x}\\x").text, "{}b");
  // A local definition over a global one made in the same group goes.
  EXPECT_EQ(expand_all("{\\gdef\\x{g}{\\def\\x{l}}\\x}").text, "{{}g}");
}

TEST(Expander, ParametersAreReadAsTeXReadsThem) {
  // A control word in the body is never glued to the argument.
  EXPECT_EQ(expand_all("\\def\\mono#1{{\\tt#1}}\\mono{word}").text, "{\\tt word}");
  EXPECT_EQ(expand_all("\\def\\a#1x{[#1]}\\a{bc}x\\a bc x").text, "[bc][bc ]");
  EXPECT_EQ(expand_all("\\def\\<#1>{(#1)}\\<{a}>\\<a{b}c>").text, "(a)(a{b}c)");
  EXPECT_EQ(expand_all("\\def\\p#1#2.{#2#1}\\p ab.").text, "ba");
  EXPECT_EQ(expand_all("\\def\\h#1{#1##}\\h z").text, "z#");
  // The input that does not match the parameters leaves the macro as it is.
  EXPECT_EQ(expand_all("\\def\\q.#1{#1}\\q x").text, "\\q x");
}

TEST(Expander, ConditionalsTakeOneBranch) {
  EXPECT_EQ(expand_all("\\ifnum 3<2 a\\else b\\fi").text, "b");
  EXPECT_EQ(expand_all("\\iffalse \\iftrue x\\else y\\fi z\\else w\\fi").text, "w");
  EXPECT_EQ(expand_all("\\ifcase 1 zero\\or one\\or two\\else other\\fi;\\ifcase 7 a\\or b\\else c\\fi").text,
            "one;c");
  EXPECT_EQ(expand_all("\\newif\\ifon \\ontrue\\ifon yes\\fi\\onfalse\\ifon no\\fi").text, "yes");
  EXPECT_EQ(expand_all("\\def\\a{x}\\def\\b{x}\\ifx\\a\\b same\\fi\\ifx\\a\\c\\else differ\\fi").text, "samediffer");
  EXPECT_EQ(expand_all("\\ifodd 5 odd\\fi\\if aa\\if ab no\\else yes\\fi\\fi").text, "oddyes");
  // A \fi without a conditional goes on to the converter (it closes a
  // section there); a branch passed over stops before the next section.
  EXPECT_EQ(expand_all("a\\fi b").text, "a\\fi b");
  EXPECT_EQ(expand_all("\\iffalse lost \\M{2}kept").text, "\\M {2}kept");
}

TEST(Expander, NamesNumbersAndExpansionOrder) {
  EXPECT_EQ(expand_all("\\expandafter\\def\\csname my name\\endcsname{v}\\csname my name\\endcsname").text, "v");
  EXPECT_EQ(expand_all("\\def\\x{1}\\edef\\y{\\x\\noexpand\\x}\\def\\x{2}\\y").text, "12");
  EXPECT_EQ(expand_all("\\number 0042 \\romannumeral 1984 \\number`\\A").text, "42mcmlxxxiv65");
  EXPECT_EQ(expand_all("\\newcount\\n \\n=4 \\advance\\n by 3 \\multiply\\n 2 \\the\\n").text, "14");
  EXPECT_EQ(expand_all("\\uppercase{ab\\x c}").text, "AB\\x C");
}

TEST(Expander, DimensionsAreComparedWithTheirFractionsAndUnits) {
  struct {
    std::string_view input, text;
  } cases[] = {
      {"\\ifdim 1.5pt<2pt a\\fi\\ifdim 2.5pt>2pt b\\fi\\ifdim 1,5pt=1.5pt c\\fi", "abc"},
      {"\\ifdim 1in>72pt a\\fi\\ifdim 1in<72.5pt b\\fi\\ifdim 2.54cm=1in c\\fi\\ifdim -1pt<0pt d\\fi", "abcd"},
      {"\\ifdim 1em=10pt a\\fi\\ifdim 65536sp=1pt b\\fi\\ifdim 1truein=1in c\\fi\\ifdim 1pc=12pt d\\fi", "abcd"},
      // A factor before a parameter or register; boxes measure nothing.
      {"\\ifdim\\wd0>0.5\\hsize wide\\else narrow\\fi \\ifdim 0.6\\hsize>3in yes\\fi", "narrowyes"},
      {"\\hsize=4in \\ifdim\\hsize<5in a\\fi\\advance\\hsize by 2in \\ifdim\\hsize>5in b\\fi", "ab"},
      {"\\newdimen\\d \\d=1.5pt \\advance\\d by 0.25pt \\the\\d;\\multiply\\d 2 \\the\\d", "1.75pt;3.5pt"},
      {"\\newskip\\s \\s=3pt plus 1fil minus 2pt \\ifdim\\s=3pt equal\\fi", "equal"},
      {"\\newcount\\n \\n=3 \\ifdim\\n pt>2pt more\\fi \\the\\parindent", "more20.0pt"},
      // The text after a dimension is text.
      {"\\ifdim 2pt<3pt less\\fi\\ifdim 3pt<2pt\\else not\\fi", "lessnot"},
      // An \else right after the number ends it, not the branch.
      {"\\ifnum 1<2\\else no\\fi\\ifnum 2<1\\else yes\\fi\\ifdim\\hsize>1pt\\relax a\\fi\\ifcase1\\or b\\fi",
       "yes\\relax ab"},
  };
  for (const auto &c : cases) EXPECT_EQ(expand_all(c.input).text, c.text) << c.input;
}

TEST(Expander, RunawaysStopWithinTheirBudget) {
  expansion e = expand_all("\\def\\a{x\\a}\\a y");
  EXPECT_EQ(e.runaway, "a");
  EXPECT_EQ(e.text.size(), 20000u + 1u);  // one x per expansion of the section's budget, then y
  EXPECT_EQ(e.text.back(), 'y');
  // Left recursion goes no deeper than the reader allows.
  e = expand_all("\\def\\b{\\b x}\\b z");
  EXPECT_EQ(e.runaway, "b");
  EXPECT_EQ(e.text.back(), 'z');
  e = expand_all("\\def\\c#1{\\c{#1#1}}\\c x done");
  EXPECT_EQ(e.runaway, "c");
  EXPECT_TRUE(e.text.ends_with("done"));
  // A delimited macro whose delimiter never comes: each try reads the rest
  // of the text in vain, and that reading is charged, so that many tries on
  // a long text stop at the budget instead of costing tries times length.
  std::string tries = "\\def\\d#1!{x}";
  for (int i = 0; i < 4000; ++i) tries += "\\d w ";
  tries += std::string(100000, 'f');
  e = expand_all(tries);
  EXPECT_EQ(e.runaway, "d");
  EXPECT_EQ(e.text.back(), 'f');
}

}  // namespace
}  // namespace html_tool
