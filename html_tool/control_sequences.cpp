// The table of control sequences and their meanings in HTML. It mirrors
// tex/druxmac.tex for what druxdoc writes, and plain TeX for the markup an
// author puts in commentary; a control sequence that is in neither, and is
// not defined by the author in limbo, is shown as TeX source and reported.
#include "control_sequences.h"

#include <array>

namespace html_tool {

namespace {

using enum action;
using a = atom;

// One row per control sequence: name, action, atom class, HTML.
constexpr meaning meanings[] = {
    // --- druxdoc's sections ------------------------------------------------
    {"M", section, a::none, ""},                  // \M{12}: section 12
    {"N", starred_section, a::none, ""},          // \N{1}{12}Title.: a heading
    {"fi", section_end, a::none, ""},             // the end of a section
    {"Y", space_before, a::none, ""},             // space before code
    {"B", code_begin, a::none, ""},               // code begins
    {"D", code_word, a::none, "#define"},         // a macro definition
    {"F", code_word, a::none, "format"},          // a format definition
    {"*", symbol, a::ord, "<sup class=\"chg\" title=\"changed\">*</sup>"},  // changed section
    // --- code lines ---------------------------------------------------------
    {"1", indent, a::none, ""},
    {"2", outdent, a::none, ""},
    {"3", optional_break, a::none, ""},
    {"4", backup, a::none, ""},
    {"5", break_space, a::none, ""},
    {"6", force, a::none, ""},
    {"7", big_force, a::none, ""},
    {"8", preprocessor, a::none, ""},
    // --- notes under code ---------------------------------------------------
    {"A", note, a::none, "See also section "},
    {"As", note, a::none, "See also sections "},
    {"Q", note, a::none, "Cited in section "},
    {"Qs", note, a::none, "Cited in sections "},
    {"U", note, a::none, "Used in section "},
    {"Us", note, a::none, "Used in sections "},
    {"ET", symbol, a::none, " and\u00a0"},
    {"ETs", symbol, a::none, ", and\u00a0"},
    // --- pieces of code -----------------------------------------------------
    {"\\", identifier, a::ord, "i"},              // \\{name}: italic
    {"|", letter, a::ord, "i"},                   // \|x: math italic
    {".", typewriter, a::ord, "t"},               // \.{TEXT}: typewriter
    {"&", reserved, a::ord, "b"},                 // \&{word}: bold
    {"T", constant, a::ord, ""},                  // \T{0x1f}
    {")", string_break, a::none, "<wbr>"},        // a long string may break here
    {"vb", verbatim, a::ord, ""},                 // \vb{...}: framed typewriter
    {"C", comment, a::ord, "/\u2217"},            // \C{...}: /* ... */
    {"SHC", comment, a::ord, "//"},               // \SHC{...}: // ...
    {"PB", c_text, a::none, ""},                  // C text in commentary (+e)
    {"X", section_name, a::ord, ""},              // \X12:name\X
    {"ATH", symbol, a::ord, "\u27e8Preprocessor definitions\u27e9"},
    {"ATL", drop_line, a::none, ""},
    {"J", symbol, a::ord, "<code>@&amp;</code>"},  // @& joins two pieces
    {"NULL", custom, a::ord, "<code>NULL</code>"},
    {"this", custom, a::ord, "<b>this</b>"},
    {"TeX", custom, a::ord, "T<span class=\"tex-e\">E</span>X"},
    // --- operators ----------------------------------------------------------
    {"R", symbol, a::ord, "\u00ac"},              // !
    {"CM", symbol, a::ord, "~"},                  // ~
    {"PP", symbol, a::ord, "++"},                 // ++
    {"MM", symbol, a::ord, "\u2212\u2212"},       // --
    {"AND", symbol, a::bin, "&amp;"},             // &
    {"K", symbol, a::rel, "\u2190"},              // =
    {"OR", symbol, a::bin, "|"},                  // |
    {"XOR", symbol, a::bin, "\u2295"},            // ^
    {"MOD", symbol, a::bin, "%"},                 // %
    {"I", entry, a::rel, "\u2260"},               // != in a formula
    {"Z", symbol, a::rel, "\u2264"},              // <=
    {"G", symbol, a::rel, "\u2265"},              // >=
    {"E", symbol, a::rel, "\u2261"},              // ==, and after a section name
    {"W", symbol, a::bin, "\u2227"},              // &&
    {"V", symbol, a::bin, "\u2228"},              // ||
    {"MG", symbol, a::ord, "\u2192"},             // ->
    {"GG", symbol, a::rel, "\u226b"},             // >>
    {"LL", symbol, a::rel, "\u226a"},             // <<
    {"PA", symbol, a::ord, ".\u2217"},            // .*
    {"MGA", symbol, a::ord, "\u2192\u2217"},      // ->*
    {"DC", symbol, a::ord, "::"},                 // ::
    {"?", symbol, a::rel, "?"},                   // ?
    {"MRL", math_class, a::rel, ""},              // compound assignments
    {"Xand", symbol, a::bin, "\u2227"},
    {"Xandxeq", symbol, a::rel, "&amp;\u2190"},
    {"Xbitand", symbol, a::bin, "&amp;"},
    {"Xbitor", symbol, a::bin, "|"},
    {"Xcompl", symbol, a::ord, "~"},
    {"Xnot", symbol, a::ord, "\u00ac"},
    {"Xnotxeq", symbol, a::rel, "\u2260"},
    {"Xor", symbol, a::bin, "\u2228"},
    {"Xorxeq", symbol, a::rel, "|\u2190"},
    {"Xxor", symbol, a::bin, "\u2295"},
    {"Xxorxeq", symbol, a::rel, "\u2295\u2190"},
    // --- the end of the document ---------------------------------------------
    {"ch", changes, a::none, "The change file changed these sections: "},
    {"inx", index, a::none, ""},
    {"fin", names, a::none, ""},
    {"con", contents, a::none, ""},
    {"end", end, a::none, ""},
    {"bye", end, a::none, ""},
    {"[", defined_at, a::none, ""},
    {"9", box, a::ord, ""},                       // an "@:" entry: its text
    // --- what an author sets in limbo ---------------------------------------
    {"datethis", title_option, a::none, "datethis"},
    {"noinx", title_option, a::none, "noinx"},
    {"nofin", title_option, a::none, "nofin"},
    {"nocon", title_option, a::none, "nocon"},
    {"nolinks", title_option, a::none, "nolinks"},  // the PDF's links: nothing to do here
    // --- plain TeX: fonts and paragraphs -------------------------------------
    {"it", font, a::none, "i"},
    {"sl", font, a::none, "i"},
    {"em", font, a::none, "em"},
    {"bf", font, a::none, "b"},
    {"tt", font, a::none, "code"},
    {"rm", font, a::none, "span"},
    {"sc", font, a::none, "span class=\"sc\""},
    {"tenrm", font, a::none, "span"},
    {"tenbf", font, a::none, "b"},
    {"tenit", font, a::none, "i"},
    {"tensl", font, a::none, "i"},
    {"tentt", font, a::none, "code"},
    {"par", paragraph, a::none, ""},
    {"endgraf", paragraph, a::none, ""},
    {"centerline", line, a::none, "center"},
    {"line", line, a::none, "center"},
    {"leftline", line, a::none, "left"},
    {"rightline", line, a::none, "right"},
    {"item", item, a::none, "item"},
    {"itemitem", item, a::none, "item2"},
    {"footnote", footnote, a::none, ""},
    {"beginsection", subheading, a::none, ""},
    {"proclaim", statement, a::none, ""},
    {"textindent", item, a::none, "item"},
    {"llap", box, a::ord, ""},
    {"rlap", box, a::ord, ""},
    {"narrower", nothing, a::none, ""},
    {"char", char_code, a::ord, ""},
    {"halign", table, a::none, "halign"},
    {"valign", table, a::none, "valign"},
    {"multispan", skip_argument, a::none, ""},    // (in a table's cell, the cell's span)
    {"span", nothing, a::none, ""},
    {"limits", nothing, a::none, ""},             // (in MathML, math.cpp)
    {"nolimits", nothing, a::none, ""},
    {"displaylimits", nothing, a::none, ""},
    {"+", table, a::none, "+"},
    {"settabs", table, a::none, "settabs"},
    {"HTMLrow", table, a::none, "HTMLrow"},
    {"HTMLcell", table, a::none, "HTMLcell"},
    {"HTMLspan", table, a::none, "HTMLspan"},
    {"tabskip", glue, a::none, ""},
    {"omit", nothing, a::none, ""},
    {"openup", glue, a::none, ""},
    {"cr", nothing, a::none, ""},
    {"crcr", nothing, a::none, ""},
    {"hbox", box, a::ord, ""},
    {"mbox", box, a::ord, ""},
    {"vbox", box, a::ord, ""},
    {"hskip", glue, a::none, " "},
    {"parindent", glue, a::none, ""},
    {"parskip", glue, a::none, ""},
    {"baselineskip", glue, a::none, ""},
    {"lineskip", glue, a::none, ""},
    {"lineskiplimit", glue, a::none, ""},
    {"hsize", glue, a::none, ""},
    {"vsize", glue, a::none, ""},
    {"hoffset", glue, a::none, ""},
    {"voffset", glue, a::none, ""},
    {"topskip", glue, a::none, ""},
    {"leftskip", glue, a::none, ""},
    {"rightskip", glue, a::none, ""},
    {"hangindent", glue, a::none, ""},
    {"parfillskip", glue, a::none, ""},
    {"emergencystretch", glue, a::none, ""},
    {"mathsurround", glue, a::none, ""},
    {"abovedisplayskip", glue, a::none, ""},
    {"belowdisplayskip", glue, a::none, ""},
    {"abovedisplayshortskip", glue, a::none, ""},
    {"belowdisplayshortskip", glue, a::none, ""},
    {"maxdepth", glue, a::none, ""},
    {"splittopskip", glue, a::none, ""},
    {"footskip", glue, a::none, ""},
    {"tolerance", glue, a::none, ""},
    {"pretolerance", glue, a::none, ""},
    {"hyphenpenalty", glue, a::none, ""},
    {"exhyphenpenalty", glue, a::none, ""},
    {"looseness", glue, a::none, ""},
    {"hangafter", glue, a::none, ""},
    {"clubpenalty", glue, a::none, ""},
    {"widowpenalty", glue, a::none, ""},
    {"brokenpenalty", glue, a::none, ""},
    {"interlinepenalty", glue, a::none, ""},
    {"binoppenalty", glue, a::none, ""},
    {"relpenalty", glue, a::none, ""},
    {"linepenalty", glue, a::none, ""},
    {"adjdemerits", glue, a::none, ""},
    {"doublehyphendemerits", glue, a::none, ""},
    {"finalhyphendemerits", glue, a::none, ""},
    {"displaywidowpenalty", glue, a::none, ""},
    {"predisplaypenalty", glue, a::none, ""},
    {"postdisplaypenalty", glue, a::none, ""},
    {"uchyph", glue, a::none, ""},
    {"mag", glue, a::none, ""},
    {"overfullrule", glue, a::none, ""},
    {"hbadness", glue, a::none, ""},
    {"vbadness", glue, a::none, ""},
    {"hfuzz", glue, a::none, ""},
    {"vfuzz", glue, a::none, ""},
    {"penalty", glue, a::none, ""},
    {"raise", glue, a::none, ""},
    {"lower", glue, a::none, ""},
    {"moveleft", glue, a::none, ""},
    {"moveright", glue, a::none, ""},
    {"dimen", glue, a::none, ""},
    {"skip", glue, a::none, ""},
    {"count", glue, a::none, ""},
    {"baselinestretch", glue, a::none, ""},
    {"textwidth", glue, a::none, ""},
    {"jot", glue, a::none, ""},
    {"smallskipamount", glue, a::none, ""},
    {"medskipamount", glue, a::none, ""},
    {"bigskipamount", glue, a::none, ""},
    {"normalbaselineskip", glue, a::none, ""},
    {"normallineskip", glue, a::none, ""},
    {"normallineskiplimit", glue, a::none, ""},
    {"parshape", glue, a::none, ""},
    // (the parameters above take a value, read and dropped)
    {"obeylines", nothing, a::none, ""},
    {"obeyspaces", nothing, a::none, ""},
    {"frenchspacing", nothing, a::none, ""},
    {"nonfrenchspacing", nothing, a::none, ""},
    {"raggedright", nothing, a::none, ""},
    {"raggedbottom", nothing, a::none, ""},
    {"normalbaselines", nothing, a::none, ""},
    {"null", nothing, a::none, ""},
    {"hfilneg", nothing, a::none, ""},
    {"leaders", nothing, a::none, ""},
    {"cleaders", nothing, a::none, ""},
    {"xleaders", nothing, a::none, ""},
    {"immediate", nothing, a::none, ""},
    {"offinterlineskip", nothing, a::none, ""},
    {"nointerlineskip", nothing, a::none, ""},
    {"unvbox", nothing, a::none, ""},
    {"unhbox", nothing, a::none, ""},
    {"box", nothing, a::none, ""},
    {"copy", nothing, a::none, ""},
    {"topglue", nothing, a::none, ""},
    {"showhyphens", nothing, a::none, ""},
    {"tracingall", nothing, a::none, ""},
    {"endinput", nothing, a::none, ""},
    {"clearpage", nothing, a::none, ""},
    {"newpage", nothing, a::none, ""},
    {"nonstopmode", nothing, a::none, ""},
    {"batchmode", nothing, a::none, ""},
    {"scrollmode", nothing, a::none, ""},
    {"errorstopmode", nothing, a::none, ""},
    {"protect", nothing, a::none, ""},
    {"centering", nothing, a::none, ""},
    {"mark", skip_argument, a::none, ""},
    {"message", skip_argument, a::none, ""},
    {"special", skip_argument, a::none, ""},
    {"write", skip_argument, a::none, ""},
    {"headline", skip_argument, a::none, ""},
    {"footline", skip_argument, a::none, ""},
    {"vadjust", skip_argument, a::none, ""},
    {"errmessage", skip_argument, a::none, ""},
    {"typeout", skip_argument, a::none, ""},
    {"label", skip_argument, a::none, ""},
    {"index", skip_argument, a::none, ""},
    {"vfil", paragraph, a::none, ""},
    {"vss", paragraph, a::none, ""},
    {"vfilneg", paragraph, a::none, ""},
    {"supereject", paragraph, a::none, ""},
    {"hrule", rule, a::none, "<hr>"},
    {"vrule", rule, a::none, ""},
    {"kern", glue, a::none, ""},
    {"hglue", glue, a::none, " "},
    {"vskip", vertical_glue, a::none, ""},
    {"vglue", vertical_glue, a::none, ""},
    {"noindent", nothing, a::none, ""},
    {"indent", nothing, a::none, ""},
    {"smallskip", paragraph, a::none, ""},
    {"medskip", paragraph, a::none, ""},
    {"bigskip", paragraph, a::none, ""},
    {"smallbreak", paragraph, a::none, ""},
    {"medbreak", paragraph, a::none, ""},
    {"bigbreak", paragraph, a::none, ""},
    {"goodbreak", paragraph, a::none, ""},
    {"filbreak", paragraph, a::none, ""},
    {"eject", paragraph, a::none, ""},
    {"vfill", paragraph, a::none, ""},
    {"break", symbol, a::none, "<br>"},
    {"nobreak", nothing, a::none, ""},
    {"allowbreak", nothing, a::none, ""},
    {"relax", nothing, a::none, ""},
    {"unskip", nothing, a::none, ""},
    {"ignorespaces", nothing, a::none, ""},
    {"leavevmode", nothing, a::none, ""},
    {"strut", nothing, a::none, ""},
    {"hfil", symbol, a::none, " "},
    {"hfill", symbol, a::none, " "},
    {"hss", nothing, a::none, ""},
    {"/", nothing, a::none, ""},                   // italic correction
    {"-", nothing, a::none, ""},                   // a hyphenation point
    {"discretionary", skip_argument, a::none, ""},
    {"hyphenation", skip_argument, a::none, ""},
    {"phantom", skip_argument, a::none, ""},
    // --- plain TeX: spaces and characters -------------------------------------
    {" ", symbol, a::none, " "},
    {",", symbol, a::none, "\u2009"},
    {";", symbol, a::none, "\u2005"},
    {"!", nothing, a::none, ""},
    {">", symbol, a::none, "\u2005"},
    {"quad", symbol, a::none, "\u2003"},
    {"qquad", symbol, a::none, "\u2003\u2003"},
    {"enspace", symbol, a::none, "\u2002"},
    {"enskip", symbol, a::none, "\u2002"},
    {"thinspace", symbol, a::none, "\u2009"},
    {"space", symbol, a::none, " "},
    {"#", symbol, a::ord, "#"},
    {"$", symbol, a::ord, "$"},
    {"%", symbol, a::ord, "%"},
    {"_", symbol, a::ord, "_"},
    {"{", symbol, a::open, "{"},
    {"}", symbol, a::close, "}"},
    {"lbrace", symbol, a::open, "{"},
    {"rbrace", symbol, a::close, "}"},
    {"lq", symbol, a::none, "\u2018"},
    {"rq", symbol, a::none, "\u2019"},
    {"S", symbol, a::none, "\u00a7"},
    {"P", symbol, a::none, "\u00b6"},
    {"dag", symbol, a::none, "\u2020"},
    {"ddag", symbol, a::none, "\u2021"},
    {"copyright", symbol, a::none, "\u00a9"},
    {"dots", symbol, a::ord, "\u2026"},
    {"ldots", symbol, a::ord, "\u2026"},
    {"cdots", symbol, a::ord, "\u22ef"},
    {"ss", symbol, a::none, "\u00df"},
    {"ae", symbol, a::none, "\u00e6"},
    {"AE", symbol, a::none, "\u00c6"},
    {"oe", symbol, a::none, "\u0153"},
    {"OE", symbol, a::none, "\u0152"},
    {"o", symbol, a::none, "\u00f8"},
    {"O", symbol, a::none, "\u00d8"},
    {"aa", symbol, a::none, "\u00e5"},
    {"AA", symbol, a::none, "\u00c5"},
    {"l", symbol, a::none, "\u0142"},
    {"L", symbol, a::none, "\u0141"},
    {"i", symbol, a::none, "\u0131"},
    {"j", symbol, a::none, "\u0237"},
    {"'", accent, a::none, "\u0301"},
    {"`", accent, a::none, "\u0300"},
    {"^", accent, a::none, "\u0302"},
    {"\"", accent, a::none, "\u0308"},
    {"~", accent, a::none, "\u0303"},
    {"=", accent, a::none, "\u0304"},
    {"u", accent, a::none, "\u0306"},
    {"v", accent, a::none, "\u030c"},
    {"H", accent, a::none, "\u030b"},
    {"c", accent, a::none, "\u0327"},
    {"d", accent, a::none, "\u0323"},
    {"b", accent, a::none, "\u0331"},
    {"t", accent, a::none, "\u0361"},
    // --- plain TeX: formulas ---------------------------------------------------
    {"mathrel", math_class, a::rel, ""},
    {"mathbin", math_class, a::bin, ""},
    {"mathord", math_class, a::ord, ""},
    {"mathop", math_class, a::ord, ""},
    {"mathopen", math_class, a::open, ""},
    {"mathclose", math_class, a::close, ""},
    {"mathpunct", math_class, a::punct, ""},
    {"left", nothing, a::none, ""},
    {"right", nothing, a::none, ""},
    {"big", nothing, a::none, ""},
    {"Big", nothing, a::none, ""},
    {"bigg", nothing, a::none, ""},
    {"Bigg", nothing, a::none, ""},
    {"displaystyle", nothing, a::none, ""},
    {"textstyle", nothing, a::none, ""},
    {"scriptstyle", nothing, a::none, ""},
    {"langle", symbol, a::open, "\u27e8"},
    {"rangle", symbol, a::close, "\u27e9"},
    {"lfloor", symbol, a::open, "\u230a"},
    {"rfloor", symbol, a::close, "\u230b"},
    {"lceil", symbol, a::open, "\u2308"},
    {"rceil", symbol, a::close, "\u2309"},
    {"vert", symbol, a::ord, "|"},
    {"Vert", symbol, a::ord, "\u2016"},
    {"backslash", symbol, a::ord, "\\"},
    {"le", symbol, a::rel, "\u2264"},
    {"leq", symbol, a::rel, "\u2264"},
    {"ge", symbol, a::rel, "\u2265"},
    {"geq", symbol, a::rel, "\u2265"},
    {"ne", symbol, a::rel, "\u2260"},
    {"neq", symbol, a::rel, "\u2260"},
    {"equiv", symbol, a::rel, "\u2261"},
    {"approx", symbol, a::rel, "\u2248"},
    {"sim", symbol, a::rel, "\u223c"},
    {"simeq", symbol, a::rel, "\u2243"},
    {"cong", symbol, a::rel, "\u2245"},
    {"propto", symbol, a::rel, "\u221d"},
    {"ll", symbol, a::rel, "\u226a"},
    {"gg", symbol, a::rel, "\u226b"},
    {"subset", symbol, a::rel, "\u2282"},
    {"supset", symbol, a::rel, "\u2283"},
    {"subseteq", symbol, a::rel, "\u2286"},
    {"supseteq", symbol, a::rel, "\u2287"},
    {"in", symbol, a::rel, "\u2208"},
    {"ni", symbol, a::rel, "\u220b"},
    {"notin", symbol, a::rel, "\u2209"},
    {"mid", symbol, a::rel, "|"},
    {"parallel", symbol, a::rel, "\u2225"},
    {"perp", symbol, a::rel, "\u22a5"},
    {"to", symbol, a::rel, "\u2192"},
    {"rightarrow", symbol, a::rel, "\u2192"},
    {"leftarrow", symbol, a::rel, "\u2190"},
    {"gets", symbol, a::rel, "\u2190"},
    {"leftrightarrow", symbol, a::rel, "\u2194"},
    {"Rightarrow", symbol, a::rel, "\u21d2"},
    {"Leftarrow", symbol, a::rel, "\u21d0"},
    {"Leftrightarrow", symbol, a::rel, "\u21d4"},
    {"iff", symbol, a::rel, "\u27fa"},
    {"mapsto", symbol, a::rel, "\u21a6"},
    {"uparrow", symbol, a::rel, "\u2191"},
    {"downarrow", symbol, a::rel, "\u2193"},
    {"longrightarrow", symbol, a::rel, "\u27f6"},
    {"pm", symbol, a::bin, "\u00b1"},
    {"mp", symbol, a::bin, "\u2213"},
    {"times", symbol, a::bin, "\u00d7"},
    {"div", symbol, a::bin, "\u00f7"},
    {"cdot", symbol, a::bin, "\u22c5"},
    {"ast", symbol, a::bin, "\u2217"},
    {"star", symbol, a::bin, "\u22c6"},
    {"circ", symbol, a::bin, "\u2218"},
    {"bullet", symbol, a::bin, "\u2022"},
    {"oplus", symbol, a::bin, "\u2295"},
    {"ominus", symbol, a::bin, "\u2296"},
    {"otimes", symbol, a::bin, "\u2297"},
    {"cup", symbol, a::bin, "\u222a"},
    {"cap", symbol, a::bin, "\u2229"},
    {"setminus", symbol, a::bin, "\u2216"},
    {"wedge", symbol, a::bin, "\u2227"},
    {"land", symbol, a::bin, "\u2227"},
    {"vee", symbol, a::bin, "\u2228"},
    {"lor", symbol, a::bin, "\u2228"},
    {"bmod", symbol, a::bin, "mod"},
    {"neg", symbol, a::ord, "\u00ac"},
    {"lnot", symbol, a::ord, "\u00ac"},
    {"forall", symbol, a::ord, "\u2200"},
    {"exists", symbol, a::ord, "\u2203"},
    {"emptyset", symbol, a::ord, "\u2205"},
    {"infty", symbol, a::ord, "\u221e"},
    {"partial", symbol, a::ord, "\u2202"},
    {"nabla", symbol, a::ord, "\u2207"},
    {"prime", symbol, a::ord, "\u2032"},
    {"ell", symbol, a::ord, "\u2113"},
    {"aleph", symbol, a::ord, "\u2135"},
    {"top", symbol, a::ord, "\u22a4"},
    {"bot", symbol, a::ord, "\u22a5"},
    {"sum", symbol, a::ord, "\u2211"},
    {"prod", symbol, a::ord, "\u220f"},
    {"int", symbol, a::ord, "\u222b"},
    {"log", symbol, a::ord, "log"},
    {"lg", symbol, a::ord, "lg"},
    {"ln", symbol, a::ord, "ln"},
    {"exp", symbol, a::ord, "exp"},
    {"sin", symbol, a::ord, "sin"},
    {"cos", symbol, a::ord, "cos"},
    {"min", symbol, a::ord, "min"},
    {"max", symbol, a::ord, "max"},
    {"lim", symbol, a::ord, "lim"},
    {"gcd", symbol, a::ord, "gcd"},
    {"det", symbol, a::ord, "det"},
    {"alpha", symbol, a::ord, "\u03b1"},
    {"beta", symbol, a::ord, "\u03b2"},
    {"gamma", symbol, a::ord, "\u03b3"},
    {"delta", symbol, a::ord, "\u03b4"},
    {"epsilon", symbol, a::ord, "\u03f5"},
    {"varepsilon", symbol, a::ord, "\u03b5"},
    {"zeta", symbol, a::ord, "\u03b6"},
    {"eta", symbol, a::ord, "\u03b7"},
    {"theta", symbol, a::ord, "\u03b8"},
    {"iota", symbol, a::ord, "\u03b9"},
    {"kappa", symbol, a::ord, "\u03ba"},
    {"lambda", symbol, a::ord, "\u03bb"},
    {"mu", symbol, a::ord, "\u03bc"},
    {"nu", symbol, a::ord, "\u03bd"},
    {"xi", symbol, a::ord, "\u03be"},
    {"pi", symbol, a::ord, "\u03c0"},
    {"rho", symbol, a::ord, "\u03c1"},
    {"sigma", symbol, a::ord, "\u03c3"},
    {"tau", symbol, a::ord, "\u03c4"},
    {"phi", symbol, a::ord, "\u03d5"},
    {"varphi", symbol, a::ord, "\u03c6"},
    {"chi", symbol, a::ord, "\u03c7"},
    {"psi", symbol, a::ord, "\u03c8"},
    {"omega", symbol, a::ord, "\u03c9"},
    {"Gamma", symbol, a::ord, "\u0393"},
    {"Delta", symbol, a::ord, "\u0394"},
    {"Theta", symbol, a::ord, "\u0398"},
    {"Lambda", symbol, a::ord, "\u039b"},
    {"Xi", symbol, a::ord, "\u039e"},
    {"Pi", symbol, a::ord, "\u03a0"},
    {"Sigma", symbol, a::ord, "\u03a3"},
    {"Phi", symbol, a::ord, "\u03a6"},
    {"Psi", symbol, a::ord, "\u03a8"},
    {"Omega", symbol, a::ord, "\u03a9"},
};

// The table as a hash table, built once: control sequences of one character
// (most of what druxdoc writes) by their byte, the others by open addressing
// on their name.
struct meaning_index {
  // Must stay a power of two, because hash() and both probe loops wrap with "& (slots - 1)"
  // instead of a remainder: 1024 - 1 is 1023, ten one bits, so slot 1023 is followed by (1023 + 1)
  // & 1023 = 0. With 1000 slots the mask would be 999, which has zero bits in it, and part of the
  // array could never be reached.
  static constexpr size_t slots = 1024;  // a power of two, well above the rows
  // Indexed by the one byte of the name, so the entry found needs no comparison: the index is the
  // whole name. There is a place for each of the 256 values of a byte, and a byte that names no
  // row keeps its null pointer.
  std::array<const meaning *, 256> single{};
  // Holds the names that are not one byte long. A null pointer marks a free slot, and both the
  // filling loop and the search stop on it, so the {} that clears the array is part of the scheme.
  // The entries point into meanings and own nothing.
  std::array<const meaning *, slots> words{};
  // Gives the slot where a name's probing begins. The constructor and find_meaning must both use
  // it, since a row is found only if the search starts where the insertion did. It does not fail
  // on an empty name: the loop then does nothing and the start value alone gives slot 453.
  static size_t hash(std::string_view name) {
    // This and the multiplier below are the constants of the 32-bit FNV-1a hash. Where size_t has
    // 64 bits the product is not cut to 32 bits, but the low ten bits of each step depend only on
    // the low ten bits before it, so the slot is the same with either size. Overflow is harmless
    // because unsigned arithmetic wraps.
    size_t h = 2166136261u;
    // The exclusive or comes before the multiplication, so the last byte is mixed as well as the
    // first. The cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
    // which would make the slot depend on the platform.
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    // Keeps the low ten bits, the same as a remainder by 1024. For "fi", in those bits alone: 453
    // ^ 'f' (102) is 419, times 403 leaves 921; 921 ^ 'i' (105) is 1008, times 403 leaves 720. So
    // the search for "fi" begins at slot 720.
    return h & (slots - 1);
  }
  // Sorts each row of meanings into one of the two arrays by the length of its name. Nothing is
  // removed afterwards, and the search depends on that: a slot emptied later would cut a run of
  // occupied slots in two and hide the rows behind it.
  meaning_index() {
    // The loop variable has to be a reference, since its address is stored below. With a copy, the
    // pointers would refer to a variable that is gone after each turn of the loop. The rows
    // themselves are a constexpr array at namespace scope, so their addresses hold as long as the
    // program runs.
    for (const meaning &m : meanings) {
      // The same test on the length opens find_meaning, and the two must agree: a name filed in
      // one array and sought in the other would look undefined. Length is counted in bytes, so a
      // single character that takes two bytes or more in UTF-8 belongs with the words.
      if (m.name.size() == 1) {
        // The cast makes the index run from 0 to 255; a plain char may be negative for bytes from
        // 0x80 up and would index before the array. The assignment does not look at what is there,
        // so if two rows had the same one-byte name, the later one would count.
        single[static_cast<unsigned char>(m.name[0])] = &m;
        // A one-byte name takes no slot in words. That leaves the probing array emptier than the
        // number of rows suggests.
        continue;
      }
      // Linear probing: from the slot of its hash, a row moves on to the first free one, going
      // from 1023 back to 0. If "fi" finds 720 and 721 taken, it goes to 722, and a search for it
      // passes the same two slots on the way. The loop has no other exit than a free slot, which
      // the assertion below the struct guarantees.
      size_t i = hash(m.name);
      while (words[i]) i = (i + 1) & (slots - 1);
      // Slots already taken are never overwritten. If a longer name stood in two rows, the second
      // would land farther along the same run, and the search would stop at the first. This is the
      // reverse of the one-byte names, where the later row wins.
      words[i] = &m;
    }
  }
};
// Keeps words less than half full, which does two things: runs of occupied slots stay short, and
// there is always a null slot to end the probe loops, which would otherwise go round forever on an
// unknown name. It counts the one-byte rows too, so it is stricter than needed. The build stops at
// 512 rows; slots must then be doubled to 2048, not merely raised a little.
static_assert(std::size(meanings) < meaning_index::slots / 2);

// Inside \.{...}: druxdoc puts a backslash before the characters TeX treats
// specially, and a string's space is a visible space.
constexpr std::pair<std::string_view, const char *> typewriter_characters[] = {
    {"\\", "\\"}, {"{", "{"}, {"}", "}"}, {" ", "\u2423"}, {"#", "#"}, {"$", "$"},
    {"%", "%"},   {"&", "&amp;"}, {"^", "^"}, {"~", "~"}, {"_", "_"},
};

// Inside \T{...}: an octal prefix, a hexadecimal prefix, the exponent and
// the mark before a suffix letter.
constexpr std::pair<std::string_view, const char *> constant_marks[] = {
    {"~", "0"}, {"^", "0x"}, {"_", "e"}, {"$", ""},
};

// The HTML of a control symbol in one of the two tables above, or null.
template <size_t n>
const char *mark_of(const std::pair<std::string_view, const char *> (&table)[n], std::string_view name) {
  // A shortcut that also sets a rule for the tables: a row with a longer name could be added to
  // them, but would never be matched. An empty name ends here too, as does a word such as "ATH",
  // before any row is compared.
  if (name.size() != 1) return nullptr;  // all are control symbols
  // A scan from the front is enough for tables this small, eleven rows and four. The array is
  // taken by reference, so n is deduced from it and a new row needs no change here. With equal
  // symbols the first row would win.
  for (auto &[symbol, html] : table) {
    // The pointer is to a string literal, so it stays valid for the whole run and the caller has
    // nothing to free. The text is ready for HTML as it stands: "&" comes back as "&amp;", and
    // escaping it again would show the entity's letters.
    if (symbol == name) return html;
  }
  // Null says only that the symbol has no special meaning in this table. It may still have one in
  // meanings: "1" is in neither of the two small tables, yet find_meaning has a row for it.
  return nullptr;
}

}  // namespace

// Looks a name up by its exact bytes, without the backslash and with case significant: "Pi" and
// "pi" are different rows, and so are "B" and "b". The result points into the constant table, so
// it can be kept for as long as the program runs and must not be freed. The view passed in is only
// read during the call.
const meaning *find_meaning(std::string_view name) {
  // Built on the first call, not at program start, so a call from another file's static
  // initializer also finds it complete. The language makes this initialization happen once even
  // when threads arrive together, and since the table is const afterwards, later searches need no
  // lock.
  static const meaning_index table;
  // Answers without hashing or comparing. A byte without a row gives the null pointer the array
  // was cleared to, so the result for an unknown symbol is the same as for an unknown word.
  if (name.size() == 1) return table.single[static_cast<unsigned char>(name[0])];
  // Follows the path the constructor took: the same starting slot, the same step and the same wrap
  // from 1023 to 0. A change to any of these must be made in both places. The loop has no
  // condition of its own because each search ends at a match or at a free slot. An empty name
  // comes this way as well and ends in null, as no row has one.
  for (size_t i = meaning_index::hash(name);; i = (i + 1) & (meaning_index::slots - 1)) {
    // May be null, so it must be tested before its name is read.
    const meaning *m = table.words[i];
    // One return serves both outcomes. A null slot proves the name is absent, since the
    // constructor would have used that slot before going farther. An occupied slot proves nothing
    // until the names are compared, because different names can share a hash or be pushed into
    // each other's runs. The null test has to stay on the left: || then skips m->name when there
    // is no row.
    if (!m || m->name == name) return m;
  }
}

// Consulted for a context of its own, because the same symbol differs from table to table. "^" is
// "^" here, "0x" in constant_mark and an accent, the combining U+0302, in find_meaning. Likewise
// "\\" is a plain backslash here but starts an identifier in the main table, and a space becomes
// the visible U+2423 instead of a blank.
const char *typewriter_character(std::string_view name) { return mark_of(typewriter_characters, name); }

// Turns the marks inside a constant back into the notation of C: "^" followed by 1f reads 0x1f,
// "~" followed by 17 reads 017, and "_" between 1 and 5 reads 1e5. Digits and letters are not in
// the table and give null.
const char *constant_mark(std::string_view name) { return mark_of(constant_marks, name); }

}  // namespace html_tool
