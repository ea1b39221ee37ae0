// Later C and C++ in both programs: each construct with the TeX that druxdoc
// must give for it (parsed whole, with no "Irreducible scrap sequence"), and
// each constant or operator with the C that druxcode must write for it.
// Under DRUXCAPACITY=classic the programs read C as they always did.
#include <string>

#include "code_tool.h"
#include "driver.h"
#include "whole_run.h"

namespace {

struct construct {
  const char *code;  // one or more lines of C
  const char *tex;   // what follows "\B" in the TeX file, up to the end of the section
};

// The TeX of the section's code, and the terminal output of the run.
struct woven {
  std::string tex;
  std::string terminal;
};

class ModernC : public whole_run::scratch_directory {
 protected:
  void TearDown() override {
    unsetenv("DRUXCAPACITY");
    doc_tool::reset_doc_tool();
    code_tool::reset_code_tool();
    scratch_directory::TearDown();
  }

  static woven weave(const std::string &limbo, const std::string &code) {
    whole_run::write_file("prog.q", limbo + "@ x.\n@c @1\n" + code + "\n");
    const whole_run::program p{"weave", {"druxdoc", "-bhp", "prog"}, {"prog.tex", "prog.idx", "prog.scn"}};
    whole_run::result r = whole_run::run(doc_tool::run_doc_tool, p);
    std::string tex = r.files["prog.tex"];
    size_t first = tex.find("\\B");
    size_t last = tex.find("\\par\n\\fi", first);
    if (first == std::string::npos || last == std::string::npos) return {tex, r.terminal};
    return {tex.substr(first + 2, last - first - 2), r.terminal};
  }

