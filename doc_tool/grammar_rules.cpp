// The production rules of the pretty-printing grammar, one row per rule, in
// the order in which the engine tries them: the generic rules at every
// position, then the table of the first scrap's category.  Rows that end the
// search without a rule are rows too.
//
// Reading a row:
//   R(rule, {c1, c2, c3}, action, {translation items}, move, {side operations})
//   N({c1, c2, c3})                     -- no rule: the search ends here
//   G(rule, c0, {c1, c2, c3}, action, move)   -- generic rules also test c0
// A window position is a category, one_of(...) for alternatives, not_of(...)
// for "anything but", and is left out (or `any`) when anything may stand
// there.  Actions: combine(first, last, category), collapse(first, last,
// category), relabel(scrap, category), where first, last and scrap count
// from 0 for s0; category_of_s0/s1/s2 stand for "the category of that scrap".
// Items: s0..s3 the translation of a scrap; m(t) a token with math
// bookkeeping; p(t) a plain token; str("...") a plain string;
// statement_break the separator of rule 76.  Side operations:
// underline(n) = mark_underlined(sN), reserve(n) = mark_reserved(sN),
// math_on(n) = sN's math flags become 5.
#include "grammar_rules.h"

namespace doc_tool {

// Holds the pretty-printing grammar as data that the compiler builds and checks. Small helpers
// turn the shorthand of each row into a rule_row, the rows are grouped by the category of the
// first scrap, and two index functions map a category to its group, once for the classic rows and
// once for the later additions. The first row that fits decides, so narrow rows and the rows that
// end a search must stand before broader ones. Many rules work in relay: one relabels or partly
// merges scraps so that a rule of another table can finish the construct. Plain strings are stored
// as positions in rule_strings, so reordering that array goes together with rebuilding the rows.
constexpr const char *const rule_strings[rule_string_count] = {" \\5", "\\ ", "\\,"};

namespace {

// Sets one bit per category, so a single mask stands for all alternatives: categories numbered 3
// and 5 would give 8 | 32 = 40. A category number must stay below 64, the width of the mask.
template <class... C>
constexpr category_test one_of(C... c) {
  return category_test{((uint64_t(1) << c) | ...)};
}
// Builds the same mask as one_of and adds the negated flag, which reverses the test. Such a test
// also admits cat_zero unless that is listed, so it can match past the last scrap; rules that look
// ahead for a missing "else" depend on this.
template <class... C>
constexpr category_test not_of(C... c) {
  return category_test{((uint64_t(1) << c) | ... | category_test::negated)};
}
// The default test, used for every window position that a row leaves out. tables_are_sound
// compares against its bits.
constexpr category_test any{};

// The tests for the three scraps after s0. The constructor is not explicit, so a braced list in a
// row converts by itself: {cat_comma, cat_exp} becomes c1 = comma, c2 = exp and c3 = any.
struct window3 {
  category_test c1, c2, c3;
  constexpr window3(category_test a = any, category_test b = any, category_test c = any)
      : c1(a), c2(b), c3(c) {}
};

// The part of a row that says which scraps are replaced and by what. The result holds either a
// category or one of the category_of_ markers, and both must fit in eight bits.
struct action_spec {
  rule_action action;
  uint8_t first, last, result;
};
// A combine row must list items, because they spell out the whole new translation; a scrap in the
// range that no item names would vanish from the output.
constexpr action_spec combine(int first, int last, int result) {
  return {rule_action::combine, uint8_t(first), uint8_t(last), uint8_t(result)};
}
// A collapse row lists no items, so it adds no spacing or breaks of its own; row_is_sound rejects
// one that does.
constexpr action_spec collapse(int first, int last, int result) {
  return {rule_action::collapse, uint8_t(first), uint8_t(last), uint8_t(result)};
}
// Merges nothing: first and last are the same scrap, and only its category changes so that other
// rows can match it.
constexpr action_spec relabel(int scrap, int result) {
  return {rule_action::relabel, uint8_t(scrap), uint8_t(scrap), uint8_t(result)};
}

// Wrapping the array lets a row pass its items as a braced list. Places that are not filled stay
// value-initialised, which reads as item_kind::end, so a shorter list ends itself; a list that
// fills all max_rule_items places has no end mark.
struct item_list {
  translation_item items[max_rule_items];
};
constexpr translation_item s0{item_kind::scrap, 0};
constexpr translation_item s1{item_kind::scrap, 1};
constexpr translation_item s2{item_kind::scrap, 2};
constexpr translation_item s3{item_kind::scrap, 3};
constexpr translation_item statement_break{item_kind::statement_break, 0};
// The token is cut to eight bits, so a token code above 255 cannot be used in a row. The same
// holds for p below.
constexpr translation_item m(int t) { return {item_kind::math_token, uint8_t(t)}; }
constexpr translation_item p(int t) { return {item_kind::plain_token, uint8_t(t)}; }
// A hand-written comparison, because the strings are compared while the compiler evaluates the
// rows, where strcmp cannot be relied on. The loop stops at the first difference or at the end of
// a, and the last characters reached decide.
constexpr bool same_string(const char *a, const char *b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}
// Stores the position of the text instead of the text itself: str("\\,") finds the third entry and
// yields index 2.
constexpr translation_item str(const char *text) {
  for (int i = 0; i < rule_string_count; ++i)
    if (same_string(rule_strings[i], text)) return {item_kind::plain_string, uint8_t(i)};
  // Reached when no entry matches. A throw cannot be part of a constant expression and the rows
  // are constexpr, so a string that is not listed stops the build instead of raising an exception
  // in a run.
  throw "a plain string of a rule must be listed in rule_strings";
}

// Works as item_list does: unused places stay value-initialised, so most rows can leave the list
// out.
struct side_list {
  side_operation ops[max_side_operations];
};
// A side operation may name a scrap outside the range that the rule replaces: rule 78 merges s0
// and s1 but underlines s2, the name that follows "define".
constexpr side_operation underline(int n) { return {side_kind::underline, uint8_t(n)}; }
constexpr side_operation reserve(int n) { return {side_kind::reserve, uint8_t(n)}; }
constexpr side_operation math_on(int n) { return {side_kind::math_on, uint8_t(n)}; }

// The one place where a row is put together, so R, N and G differ just in what they pass in. Every
// item and side operation is copied, including the empty places that mark the end of a list.
constexpr rule_row make_row(int rule, category_test c0, window3 w, action_spec a, item_list t,
                            int move, side_list x) {
  rule_row r{};
  r.rule = uint8_t(rule);
  r.window[0] = c0;
  r.window[1] = w.c1;
  r.window[2] = w.c2;
  r.window[3] = w.c3;
  r.action = a.action;
  r.first = a.first;
  r.last = a.last;
  r.result = a.result;
  // Signed, because most moves go back: -2 lets the search start again two scraps earlier, where
  // the new category may complete a longer pattern.
  r.move = int8_t(move);
  for (int i = 0; i < max_rule_items; ++i) r.items[i] = t.items[i];
  for (int i = 0; i < max_side_operations; ++i) r.also[i] = x.ops[i];
  return r;
}
// A row of a category's table (c0 is that category).
constexpr rule_row R(int rule, window3 w, action_spec a, item_list t, int move, side_list x = {}) {
  // The first window position accepts anything because the table was already chosen by the
  // category of s0; tables_are_sound insists on it.
  return make_row(rule, any, w, a, t, move, x);
}
// A row that ends the search.
constexpr rule_row N(window3 w) {
  // Such a row keeps later, broader rows of the table from matching too early, usually while a
  // scrap further right still has to be reduced.
  return make_row(0, any, w, {rule_action::no_rule, 0, 0, 0}, {}, 0, {});
}
// A generic row.
constexpr rule_row G(int rule, category_test c0, window3 w, action_spec a, int move) {
  // Passes no items, so a generic row can collapse or relabel but not combine.
  return make_row(rule, c0, w, a, {}, move, {});
}

// Categories before an "@]" that it does not absorb (rule 125).
constexpr category_test absorbed_by_arg_close =
    not_of(cat_arg_open, cat_public, cat_semicolon, cat_lt, cat_gt, cat_template, cat_new,
           cat_new_exp, cat_ftemplate, cat_ubinop_maybe, cat_const, cat_raw, cat_operator);

// clang-format off

constexpr rule_row generic_rows[] = {
  G(124, cat_arg_open,           {cat_arg_close},             collapse(0, 1, cat_exp),        -2),
  G(125, absorbed_by_arg_close,  {cat_arg_close},             collapse(0, 1, cat_arg_close),  -1),
  G(0,   any,                    {cat_insert},                collapse(0, 1, category_of_s0), -2),
  G(0,   any,                    {any, cat_insert},           collapse(1, 2, category_of_s1), -1),
  G(0,   any,                    {any, any, cat_insert},      collapse(2, 3, category_of_s2),  0),
};

// Expressions, declarations and brackets.

constexpr rule_row exp_rows[] = {
  R(1,  {one_of(cat_open_brace, cat_int, cat_decl)},                   combine(0, 0, cat_fn_decl),    {s0, m(indent_tok), p(indent_tok)}, 0, {underline(0)}),
  R(2,  {cat_unop},                                                    collapse(0, 1, cat_exp),       {}, -2),
  R(3,  {one_of(cat_binop, cat_ubinop), cat_exp},                      collapse(0, 2, cat_exp),       {}, -2),
  N(    {one_of(cat_binop, cat_ubinop)}),
  R(4,  {cat_comma, cat_exp},                                          combine(0, 2, cat_exp),        {s0, s1, p(opt_break_tok), p('9'), s2}, -2),
  N(    {cat_comma}),
  R(5,  {cat_open_paren, cat_close_paren, cat_colon},                  relabel(3, cat_base_list),     {}, 0),
  R(9,  {cat_open_paren, cat_close_paren, one_of(cat_const, cat_case)}, combine(2, 3, cat_close_paren), {s2, m(' '), s3}, 0),
  N(    {cat_open_paren}),
  R(5,  {cat_cast, cat_colon},                                         relabel(2, cat_base_list),     {}, 0),
  R(9,  {cat_cast, one_of(cat_const, cat_case)},                       combine(1, 2, cat_cast),       {s1, m(' '), s2}, 0),
  R(10, {cat_cast},                                                    collapse(0, 1, cat_exp),       {}, -2),
  R(6,  {cat_semicolon},                                               collapse(0, 1, cat_stmt),      {}, -1),
  R(7,  {cat_colon},                                                   collapse(0, 1, cat_tag),       {}, -1, {underline(0)}),
  R(8,  {cat_close_brace},                                             relabel(0, cat_stmt),          {}, -1),
  R(10, {cat_exp},                                                     collapse(0, 1, cat_exp),       {}, -2),
};

// Covers the operator in front, as in "!x"; the operator behind its operand is rule 2 of the
// expression rows. A type word is accepted too, and the result is an expression in both cases.
constexpr rule_row unop_rows[] = {
  R(16, {one_of(cat_exp, cat_int)},  collapse(0, 1, cat_exp),  {}, -2),
};

// Two adjoining operators become one, set as a single relation. The row has two '{' and three '}':
// the last '}' closes the group that math_rel_tok opens, so these tokens must be kept together.
// Rule 19 does the same.
constexpr rule_row binop_rows[] = {
  R(20, {cat_binop},  combine(0, 1, cat_binop),  {m(math_rel_tok), m('{'), s0, m('}'), m('{'), s1, m('}'), m('}')}, -1),
};

// The braces around the operator make TeX treat it as an ordinary symbol, without the spacing of a
// binary one. Rule 18 gives the result the operand's category, so "*" before an expression yields
// an expression and before a type word a type word.
constexpr rule_row ubinop_rows[] = {
  R(17, {cat_cast, cat_close_paren},   combine(0, 1, cat_cast),        {m('{'), s0, m('}'), s1}, -2),
  N(    {cat_cast}),
  R(18, {one_of(cat_exp, cat_int)},    combine(0, 1, category_of_s1),  {m('{'), s0, m('}'), s1}, -2),
  R(19, {cat_binop},                   combine(0, 1, cat_binop),       {m(math_rel_tok), s0, m('{'), s1, m('}'), m('}')}, -1),
};

// With "(int)(a + b)" the cast is joined to the bracket after it, which stays an open bracket;
// once the operand is reduced, rule 11 closes the whole as one expression. A parenthesised type
// before a semicolon is relabelled as an expression, so that rule 6 can end the statement.
constexpr rule_row cast_rows[] = {
  R(21, {cat_open_paren},  collapse(0, 1, cat_open_paren),  {}, -1),
  R(21, {cat_exp},         combine(0, 1, cat_exp),          {s0, m(' '), s1}, -2),
  R(22, {cat_semicolon},   relabel(0, cat_exp),             {}, -2),
};

// Turns "? b :" into a binary operator, so in "a ? b : c" rule 3 then joins a and c as it would
// around a plus sign. The colon may already have been relabelled as the start of a base list, as
// after a call, which is why both categories are accepted.
constexpr rule_row question_rows[] = {
  R(123, {cat_exp, one_of(cat_colon, cat_base_list)},  collapse(0, 2, cat_binop),  {}, -2, {math_on(2)}),
};

// Rule 55 needs the body to be a single scrap right before the "}". Until the statements inside
// have merged, the row that ends the search holds the brace back. Braces around an expression,
// with or without a trailing comma, form an expression, and empty braces get a thin space between
// them.
constexpr rule_row open_brace_rows[] = {
  R(54, {cat_close_brace},                                             combine(0, 1, cat_stmt),   {s0, p('\\'), p(','), s1}, -1),
  R(55, {one_of(cat_stmt, cat_decl, cat_function), cat_close_brace},   combine(0, 2, cat_stmt),   {m(force_tok), s0, m(indent_tok), m(force_tok), s1, m(force_tok), m(backup_tok), s2, m(outdent_tok), m(force_tok)}, -1),
  N(    {one_of(cat_stmt, cat_decl, cat_function)}),
  R(56, {cat_exp, cat_close_brace},                                    collapse(0, 2, cat_exp),   {}, -2),
  R(56, {cat_exp, cat_comma, cat_close_brace},                         collapse(0, 3, cat_exp),   {}, -2),
};

// Gathers declarators one at a time. In "int a = 5, b;" rule 35 takes and underlines a, rule 36
// takes "= 5" because a comma follows, rule 33 takes the comma, rule 35 takes b, and rule 39 ends
// the declaration. The tests after a name or an initialiser wait until it can grow no further;
// rule 38 turns a function's head into fn_decl with two indents.
constexpr rule_row decl_head_rows[] = {
  R(33, {cat_comma},                                                          combine(0, 1, cat_decl_head),   {s0, s1, m(' ')}, -1),
  R(34, {cat_ubinop},                                                         combine(0, 1, cat_decl_head),   {s0, m('{'), s1, m('}')}, -1),
  R(35, {cat_exp, not_of(cat_open_paren, cat_exp, cat_cast)},                 collapse(0, 1, cat_decl_head),  {}, -1, {underline(1)}),
  N(    {cat_exp, one_of(cat_open_paren, cat_exp, cat_cast)}),
  R(36, {one_of(cat_binop, cat_colon), cat_exp, one_of(cat_comma, cat_semicolon, cat_close_paren)}, collapse(0, 2, cat_decl_head), {}, -1),
  N(    {one_of(cat_binop, cat_colon)}),
  R(37, {cat_cast},                                                           collapse(0, 1, cat_decl_head),  {}, -1),
  R(38, {one_of(cat_open_brace, cat_int, cat_decl)},                          combine(0, 0, cat_fn_decl),     {s0, m(indent_tok), p(indent_tok)}, 0),
  R(39, {cat_semicolon},                                                      collapse(0, 1, cat_decl),       {}, -1),
};

// Rule 14 swallows an argument and its comma but leaves an open bracket, so a list shrinks from
// the left: "(int, char)" becomes "(char)", which rule 13 closes as a cast. Parameter lists thus
// end up as casts, which other tables expect. Rule 15 does the same with a statement or
// declaration, so the head of a "for" ends as a bracketed expression.
constexpr rule_row open_paren_rows[] = {
  R(11, {cat_exp, cat_close_paren},        collapse(0, 2, cat_exp),          {}, -2),
  R(14, {cat_exp, cat_comma},              combine(0, 2, cat_open_paren),    {s0, s1, s2, p(opt_break_tok), p('9')}, -1),
  N(    {cat_exp}),
  R(11, {cat_ubinop, cat_close_paren},     collapse(0, 2, cat_exp),          {}, -2),
  N(    {cat_ubinop}),
  R(12, {cat_close_paren},                 combine(0, 1, cat_exp),           {s0, p('\\'), p(','), s1}, -2),
  R(13, {cat_decl_head, cat_close_paren},  collapse(0, 2, cat_cast),         {}, -2),
  R(14, {cat_decl_head, cat_comma},        combine(0, 2, cat_open_paren),    {s0, s1, s2, p(opt_break_tok), p('9')}, -1),
  N(    {cat_decl_head}),
  R(13, {cat_int, cat_close_paren},        collapse(0, 2, cat_cast),         {}, -2),
  R(14, {cat_int, cat_comma},              combine(0, 2, cat_open_paren),    {s0, s1, s2, p(opt_break_tok), p('9')}, -1),
  N(    {cat_int}),
  R(13, {cat_cast, cat_close_paren},       collapse(0, 2, cat_cast),         {}, -2),
  N(    {cat_cast}),
  R(15, {one_of(cat_stmt, cat_decl)},      combine(0, 1, cat_open_paren),    {s0, s1, m(' ')}, -1),
};

// A "<" or ">" still unclaimed as a template bracket when it reaches the
// front of the window is a comparison: its "\langle" or "\rangle" is dropped.
constexpr rule_row lt_rows[] = {
  R(84, {},  combine(0, 0, cat_binop),  {p('<')}, -2),
};

// The empty window matches whatever follows, so a ">" that becomes s0 turns into an operator at
// once. A closing template bracket therefore has to be consumed earlier, as s1 or s2 of the angle
// rows.
constexpr rule_row gt_rows[] = {
  R(85, {},  combine(0, 0, cat_binop),  {p('>')}, -2),
};

// Works through a template argument list as the open bracket does through arguments: "<int, char>"
// loses "int," by rule 88, with the search staying in place, and rule 87 then closes it. The
// closed list is a cast, which the rows for raw words and for expressions absorb.
constexpr rule_row angle_rows[] = {
  R(86, {cat_gt},                                                    combine(0, 1, cat_cast),    {s0, p('\\'), p(','), s1}, -1),
  R(87, {one_of(cat_decl_head, cat_int, cat_exp), cat_gt},           collapse(0, 2, cat_cast),   {}, -1),
  R(88, {one_of(cat_decl_head, cat_int, cat_exp), cat_comma},        combine(0, 2, cat_angle),   {s0, s1, s2, p(opt_break_tok), p('9')}, 0),
  N(    {one_of(cat_decl_head, cat_int, cat_exp)}),
};

// The result takes the category of the name on the right, so a qualified type remains a type. Rule
// 32 first joins a chain such as "a::b::" into one qualifier.
constexpr rule_row scope_rows[] = {
  R(31, {one_of(cat_exp, cat_int)},  combine(0, 1, category_of_s1),  {p(qualifier_tok), s0, s1}, -2),
  R(32, {cat_scope},                 collapse(0, 1, cat_scope),      {}, -1),
};

// Folds a list of base classes or member initialisers into the "{" after it. For ": x(1), y(2) {"
// rule 42 takes "x(1),", rule 43 then takes y(2) with the brace, and the result is an ordinary
// open brace, so the rows for structs and functions need not know about the list.
constexpr rule_row base_list_rows[] = {
  R(42, {one_of(cat_int, cat_exp), cat_comma},       combine(0, 2, cat_base_list),   {s0, m(' '), s1, s2, p(opt_break_tok), p('9')}, 0),
  R(43, {one_of(cat_int, cat_exp), cat_open_brace},  combine(0, 2, cat_open_brace),  {s0, m(' '), s1, m(' '), s2}, -2),
  N(    {one_of(cat_int, cat_exp)}),
};

// Consecutive declarations merge into one with a plain line break; before a statement or function
// the break is bigger and the result takes the category of what follows.
constexpr rule_row decl_rows[] = {
  R(40, {cat_decl},                         combine(0, 1, cat_decl),        {s0, m(force_tok), s1}, -1),
  R(41, {one_of(cat_stmt, cat_function)},   combine(0, 1, category_of_s1),  {s0, m(big_force_tok), s1}, -1),
};

// A finished body yields a type word, not a statement, because a declarator may follow, as in
// "struct { int a; } x;". The middle row waits until the members have merged into one scrap next
// to the "}".
constexpr rule_row struct_head_rows[] = {
  R(49, {one_of(cat_decl, cat_stmt, cat_function), cat_close_brace},  combine(0, 2, cat_int),  {s0, m(indent_tok), m(force_tok), s1, m(outdent_tok), m(force_tok), s2}, -2),
  N(    {one_of(cat_decl, cat_stmt, cat_function)}),
  R(50, {cat_close_brace},                                            combine(0, 1, cat_int),  {s0, str("\\,"), s1}, -2),
};

// Statements, preprocessor lines and C++ constructs.

constexpr rule_row stmt_rows[] = {
  R(76, {cat_stmt},                        combine(0, 1, cat_stmt),        {s0, statement_break, s1}, -1),
  R(76, {one_of(cat_decl, cat_function)},  combine(0, 1, category_of_s1),  {s0, m(big_force_tok), s1}, -1),
};

// The merged scrap takes the second one's category, so a run of definitions keeps joining with
// whatever comes after it.
constexpr rule_row function_rows[] = {
  R(53, {one_of(cat_function, cat_decl, cat_stmt)},  combine(0, 1, category_of_s1),  {s0, m(big_force_tok), s1}, -1),
};

// Old-style parameter declarations are absorbed one by one, the scrap staying a fn_decl. The two
// outdents of rule 52 undo the two indents that rules 1, 38 and 73 put in, so those four must
// change together.
constexpr rule_row fn_decl_rows[] = {
  R(51, {cat_decl},  combine(0, 1, cat_fn_decl),   {s0, m(force_tok), s1}, 0),
  R(52, {cat_stmt},  combine(0, 1, cat_function),  {s0, p(outdent_tok), p(outdent_tok), m(force_tok), s1}, -1),
};

// Serves "else", "try" and the finished heads of loops, which rules 102 and 153 bring here. Before
// a brace the scrap becomes an else_head, whose layout adds no indentation; a simple statement is
// indented by rule 60. The colon case is a "try" before a member initialiser list.
constexpr rule_row else_like_rows[] = {
  R(58, {cat_colon},       relabel(1, cat_base_list),  {}, 1),
  R(59, {cat_open_brace},  relabel(0, cat_else_head),  {}, 0),
  R(60, {cat_stmt},        combine(0, 1, cat_stmt),    {m(force_tok), s0, m(indent_tok), m(space_break_tok), s1, m(outdent_tok), m(force_tok)}, -1),
};

// A semicolon that still stands alone when it becomes s0 is an empty statement. Those that end
// something have been taken as s1 or later by the rows of what they end.
constexpr rule_row semicolon_rows[] = {
  R(77, {},  combine(0, 0, cat_stmt),  {m(' '), s0}, -1),
};

// Labels in a row, such as "case 1: case 2:", first merge into one. Rule 75 then hangs them on the
// next statement and passes on that statement's category, so the label leaves no trace in the
// grammar.
constexpr rule_row tag_rows[] = {
  R(74, {cat_tag},                                    combine(0, 1, cat_tag),         {s0, m(space_break_tok), s1}, -1),
  R(75, {one_of(cat_stmt, cat_decl, cat_function)},  combine(0, 1, category_of_s1),  {m(force_tok), m(backup_tok), s0, m(space_break_tok), s1}, -1),
};

// An "if" whose body is in braces, sent here by rule 62. With "else if" after the body everything
// folds back into an "if", so a chain of any length repeats the same rules; with a plain "else" it
// becomes an else_like. Rule 68 handles a body without "else", including one at the end of the
// scraps, and leaves the layout to rule 61.
constexpr rule_row if_head_rows[] = {
  R(66, {one_of(cat_stmt, cat_exp), cat_else_like, cat_if},          combine(0, 3, cat_if),         {m(force_tok), s0, m(space_break_tok), p(null_tok), m(cancel_tok), s1, m(force_tok), s2, m(' '), s3}, 0),
  R(67, {one_of(cat_stmt, cat_exp), cat_else_like, not_of(cat_if)},  combine(0, 2, cat_else_like),  {m(force_tok), s0, m(space_break_tok), p(null_tok), m(cancel_tok), s1, m(force_tok), s2}, 0),
  R(68, {one_of(cat_stmt, cat_exp), not_of(cat_else_like)},          relabel(0, cat_else_head),     {}, 0),
};

// Unlike rule 60 this adds no indentation, because the brace block brings its own from rule 55.
constexpr rule_row else_head_rows[] = {
  R(61, {one_of(cat_stmt, cat_exp)},  combine(0, 1, cat_stmt),  {m(force_tok), s0, m(space_break_tok), p(null_tok), m(cancel_tok), s1, m(force_tok)}, -1),
};

// Looks past the body before choosing, since an "else" changes how the whole is laid out. "if (a)
// b; else if" becomes a new "if" by rule 63, "if (a) b; else" an else_like by rule 64, and without
// an "else" rule 65 relabels the condition so that rule 60 sets the body.
constexpr rule_row if_cond_rows[] = {
  R(62, {cat_open_brace},                            relabel(0, cat_if_head),       {}, 0),
  R(63, {cat_stmt, cat_else_like, cat_if},           combine(0, 3, cat_if),         {m(force_tok), s0, m(indent_tok), m(space_break_tok), s1, m(outdent_tok), m(force_tok), s2, m(' '), s3}, 0),
  R(64, {cat_stmt, cat_else_like, not_of(cat_if)},   combine(0, 2, cat_else_like),  {m(force_tok), s0, m(indent_tok), m(space_break_tok), s1, m(outdent_tok), m(force_tok), s2}, 0),
  R(65, {cat_stmt, not_of(cat_else_like)},           relabel(0, cat_else_like),     {}, 0),
};

// Absorbs the directive's word, then closes the line once its contents are at most two
// expressions, as for the name and body of "#define N 10". The result is an insert, which the
// generic rules attach to a neighbour, so a directive in the middle of a statement does not
// disturb the parse.
constexpr rule_row preproc_open_rows[] = {
  R(78, {cat_define},                               collapse(0, 1, cat_preproc_open),  {}, 0, {underline(2)}),
  R(78, {one_of(cat_else_like, cat_if)},            collapse(0, 1, cat_preproc_open),  {}, 0),
  R(79, {cat_preproc_close},                        combine(0, 1, cat_insert),         {p(inserted_tok), s0, s1}, -1),
  R(80, {cat_exp, cat_preproc_close},               combine(0, 2, cat_insert),         {p(inserted_tok), s0, m(' '), s1, s2}, -1),
  R(80, {cat_exp, cat_exp, cat_preproc_close},      combine(0, 3, cat_insert),         {p(inserted_tok), s0, m(' '), s1, str(" \\5"), s2, s3}, -1),
  N(    {cat_exp}),
  R(80, {cat_function, cat_preproc_close},          combine(0, 2, cat_insert),         {p(inserted_tok), s0, m(' '), s1, s2}, -1),
};

// Reached by an insert with no scrap before it to join, since the generic rows attach it to the
// one on its left. It goes to the scrap on its right instead, and excluding cat_zero makes sure
// there is one.
constexpr rule_row insert_rows[] = {
  R(83, {not_of(cat_zero)},  collapse(0, 1, category_of_s1),  {}, 0),
};

// A section name followed by a semicolon is a statement with a forced break; otherwise it counts
// as an expression. Rule 82 matches anything, so it has to come second.
constexpr rule_row section_rows[] = {
  R(81, {cat_semicolon},  combine(0, 1, cat_stmt),  {s0, s1, m(force_tok)}, -2),
  R(82, {},               relabel(0, cat_exp),      {}, -2),
};

// With a colon the word is a label inside a class. Anywhere else, as before a base class in ":
// public B", it is treated as a type word.
constexpr rule_row public_rows[] = {
  R(29, {cat_colon},  collapse(0, 1, cat_tag),  {}, -1),
  R(30, {},           relabel(0, cat_int),      {}, -2),
};

// The first row waits while two operator scraps may still merge into one, so that rule 111 takes
// the complete operator. A pending "*" or "&" likewise waits for rule 104. Whatever is left names
// a type, as in a conversion operator, and is handed to the new_exp rows, which collect types.
constexpr rule_row operator_rows[] = {
  N(     {one_of(cat_binop, cat_unop, cat_ubinop), cat_binop}),
  R(111, {one_of(cat_binop, cat_unop, cat_ubinop)},  combine(0, 1, cat_exp),     {s0, m('{'), s1, m('}')}, -2),
  R(112, {one_of(cat_new, cat_delete)},              combine(0, 1, cat_exp),     {s0, m(' '), s1}, -2),
  R(113, {cat_comma},                                collapse(0, 1, cat_exp),    {}, -2),
  N(     {cat_ubinop_maybe}),
  R(114, {},                                         relabel(0, cat_new_exp),    {}, 0),
};

// A bracketed expression after "new" is a placement argument: it is absorbed and the scrap stays
// "new". A bracket whose content is unfinished ends the search, because it could still turn into
// the cast that rule 93 takes. Otherwise the type is collected by the new_exp rows.
constexpr rule_row new_rows[] = {
  R(92, {cat_open_paren, cat_exp, cat_close_paren},  collapse(0, 3, cat_new),    {}, 0),
  N(    {cat_open_paren}),
  R(93, {cat_cast},                                  combine(0, 1, cat_exp),     {s0, m(' '), s1}, -2),
  R(94, {},                                          relabel(0, cat_new_exp),    {}, 0),
};

// Makes the handler look like a function's head, so that rule 52 attaches its block; the two
// indents are there for that rule's two outdents.
constexpr rule_row catch_rows[] = {
  R(73, {one_of(cat_cast, cat_exp)},  combine(0, 1, cat_fn_decl),  {s0, s1, m(indent_tok), m(indent_tok)}, 0),
};

// "while" and "switch" share this category. The finished head becomes an else_like, and so the
// body is laid out by rules 59 and 60.
constexpr rule_row for_rows[] = {
  R(102, {cat_exp},  combine(0, 1, cat_else_like),  {s0, m(' '), s1}, -2),
};

// The closing "while (x)" has already become an else_like by rule 102. The semicolon is tested as
// part of the window, before it could turn into an empty statement and be taken for the body of a
// loop.
constexpr rule_row do_rows[] = {
  R(69, {cat_stmt, cat_else_like, cat_semicolon},  combine(0, 3, cat_stmt),  {s0, m(space_break_tok), p(null_tok), m(cancel_tok), s1, m(cancel_tok), p(null_tok), m(space_break_tok), s2, s3}, -1),
};

// Joins the word and its bracketed condition; how the body is set is decided in the if_cond rows.
constexpr rule_row if_rows[] = {
  R(57, {cat_exp},  combine(0, 1, cat_if_cond),  {s0, m(' '), s1}, 0),
};

// The empty brackets of "delete[]" are absorbed first and the scrap stays "delete", so rule 122
// then finds the operand. Brackets with something in them wait until they have become an
// expression.
constexpr rule_row delete_rows[] = {
  R(121, {cat_open_paren, cat_close_paren},  combine(0, 2, cat_delete),  {s0, s1, p('\\'), p(','), s2}, 0),
  N(     {cat_open_paren}),
  R(122, {cat_exp},                          combine(0, 1, cat_exp),     {s0, m(' '), s1}, -2),
};

// Collects the qualifiers after a "*" one by one, as in "* const volatile p", since the scrap
// keeps its category and place. When none is left it becomes an ordinary ubinop.
constexpr rule_row ubinop_maybe_rows[] = {
  R(103, {cat_const},  combine(0, 1, cat_ubinop_maybe),  {s0, s1, str("\\ ")}, 0),
  R(104, {},           relabel(0, cat_ubinop),           {}, -2),
};

// Applies when no rule starting further left wanted the qualifier: it then counts as part of the
// type.
constexpr rule_row const_rows[] = {
  R(105, {},  relabel(0, cat_int),  {}, -2),
};

// Settles what a type name is before it becomes a type word. For "vector<int>" rule 106 marks the
// "<" and moves onto it, rule 87 turns the list into a cast, rule 108 absorbs that, and rule 110
// makes the rest an int. The row before the last holds the name back while its argument list is
// still open.
constexpr rule_row raw_rows[] = {
  R(106, {cat_lt},          relabel(1, cat_angle),      {}, 1),
  R(107, {cat_scope},       collapse(0, 1, cat_scope),  {}, -1),
  R(108, {cat_cast},        collapse(0, 1, cat_raw),    {}, 0),
  R(109, {cat_open_paren},  relabel(0, cat_exp),        {}, -2),
  N(     {cat_angle}),
  R(110, {},                relabel(0, cat_int),        {}, -3),
};

// Type words pile up by rule 25, as in "unsigned long". Rule 26 must precede rule 27, which would
// match the same expression without looking at what follows it. In "int x;" rule 27 makes a
// declaration head, to which rules 35 and 39 add the name and the semicolon.
constexpr rule_row int_rows[] = {
  R(25, {one_of(cat_int, cat_struct)},                  combine(0, 1, category_of_s1),  {s0, m(' '), s1}, -2),
  R(26, {cat_exp, one_of(cat_raw, cat_struct)},         collapse(0, 1, cat_int),        {}, -2),
  R(27, {one_of(cat_exp, cat_ubinop, cat_colon)},       combine(0, 0, cat_decl_head),   {s0, m(' ')}, -1),
  R(28, {one_of(cat_semicolon, cat_binop)},             relabel(0, cat_decl_head),      {}, 0),
};

// "return x" and "case 3" become expressions by rule 72, after which the expression rows finish
// them with the semicolon or the colon. "break;" and "default:" have no operand and are closed
// here.
constexpr rule_row case_rows[] = {
  R(70, {cat_semicolon},  collapse(0, 1, cat_stmt),  {}, -1),
  R(71, {cat_colon},      collapse(0, 1, cat_tag),   {}, -1),
  R(72, {cat_exp},        combine(0, 1, cat_exp),    {s0, m(' '), s1}, -2),
};

// A bracketed type has become a cast and follows without a space, as in "sizeof(int)"; any other
// operand is an expression and gets one.
constexpr rule_row sizeof_rows[] = {
  R(23, {cat_cast},  collapse(0, 1, cat_exp),  {}, -2),
  R(24, {cat_exp},   combine(0, 1, cat_exp),   {s0, m(' '), s1}, -2),
};

// Tells a definition from a mention. A name before "{" or ";" is underlined and reserved as a
// definition, while rule 48 treats the rest, such as "struct a x", as a plain type. A colon is
// relabelled and the search moves onto it; the row before the last then waits until rule 43 has
// folded the base list into the brace.
constexpr rule_row struct_rows[] = {
  R(44, {cat_open_brace},                                  combine(0, 1, cat_struct_head),  {s0, m(' '), s1}, 0),
  R(46, {one_of(cat_exp, cat_int), cat_open_brace},        combine(0, 2, cat_struct_head),  {s0, m(' '), s1, m(' '), s2}, 0, {underline(1), reserve(1)}),
  R(45, {one_of(cat_exp, cat_int), cat_semicolon},         combine(0, 1, cat_decl_head),    {s0, m(' '), s1}, 0, {underline(1), reserve(1)}),
  R(47, {one_of(cat_exp, cat_int), cat_colon},             relabel(2, cat_base_list),       {}, 2),
  N(    {one_of(cat_exp, cat_int), cat_base_list}),
  R(48, {one_of(cat_exp, cat_int)},                        combine(0, 1, cat_int),          {s0, m(' '), s1}, -2),
};

// For "typedef int a, b;" rule 116 takes the type, rule 117 takes a and marks it, rule 118 takes
// the comma, rule 117 takes b, and rule 119 closes the declaration. Rule 115 covers a new name
// that already reads as a type: right before a comma or semicolon it is the name being defined, so
// it becomes an expression for rule 117.
constexpr rule_row typedef_rows[] = {
  R(115, {one_of(cat_int, cat_cast), one_of(cat_comma, cat_semicolon)},  relabel(1, cat_exp),             {}, -1),
  R(116, {cat_int},                                                      combine(0, 1, cat_typedef),      {s0, m(' '), s1}, 0),
  N(     {cat_cast}),
  R(117, {cat_exp, not_of(cat_open_paren, cat_exp, cat_cast)},           combine(0, 1, cat_typedef),      {s0, m(' '), s1}, 0, {underline(1), reserve(1)}),
  N(     {cat_exp, one_of(cat_open_paren, cat_exp, cat_cast)}),
  R(118, {cat_comma},                                                    combine(0, 1, cat_typedef),      {s0, s1, m(' ')}, 0),
  R(119, {cat_semicolon},                                                collapse(0, 1, cat_decl),        {}, -1),
  R(120, {cat_ubinop, one_of(cat_ubinop, cat_cast)},                     combine(1, 2, category_of_s2),   {m('{'), s1, m('}'), s2}, 0),
};

// In a declaration such as "template<class T>" rule 91 turns the word into a raw one and stays in
// place, so the raw rows handle the "<". Rule 89 is for a name between the word and its "<".
constexpr rule_row template_rows[] = {
  R(89, {cat_exp, cat_lt},            relabel(2, cat_angle),          {}, 2),
  R(90, {one_of(cat_exp, cat_raw)},   combine(0, 1, category_of_s1),  {s0, m(' '), s1}, -2),
  R(91, {},                           relabel(0, cat_raw),            {}, 0),
};

// Marks the "<" and moves onto it. When the arguments have closed into a cast, rule 101 makes the
// name an expression, and rule 10 joins the two.
constexpr rule_row ftemplate_rows[] = {
  R(100, {cat_lt},  relabel(1, cat_angle),  {}, 1),
  R(101, {},        relabel(0, cat_exp),    {}, -2),
};

// Collects a type word by word, keeping its category and place: "new unsigned char" goes through
// rule 95 once the words have become type words. The row for raw words and qualifiers waits for
// that to happen. A bracket, an expression or anything else ends the type, and the scrap becomes
// an expression.
constexpr rule_row new_exp_rows[] = {
  R(95, {one_of(cat_int, cat_const)},                  combine(0, 1, cat_new_exp),  {s0, m(' '), s1}, 0),
  R(96, {cat_struct, one_of(cat_exp, cat_int)},        combine(0, 2, cat_new_exp),  {s0, m(' '), s1, m(' '), s2}, 0),
  N(    {cat_struct}),
  R(97, {cat_ubinop_maybe},                            combine(0, 1, cat_new_exp),  {s0, m('{'), s1, m('}')}, 0),
  R(98, {cat_open_paren},                              relabel(0, cat_exp),         {}, -2),
  R(98, {cat_exp},                                     combine(0, 0, cat_exp),      {s0, m(' ')}, -2),
  N(    {one_of(cat_raw, cat_scope)}),
  R(99, {},                                            relabel(0, cat_exp),         {}, -2),
};

// Rows tried before those above beyond classic C, for the constructs of
// later C and C++.  Their rule numbers start at 150.

constexpr rule_row modern_exp_rows[] = {
  // A function's "const" (and "noexcept", "override", "final") after its
  // parameters, when these read as an expression.
  R(150, {cat_const, one_of(cat_open_brace, cat_semicolon, cat_const)},  combine(0, 1, cat_exp),         {s0, m(' '), s1}, -2),
  // A word before a type or a specifier is a macro that stands for one,
  // unless the word is an old-style function head and a parameter's
  // declaration follows it.
  R(1,   {cat_int, cat_exp, one_of(cat_semicolon, cat_comma)},           combine(0, 0, cat_fn_decl),     {s0, m(indent_tok), p(indent_tok)}, 0, {underline(0)}),
  R(151, {cat_struct},                                                    relabel(0, cat_int),            {}, 0),
  R(151, {one_of(cat_int, cat_raw), not_of(cat_exp, cat_semicolon, cat_comma, cat_close_paren, cat_gt)}, relabel(0, cat_int), {}, 0),
  R(151, {one_of(cat_int, cat_raw), cat_exp, not_of(cat_semicolon, cat_comma)}, relabel(0, cat_int),    {}, 0),
  // A name with "*" or "&" before ")" is a type: "(T *)".
  // A template's name before "<" and a type: an argument list.
  R(158, {cat_lt, one_of(cat_raw, cat_int, cat_struct, cat_const, cat_decl_head)}, relabel(1, cat_angle), {}, 1),
  // A lambda's trailing return type.
  R(162, {cat_binop, cat_int, one_of(cat_open_brace, cat_stmt)},        collapse(0, 2, cat_exp),        {}, -2),
  // A lambda among the arguments of a call.
  R(159, {cat_comma, cat_function},                                       relabel(2, cat_exp),            {}, 0),
  // A pack expanded ("args...") before ")", ",", "}" or ">".
  R(170, {cat_pack, one_of(cat_close_paren, cat_comma, cat_close_brace, cat_gt)},  collapse(0, 1, cat_exp),  {}, -2),
  // A trailing comma before "}".
  R(155, {cat_comma, cat_close_brace},                                    collapse(0, 1, cat_exp),        {}, -2),
  // A parenthesised type before a braced list with designators: a compound
  // literal.
  R(156, {cat_open_brace, cat_designator},                                relabel(0, cat_cast),           {}, 0),
  R(152, {one_of(cat_ubinop, cat_ubinop_maybe), one_of(cat_close_paren, cat_comma, cat_gt)},  combine(0, 1, cat_decl_head),  {s0, m(' '), m('{'), s1, m('}')}, -2),
  R(152, {one_of(cat_ubinop, cat_ubinop_maybe), one_of(cat_ubinop, cat_ubinop_maybe), one_of(cat_close_paren, cat_comma, cat_gt)},
       combine(0, 2, cat_decl_head),  {s0, m(' '), m('{'), s1, s2, m('}')}, -2),
  // A "const" after a type's name ("T const &").
  R(165, {cat_const, one_of(cat_ubinop, cat_ubinop_maybe)},               combine(0, 1, cat_int),         {s0, m(' '), s1}, -1),
};

// Needed because rule 80 closes a line whose contents are expressions or a function; "#define T
// int" would otherwise keep its opening scrap unreduced.
constexpr rule_row modern_preproc_open_rows[] = {
  // A macro whose name and body became one declaration.
  R(166, {one_of(cat_decl_head, cat_decl, cat_int), cat_preproc_close},  combine(0, 2, cat_insert),  {p(inserted_tok), s0, m(' '), s1, s2}, -1),
  // A macro whose body is one declaration, statement or type.
  R(166, {cat_exp, one_of(cat_decl_head, cat_decl, cat_int, cat_raw, cat_const, cat_stmt, cat_cast, cat_struct), cat_preproc_close},
       combine(0, 3, cat_insert),  {p(inserted_tok), s0, m(' '), s1, str(" \\5"), s2, s3}, -1),
};

// Ends the search before rule 84, which has an empty window and would make the "<" a comparison at
// once.
constexpr rule_row modern_lt_rows[] = {
  // "<" before a pointer type waits for the type to form ("<T *>").
  N(    {cat_exp, one_of(cat_ubinop, cat_ubinop_maybe), one_of(cat_gt, cat_ubinop, cat_ubinop_maybe)}),
};

// Rule 164 replaces just the braces and leaves the operator, so rule 3 can take "x = {}" as a
// whole. Left alone, the braces would become a statement by rule 54. Rule 159 tests what follows
// the body, because a function before anything else is an ordinary definition.
constexpr rule_row modern_binop_rows[] = {
  // An empty braced initialiser ("= {}").
  R(164, {cat_open_brace, cat_close_brace},  combine(1, 2, cat_exp),  {s1, p('\\'), p(','), s2}, -1),
  // A lambda as an operand.
  R(159, {cat_function, one_of(cat_semicolon, cat_comma, cat_close_paren)},  relabel(1, cat_exp),  {}, 0),
};

// The extra word joins the "if", which keeps its category and place, so rule 57 still finds the
// condition right after it.
constexpr rule_row modern_if_rows[] = {
  // "if constexpr" and "if consteval".
  R(168, {cat_int},  combine(0, 1, cat_if),  {s0, m(' '), s1}, 0),
};

// Rule 174 excludes a closing bracket, which leaves "(,)" to rule 169. For "(a, , b)" rule 14
// takes "a,", rule 174 takes the second comma, and rule 11 closes the rest; the bracket stays open
// throughout.
constexpr rule_row modern_open_paren_lambda_rows[] = {
  // A lone comma in parentheses, as in "__VA_OPT__(,)".
  R(169, {cat_comma, cat_close_paren},  collapse(0, 2, cat_exp),  {}, -2),
  // An empty argument of a macro, as in "f(a, , b)".
  R(174, {cat_comma, not_of(cat_close_paren)},  combine(0, 1, cat_open_paren),  {s0, s1, p(opt_break_tok), p('9')}, -1),
  R(159, {cat_function, one_of(cat_comma, cat_close_paren)},  relabel(1, cat_exp),  {}, 0),
  R(154, {cat_tag, cat_exp, cat_close_paren},  collapse(0, 3, cat_exp),  {}, -2),
};

// Both rules clear away a qualifier and keep their place, so the older rows then see a plain
// "struct S {" or "struct S :". Rule 160 merges into the name and leaves the word "struct"
// untouched.
constexpr rule_row modern_struct_rows[] = {
  // An attribute between "struct" and the name.
  R(172, {cat_const},  combine(0, 1, cat_struct),  {s0, m(' '), s1}, 0),
  // "final" after a class's name.
  R(160, {one_of(cat_exp, cat_int), cat_const},  combine(1, 2, category_of_s1),  {s1, m(' '), s2}, 0),
};

// Tried before rule 109, which would read the bracket after the type as a call. The last bracket
// is tested but not taken: the type becomes an int, and rule 13 closes "(int[])" as a cast.
constexpr rule_row modern_raw_rows[] = {
  // An array type of unknown size in parentheses, as in a compound literal
  // "(int[]){1, 2}".
  R(173, {cat_open_paren, cat_close_paren, cat_close_paren},  combine(0, 2, cat_raw),  {s0, s1, p('\\'), p(','), s2}, 0),
};

// The access word has become a type word by rule 30. Merging it with the class name, and not with
// the colon, leaves the base list in the form that rules 42 and 43 expect.
constexpr rule_row modern_base_list_rows[] = {
  // An access word before a base class.
  R(163, {cat_int, cat_exp},  combine(1, 2, cat_exp),  {s1, m(' '), s2}, 0),
};

// These go ahead of rule 36 and the waiting row after it, which accept just an expression behind
// the operator and do not expect a ">" or "{" next. In "typename U = int>" the default is a type,
// so rule 171 takes it and leaves the ">" for the angle rows.
constexpr rule_row modern_decl_head_rows[] = {
  // An attribute after a declarator waits until it is whole.
  N(     {cat_exp, cat_attribute}),
  // An alias ("using T = int;") or a trailing return type ("-> int;").
  R(161, {cat_binop, cat_int, cat_semicolon},                     collapse(0, 2, cat_decl_head),  {}, -1),
  R(161, {cat_binop, one_of(cat_int, cat_exp), cat_open_brace},   collapse(0, 2, cat_decl_head),  {}, -1),
  R(150, {cat_exp, cat_const, one_of(cat_open_brace, cat_semicolon, cat_const, cat_close_paren, cat_comma)},  combine(1, 2, cat_exp),  {s1, m(' '), s2}, 0),
  // A template parameter's default ("typename U = int>").
  R(171, {cat_binop, one_of(cat_int, cat_exp, cat_cast), one_of(cat_gt, cat_comma)},  collapse(0, 2, cat_decl_head),  {}, -1),
};

// By becoming a const the attribute needs no rows of its own elsewhere: rules 105, 150 and 172
// treat it as any qualifier.
constexpr rule_row modern_attribute_rows[] = {
  // "__attribute__((...))" or "alignas(...)" qualifies a declaration as
  // "const" does.
  R(167, {one_of(cat_cast, cat_exp)},  combine(0, 1, cat_const),  {s0, s1}, -2),
};

// Joins the designator to the expression behind it. Rule 156 looks for the designator itself right
// after a "{", so it has to match before this one removes it.
constexpr rule_row modern_designator_rows[] = {
  R(157, {cat_exp},  collapse(0, 1, cat_exp),  {}, -2),
};

// The bracketed head was closed as a cast by rule 13, which rule 102 does not accept. The result
// is the same else_like, so the body is treated alike.
constexpr rule_row modern_for_rows[] = {
  // A range-based "for", whose head is a declaration.
  R(153, {cat_cast},  combine(0, 1, cat_else_like),  {s0, m(' '), s1}, -2),
};


// clang-format on

template <size_t n>
constexpr rule_table table_of(const rule_row (&rows)[n]) {
  // The length comes from the array's type, so adding a row needs no count to be changed. The
  // table points at the rows without copying them, which works because the arrays live as long as
  // the program.
  return {rows, int(n)};
}

// Has 256 places so that any eight-bit category can be used as an index without a check.
// Categories not set here, such as a closing brace, keep an empty table of count 0. A new array of
// rows has no effect until it is entered here.
constexpr std::array<rule_table, 256> index_by_category() {
  std::array<rule_table, 256> t{};
  t[cat_exp] = table_of(exp_rows);
  t[cat_unop] = table_of(unop_rows);
  t[cat_binop] = table_of(binop_rows);
  t[cat_ubinop] = table_of(ubinop_rows);
  t[cat_cast] = table_of(cast_rows);
  t[cat_question] = table_of(question_rows);
  t[cat_open_brace] = table_of(open_brace_rows);
  t[cat_decl_head] = table_of(decl_head_rows);
  t[cat_open_paren] = table_of(open_paren_rows);
  t[cat_lt] = table_of(lt_rows);
  t[cat_gt] = table_of(gt_rows);
  t[cat_angle] = table_of(angle_rows);
  t[cat_scope] = table_of(scope_rows);
  t[cat_base_list] = table_of(base_list_rows);
  t[cat_decl] = table_of(decl_rows);
  t[cat_struct_head] = table_of(struct_head_rows);
  t[cat_stmt] = table_of(stmt_rows);
  t[cat_function] = table_of(function_rows);
  t[cat_fn_decl] = table_of(fn_decl_rows);
  t[cat_else_like] = table_of(else_like_rows);
  t[cat_semicolon] = table_of(semicolon_rows);
  t[cat_tag] = table_of(tag_rows);
  t[cat_if_head] = table_of(if_head_rows);
  t[cat_else_head] = table_of(else_head_rows);
  t[cat_if_cond] = table_of(if_cond_rows);
  t[cat_preproc_open] = table_of(preproc_open_rows);
  t[cat_insert] = table_of(insert_rows);
  t[cat_section] = table_of(section_rows);
  t[cat_public] = table_of(public_rows);
  t[cat_operator] = table_of(operator_rows);
  t[cat_new] = table_of(new_rows);
  t[cat_catch] = table_of(catch_rows);
  t[cat_for] = table_of(for_rows);
  t[cat_do] = table_of(do_rows);
  t[cat_if] = table_of(if_rows);
  t[cat_delete] = table_of(delete_rows);
  t[cat_ubinop_maybe] = table_of(ubinop_maybe_rows);
  t[cat_const] = table_of(const_rows);
  t[cat_raw] = table_of(raw_rows);
  t[cat_int] = table_of(int_rows);
  t[cat_case] = table_of(case_rows);
  t[cat_sizeof] = table_of(sizeof_rows);
  t[cat_struct] = table_of(struct_rows);
  t[cat_typedef] = table_of(typedef_rows);
  t[cat_template] = table_of(template_rows);
  t[cat_ftemplate] = table_of(ftemplate_rows);
  t[cat_new_exp] = table_of(new_exp_rows);
  return t;
}

// Lists just the categories with additional rows; the others stay empty. Designators and
// attributes have rows here and none in the classic index.
constexpr std::array<rule_table, 256> index_modern_by_category() {
  std::array<rule_table, 256> t{};
  t[cat_exp] = table_of(modern_exp_rows);
  t[cat_for] = table_of(modern_for_rows);
  t[cat_decl_head] = table_of(modern_decl_head_rows);
  t[cat_designator] = table_of(modern_designator_rows);
  t[cat_attribute] = table_of(modern_attribute_rows);
  t[cat_open_paren] = table_of(modern_open_paren_lambda_rows);
  t[cat_binop] = table_of(modern_binop_rows);
  t[cat_struct] = table_of(modern_struct_rows);
  t[cat_raw] = table_of(modern_raw_rows);
  t[cat_base_list] = table_of(modern_base_list_rows);
  t[cat_preproc_open] = table_of(modern_preproc_open_rows);
  t[cat_lt] = table_of(modern_lt_rows);
  t[cat_if] = table_of(modern_if_rows);
  return t;
}

// A row may only replace scraps that exist: the scraps first..last are real
// when the window test of the last one rejects "zero" (the sequence has no
// gaps).  Its items name only those scraps, combine rows have items and the
// others none, and its result is a category or the category of a window
// scrap.
constexpr bool row_is_sound(const rule_row &r) {
  if (r.first > r.last || r.last > 3) return false;
  // A row that ends the search replaces nothing, so it has to have no items, and the remaining
  // checks do not concern it.
  if (r.action == rule_action::no_rule) return r.items[0].kind == item_kind::end;
  // Rule 3, for example, has last = 2 and tests that position for an expression, so scraps 1 and 2
  // are both there. A row that left its last position open could merge scraps past the end.
  if (r.last > 0 && r.window[r.last].admits(cat_zero)) return false;
  if (r.action == rule_action::relabel && r.first != r.last) return false;
  bool has_items = r.items[0].kind != item_kind::end;
  // Both directions matter: a combine without items would produce an empty translation, and items
  // on another action would have no use.
  if (has_items != (r.action == rule_action::combine)) return false;
  for (const translation_item &i : r.items)
    if (i.kind == item_kind::scrap && (i.value < r.first || i.value > r.last)) return false;
  // Values from category_count upward are no categories; the three markers are the only ones
  // allowed, and they are replaced by the category of the named scrap.
  if (r.result >= category_count && r.result != category_of_s0 && r.result != category_of_s1 &&
      r.result != category_of_s2)
    return false;
  // The bounds are the extremes the rows use: rule 110 goes back three, and rules 47 and 89 go on
  // by two.
  if (r.move < -3 || r.move > 2) return false;
  return true;
}

constexpr bool tables_are_sound(const std::array<rule_table, 256> &t) {
  // The generic rows are checked on every call, so they are covered whichever index is passed in.
  for (const rule_row &r : generic_rows)
    if (!row_is_sound(r)) return false;
  for (int c = 0; c < 256; ++c) {
    // Guards the index itself: the end marker cat_zero must have no rows, and neither must a
    // number above the last category.
    if (t[c].count > 0 && (c == cat_zero || c > cat_new_exp)) return false;
    for (int i = 0; i < t[c].count; ++i) {
      const rule_row &r = t[c].rows[i];
      // A test on s0 inside a category's table would mean that a generic row was put there by
      // mistake.
      if (!row_is_sound(r) || r.window[0].bits != any.bits) return false;
    }
  }
  return true;
}

}  // namespace

const rule_table generic_rules = table_of(generic_rows);
constexpr std::array<rule_table, 256> rules_by_category = index_by_category();
// Evaluated by the compiler, so a malformed row stops the build and costs nothing in a run.
static_assert(tables_are_sound(rules_by_category));
constexpr std::array<rule_table, 256> modern_rules_by_category = index_modern_by_category();
// The additional rows obey the same rules, although the engine tries them ahead of the classic
// ones.
static_assert(tables_are_sound(modern_rules_by_category));

}  // namespace doc_tool