  static std::string tangle(const std::string &code) {
    whole_run::write_file("prog.q", "@ x.\n@c\n" + code + "\n");
    const whole_run::program p{"tangle", {"druxcode", "-bhp", "prog"}, {"prog.c"}};
    whole_run::result r = whole_run::run(code_tool::run_code_tool, p);
    std::string c = r.files["prog.c"];
    size_t first = c.find("\n\n");
    size_t last = c.rfind("/*:1*/");
    if (first == std::string::npos || last == std::string::npos) return c;
    return c.substr(first + 2, last - first - 2);
  }
};

const construct constructs[] = {
    // Constants and strings.
    {"x = 0x1.8p-3 + 0b101 + 1'000'000 + 12uz;", "$\\|x\\K\\T{\\^1.8p-3}+\\T{0b101}+\\T{1'000'000}+\\T{12\\$U\\$Z}{}$;"},
    {"s = R\"x(say \"hi\")x\";", "$\\|s\\K\\.{R\"x(say\\ \"hi\")x\"}{}$;"},
    // A raw string over several lines keeps its line ends, outside a formula.
    {"s = R\"(one\n  two)\" + x;", "$\\|s\\K{}$\\.{R\"(one}\\6\n\\.{\\ \\ two)\"}${}+\\|x{}$;"},
    {"s = u8\"a\" U\"b\" \"c\"sv;", "$\\|s\\K\\.{u8\"a\"}\\.{U\"b\"}\\.{\"c\"sv}{}$;"},
    // Directive words are reserved only after "#"; "#" may be indented.
    {"char line[80];", "\\&{char} \\\\{line}[\\T{80}];"},
    {"  #include <stdio.h>", "\\8\\#\\&{include} \\.{<stdio.h>}"},
    {"#pragma once", "\\8\\#\\&{pragma} \\\\{once}"},
    {"#define L(...) g(__VA_OPT__(,) x)", "\\8\\#\\&{define} ${}\\|L(\\,\\ldots\\,)\\|g \\5(\\.{\\_\\_VA\\_OPT\\_\\_}(,)\\|x){}$"},
    {"if constexpr (n > 0) f();", "\\&{if} \\&{constexpr} (\\|n>\\T{0})\\1\\5\n\\|f(\\,);\\2"},
    // Keywords of C11 and C23.
    {"static_assert(sizeof(int) == 4, \"int\");",
     "\\&{static\\_assert} ${}(\\&{sizeof}(\\&{int})\\E\\T{4},\\39\\.{\"int\"}){}$;"},
    {"_Noreturn void fail(void);", "\\&{\\_Noreturn} \\&{void} \\\\{fail}(\\&{void});"},
    {"_Thread_local int counter;", "\\&{\\_Thread\\_local} \\&{int} \\\\{counter};"},
    {"char *restrict d;", "\\&{char} ${}{*\\&{restrict}\\ }\\|d{}$;"},
    {"_Atomic int flag;", "\\&{\\_Atomic} \\&{int} \\\\{flag};"},
    {"constexpr int size = 10;", "\\&{constexpr} \\&{int} \\\\{size}${}\\K\\T{10}{}$;"},
    {"bool b = nullptr != true;", "\\&{bool} \\|b${}\\K\\&{nullptr}\\I\\&{true}{}$;"},
    {"uint8_t *p = (uint8_t *) q;", "\\&{uint8\\_t} ${}{*}\\|p\\K{}$(\\&{uint8\\_t} ${}{*}){}$ \\|q;"},
    // Attributes and alignment specifiers qualify a declaration.
    {"__attribute__((unused)) static int x;", "\\&{\\_\\_attribute\\_\\_}((\\\\{unused})) \\&{static} \\&{int} \\|x;"},
    {"int g(void) __attribute__((noreturn));", "\\&{int} \\|g(\\&{void}) \\&{\\_\\_attribute\\_\\_}((\\\\{noreturn}));"},
    {"alignas(16) char buf[64];", "\\&{alignas}(\\T{16}) \\&{char} \\\\{buf}[\\T{64}];"},
    // Designated initialisers, compound literals, trailing commas.
    {"q = { .x = 1, .y = { [2] = 3 }, };", "$\\|q\\K\\{.\\|x\\K\\T{1},\\39.\\|y\\K\\{[\\T{2}]\\K\\T{3}\\},\\}{}$;"},
    {"p = (Point){ .x = 1, .y = 2 };", "$\\|p\\K(\\\\{Point}){}$ ${}\\{.\\|x\\K\\T{1},\\39.\\|y\\K\\T{2}\\}{}$;"},
    {"enum color { red, green, };", "\\&{enum} \\&{color} ${}\\{{}$\\1\\6\n${}\\\\{red},\\39\\\\{green},{}$\\2\\6\n${}\\}{}$;"},
    // Unknown type names in casts, specifier macros before declarations.
    {"x = (Foo *) y;", "$\\|x\\K{}$(\\\\{Foo} ${}{*}){}$ \\|y;"},
    {"API int f(void);", "\\.{API} \\&{int} \\|f(\\&{void});"},
    // C++: range-based for, a function's const, "::" after ":".
    {"for (auto &x : items) use(x);", "\\&{for} (\\&{auto} ${}{\\AND}\\|x{}$:\\\\{items})\\1\\5\n\\\\{use}(\\|x);\\2"},
    {"int f(int a) const { return a; }", "\\&{int} \\|f(\\&{int} \\|a) \\&{const}\\1\\1\\2\\2\\6\n${}\\{{}$\\1\\6\n\\&{return} \\|a;\\6\n\\4${}\\}{}$\\2"},
    {"a = b ? c : ::d;", "$\\|a\\K\\|b\\?\\|c:\\DC\\|d{}$;"},
    // C++: template argument lists, ">>" closing two of them (and a shift
    // elsewhere), aliases, trailing return types, class heads, lambdas.
    {"int x = f<int>(3);", "\\&{int} \\|x${}\\K\\|f\\langle\\&{int}\\rangle(\\T{3}){}$;"},
    {"map<int, vector<int>> m;", "$\\\\{map}\\langle\\&{int},\\39\\\\{vector}\\langle\\&{int}\\rangle\\rangle{}$ \\|m;"},
    {"x = a >> 2;", "$\\|x\\K\\|a\\GG\\T{2}{}$;"},
    {"using T = int;", "\\&{using} \\|T${}\\K\\&{int}{}$;"},
    {"auto f(int x) -> int;", "\\&{auto} \\|f(\\&{int} \\|x)${}\\MG\\&{int}{}$;"},
    {"class D final : public B { int x; };",
     "\\&{class} \\&D \\&{final} : \\&{public} \\|B ${}\\{{}$\\1\\6\n\\&{int} \\|x;\\2\\6\n${}\\}{}$;"},
    {"Options o = {};", "\\\\{Options} \\|o${}\\K\\{\\,\\}{}$;"},
    {"auto l = [&](int a) -> int { return a; };",
     "\\&{auto} \\|l${}\\K[\\AND]{}$(\\&{int} \\|a)${}\\MG\\&{int}{}$\\1\\1\\2\\2\\6\n${}\\{{}$\\1\\6\n"
     "\\&{return} \\|a;\\6\n\\4${}\\}{}$\\2\\7\n;"},
    // C++: a template's type parameters are types in its header and in the
    // declaration after it; undeclared names before argument lists of names
    // are templates; packs, folds, concepts and requires clauses.
    {"template <typename T> T max(T a, T b);",
     "$\\&{template}\\langle{}$\\&{typename} \\&T${}\\rangle{}$ \\&T \\\\{max}(\\&T %\n\\|a${},\\39{}$\\&T \\|b);"},
    {"template <class T, T v> struct C { T x; };",
     "$\\&{template}\\langle{}$\\&{class} \\&T${},\\39{}$\\&T \\|v${}\\rangle{}$ %\n\\&{struct} \\&C ${}\\{{}$\\1\\6\n\\&T \\|x;\\2\\6\n${}\\}{}$;"},
    {"template <std::integral T, typename U = int> T g(U x);",
     "$\\&{template}\\langle{}$\\\\{std}\\DC\\\\{integral} \\&T${},\\39{}$\\&{typename} %\n\\&U${}\\K\\&{int}\\rangle{}$ \\&T \\|g(\\&U \\|x);"},
    {"template <typename... Ts> void f(Ts &&... args) { g(sizeof...(Ts), args...); }",
     "$\\&{template}\\langle{}$\\&{typename} ${}\\,\\ldots\\,{}$ \\&{Ts}${}\\rangle{}$ %\n\\&{void} \\|f(\\&{Ts} ${}{\\AND\\AND}\\,\\ldots\\,\\\\{args}){}$\\1\\1\\2\\2\\6\n${}\\{{}$\\1\\6\n\\|g(\\&{sizeof} ${}\\,\\ldots\\,(\\&{Ts}),\\39\\\\{args}\\,\\ldots\\,);{}$\\6\n\\4${}\\}{}$\\2"},
    {"x = (args + ...) * (... && ok) + (0 + ... + xs);",
     "$\\|x\\K(\\\\{args}+\\,\\ldots\\,)*(\\,\\ldots\\,\\W\\\\{ok})+(\\T{0}+\\,\\ldots\\,+%\n\\\\{xs}){}$;"},
    {"std::map<Key, std::vector<Value>> m;",
     "$\\\\{std}\\DC\\\\{map}\\langle\\\\{Key},\\39\\\\{std}\\DC\\\\{vector}\\langle\\\\{Value}%\n\\rangle\\rangle{}$ \\|m;"},
    {"x = std::max<Count>(a, b);",
     "$\\|x\\K\\\\{std}\\DC\\\\{max}\\langle\\\\{Count}\\rangle(\\|a,\\39\\|b){}$;"},
    {"f(a < b, c > d);",
     "$\\|f(\\|a<\\|b,\\39\\|c>\\|d){}$;"},
    {"template <typename T> concept Small = sizeof(T) <= 4;",
     "$\\&{template}\\langle{}$\\&{typename} \\&T${}\\rangle{}$ \\&{concept} %\n\\\\{Small}${}\\K\\&{sizeof}(\\&T)\\Z\\T{4}{}$;"},
    {"template <typename T> requires Small<T> void f(T x);",
     "$\\&{template}\\langle{}$\\&{typename} \\&T${}\\rangle{}$ \\&{requires} ${}%\n\\\\{Small}\\langle\\&T\\rangle{}$ \\&{void} \\|f(\\&T \\|x);"},
    {"template <typename T> concept Addable = requires(T a) { a + a; };",
     "$\\&{template}\\langle{}$\\&{typename} \\&T${}\\rangle{}$ \\&{concept} %\n\\\\{Addable}${}\\K{}$\\&{requires}(\\&T \\|a)\\1\\1\\2\\2\\6\n${}\\{{}$\\1\\6\n${}\\|a+\\|a;{}$\\6\n\\4${}\\}{}$\\2\\7\n;"},
    // A statement that begins with a declaration of an undeclared type, and
    // a product in an initialiser that stays one.
    {"void f(void) { foo_t *p; bar q = 0; ns::baz **r = &p; }",
     "\\&{void} \\|f(\\&{void})\\1\\1\\2\\2\\6\n${}\\{{}$\\1\\6\n\\\\{foo\\_t} ${}{*}\\|p;{}$\\6\n\\\\{bar} \\|q${}\\K\\T{0};{}$\\6\n\\\\{ns}\\DC\\\\{baz} ${}{*}{*}\\|r\\K{\\AND}\\|p;{}$\\6\n\\4${}\\}{}$\\2"},
    {"int a[] = { x * y, z };",
     "\\&{int} \\|a[\\,]${}\\K\\{\\|x*\\|y,\\39\\|z\\}{}$;"},
    // User-defined suffixes, array compound literals, an empty macro
    // argument, "_Generic", attributes after "struct", "_Pragma" before a
    // declaration.
    {"x = 10_km + 1.5ms;",
     "$\\|x\\K\\T{10}\\.{\\_km}+\\T{1.5}\\.{ms}{}$;"},
    {"p = (int[]){1, 2};",
     "$\\|p\\K{}$(\\&{int}[\\,]) ${}\\{\\T{1},\\39\\T{2}\\}{}$;"},
    {"f(&a->b, , c);", "$\\|f({\\AND}\\|a\\MG\\|b,\\39,\\39\\|c){}$;"},
    {"x = _Generic(x, int: f, char *: h, default: g)(x);",
     "$\\|x\\K{}$\\&{\\_Generic} ${}(\\|x,\\39\\&{int}:\\|f,\\39{}$\\&{char} ${}{*}:\\|h,\\39%\n\\&{default}:\\|g)(\\|x){}$;"},
    {"struct __attribute__((packed)) s { int a; };",
     "\\&{struct} \\&{\\_\\_attribute\\_\\_}((\\\\{packed})) \\&s ${}\\{{}$\\1\\6\n\\&{int} \\|a;\\2\\6\n${}\\}{}$;"},
    {"_Pragma(\"once\") int x;",
     "\\&{\\_Pragma}(\\.{\"once\"}) \\&{int} \\|x;"},
};

TEST_F(ModernC, EachConstructGivesItsTeXParsedWhole) {
  for (const construct &c : constructs) {
    SCOPED_TRACE(c.code);
    woven w = weave("", c.code);
    EXPECT_EQ(w.tex, c.tex);
    EXPECT_EQ(w.terminal.find("Irreducible"), std::string::npos) << w.terminal;
  }
}

TEST_F(ModernC, TemplateParametersAreTypesOnlyInTheirDeclaration) {
  woven w = weave("", "template <typename T> T f(T x);\nint T = 0;\nfoo_t *p;");
  EXPECT_NE(w.tex.find("\\&T \\|f(\\&T \\|x);"), std::string::npos) << w.tex;
  EXPECT_NE(w.tex.find("\\&{int} \\|T${}\\K\\T{0};{}$"), std::string::npos) << w.tex;
  EXPECT_EQ(w.terminal.find("Irreducible"), std::string::npos) << w.terminal;
  // A C program has no templates: "<" and ">" around names compare; its
  // declarations of undeclared types are declarations still.
  EXPECT_EQ(weave("@s language C\n", "x = a < b > c;\nfoo_t *p;").tex,
            "$\\|x\\K\\|a<\\|b>\\|c;{}$\\7\n\\\\{foo\\_t} ${}{*}\\|p{}$;");
}

TEST_F(ModernC, ANameDeclaredAsATypeAlsoNamesVariables) {
  // "cmd" is a type (as after "struct cmd { ... };" in an earlier section),
  // and a variable wherever a type cannot stand.
  woven w = weave("@s cmd int\n",
                  "int f(struct cmd *cmd) { cmd = g(cmd, 1); cmd->a++; if (cmd != NULL) return (cmd); "
                  "return w->cmd; }");
  EXPECT_EQ(w.tex,
            "\\&{int} \\|f(\\&{struct} \\&{cmd} ${}{*}\\\\{cmd}){}$\\1\\1\\2\\2\\6\n${}\\{{}$\\1\\6\n"
            "${}\\\\{cmd}\\K\\|g(\\\\{cmd},\\39\\T{1});{}$\\6\n${}\\\\{cmd}\\MG\\|a\\PP;{}$\\6\n"
            "\\&{if} ${}(\\\\{cmd}\\I\\NULL){}$\\1\\5\n\\&{return} (\\\\{cmd});\\2\\6\n"
            "\\&{return} \\|w${}\\MG\\\\{cmd};{}$\\6\n\\4${}\\}{}$\\2");
  EXPECT_EQ(w.terminal.find("Irreducible"), std::string::npos) << w.terminal;
  // Where a type stands it stays one.
  EXPECT_EQ(weave("@s cmd int\n", "x = sizeof(struct cmd) + (cmd) y;").tex,
            "$\\|x\\K{}$\\&{sizeof}(\\&{struct} \\&{cmd})${}+{}$(\\&{cmd}) \\|y;");
}

TEST_F(ModernC, ClassicKeepsTheOldReading) {
  setenv("DRUXCAPACITY", "classic", 1);
  // "line" stays reserved, "restrict" a name, and an indented "#" an operator.
  EXPECT_NE(weave("", "char line[80];").tex.find("\\&{line}"), std::string::npos);
  EXPECT_EQ(weave("", "char *restrict d;").tex.find("\\&{restrict}"), std::string::npos);
  EXPECT_EQ(weave("", "x = 0b101;").tex, "$\\|x\\K\\T{0}\\\\{b101}{}$;");
}

TEST_F(ModernC, DeclaringCMakesCPlusPlusWordsOrdinary) {
  const std::string code = "struct node *new = this, *class;";
  EXPECT_EQ(weave("@s language C\n", code).tex,
            "\\&{struct} \\\\{node} ${}{*}\\\\{new}\\K\\\\{this},{}$ ${}{*}\\\\{class}{}$;");
  // Without the declaration "new" and "class" stay reserved.
  EXPECT_NE(weave("", code).tex.find("\\&{new}"), std::string::npos);
}

struct tangled {
  const char *code;
  const char *c;
};

const tangled constants[] = {
    {"x = 0x1p-3 + 0X1.8P+3f;", "x= 0x1p-3+0X1.8P+3f;"},
    {"x = 0b101 + 0xFF'FFu + 1'000'000;", "x= 0b101+0xFF'FFu+1'000'000;"},
    {"x = 12_km + 1.5e+3L + .5e-2;", "x= 12_km+1.5e+3L+.5e-2;"},
    {"s = R\"x(a\"b)x\" R\"(c)\"_s;", "s= R\"x(a\"b)x\"R\"(c)\"_s;"},
    {"s = R\"(one\ntwo)\";", "s= R\"(one\ntwo)\";"},
    {"s = \"%\" PRIu64 \"!\";", "s= \"%\" PRIu64\"!\";"},
    {"x = a - -b + +c & &d;", "x= a- -b+ +c& &d;"},
    {"x = y ? z : ::w;", "x= y?z: ::w;"},
};

TEST_F(ModernC, ConstantsAndOperatorsAreWrittenAsTheAuthorWroteThem) {
  for (const tangled &t : constants) {
    SCOPED_TRACE(t.code);
    std::string c = tangle(t.code);
    EXPECT_NE(c.find(t.c), std::string::npos) << c;
  }
}

}  // namespace
