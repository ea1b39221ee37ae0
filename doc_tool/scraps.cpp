// Tokens, texts and scraps: the three stores of the pretty-printer, the
// bookkeeping that keeps TeX math mode consistent when translations are glued
// together, and the builder that turns the lexer's tokens into the initial
// sequence of categorised scraps.
#include "scraps.h"

#include <cstring>
#include <functional>
#include <string_view>

#include "copying.h"
#include "driver.h"
#include "lexer.h"
#include "translation.h"
#include "utf8.h"

namespace doc_tool {

token *tok_mem;
source_place *tok_place;
const source_place no_place;
const source_place *appending_place = &current_place;
int tok_ptr = 1, max_tok_ptr = 1;
int *tok_start;
int text_ptr = 1, max_text_ptr = 1;
scrap *scrap_info;
int last_scrap = 0, max_scr_ptr = 0, scrap_base = 1;
int left_math = math_any, right_math = math_any;

// Room a builder needs before it makes one more scrap.
constexpr int scrap_room = 10;
constexpr int token_room = 20;
constexpr int text_room = 10;
// A string literal is cut into groups of this many characters.
constexpr int string_group = 20;

namespace {

// The sizes are at most 2^30, so the sums stay within int.
inline bool scrap_room_short(int room) { return last_scrap + room > int(capacity[setting_scrap]) - 1; }
inline bool token_room_short(int room) { return tok_ptr + room > int(capacity[setting_token]) - 1; }
inline bool text_room_short(int room) { return text_ptr + room > int(capacity[setting_text]) - 1; }

// The store of `setting` is too full for another scrap: it grows to leave
// `room` free after `used`, or the run stops, with how far the stores went
// recorded.
[[gnu::cold]] void stores_short(capacity_setting setting, int used, int room) {
  if (grow_stores(setting, uint64_t(used) + uint64_t(room) + 1)) return;
  if (tok_ptr > max_tok_ptr) max_tok_ptr = tok_ptr;
  if (text_ptr > max_text_ptr) max_text_ptr = text_ptr;
  if (last_scrap > max_scr_ptr) max_scr_ptr = last_scrap;
  capacity_exceeded("scrap/token/text", setting);
}

void append_checked(token t) {
  check_two_token_slots();
  append_token(t);
}

// A byte of 128 or more always travels behind quoted_byte_tok, so that it is
// never taken for a special token.
void append_quoted_byte(unsigned char c) {
  append_checked(quoted_byte_tok);
  append_checked(c);
}

bool lies_in(const char *p, const char *array, int size) {
  std::less_equal<const char *> le;
  return le(array, p) && std::less<const char *>()(p, array + size);
}

// The end of the array that holds the current token's text: the lexer leaves
// constants and strings in name_buffer and everything else in line_buf.  The
// "@@" test looks one byte beyond the text, but never beyond this.
const char *token_array_end() {
  if (lies_in(token_first, name_buffer, name_buffer_size)) return name_buffer + name_buffer_size;
  if (lies_in(token_first, line_buf, line_buf_size)) return line_buf + line_buf_size;
  return token_end;
}

bool needs_escape(unsigned char c) {
  return c == ' ' || c == '\\' || (c != '\0' && std::strchr("#%$^{}~&_", c) != nullptr);
}

// Copies the text of a constant, string or verbatim text.  A positive group
// size cuts the text into groups of that many characters; -1 never cuts.
// Without the classic limits a cut waits for the end of a UTF-8 character.
void append_literal(int count) {
  const char *limit = token_array_end();
  const char *j = token_first;
  const bool whole_characters = !classic_mode();
  int sequence_left = 0;  // bytes of the current UTF-8 character still to come
  while (j < token_end) {
    if (count == 0 && sequence_left == 0) {
      append_string("}\\)\\.{");
      count = string_group;
    }
    unsigned char c = static_cast<unsigned char>(*j);
    if (c == '\n' && sequence_left == 0) {  // a line end of a raw string
      append_token('}');
      append_checked(force_tok);
      append_string("\\.{");
      count = string_group;
      j++;
      continue;
    }
    if (c >= 128) {
      if (sequence_left > 0) {
        sequence_left--;
      } else if (whole_characters) {
        int n = utf8_sequence_length(reinterpret_cast<const unsigned char *>(j), reinterpret_cast<const unsigned char *>(token_end));
        if (n > 0) sequence_left = n - 1;
      }
      append_quoted_byte(c);
      j++;
    } else {
      if (needs_escape(c)) {
        append_token('\\');
      } else if (c == '@') {
        if (j + 1 < limit && j[1] == '@') {
          j++;
        } else {
          report_error("! Double @ should be used in strings");
        }
      }
      append_checked(static_cast<unsigned char>(*j));
      j++;
    }
    if (count != 0) count--;
  }
  append_token('}');
}

// The text of "@t ... @>": copied as it stands, except that an "@" passes on
// the character after it.
void append_tex_string() {
  append_string("\\hbox{");
  const char *j = token_first;
  while (j < token_end) {
    if (*j == '@' && j + 1 < token_end) j++;
    unsigned char c = static_cast<unsigned char>(*j++);
    if (c >= 128) {
      append_quoted_byte(c);
    } else {
      append_checked(c);
    }
  }
  append_token('}');
}

void make_scrap(const char *tex, int category, int mode) {
  append_string(tex);
  new_scrap(category, mode);
}

void make_char_scrap(int c, int category, int mode) {
  append_token(token(c));
  new_scrap(category, mode);
}

// The "<" not yet matched by a ">" since the last ";", "{" or "}", and the
// scraps of the innermost of them.
int open_angles;
constexpr int angle_depth = 16;
int angle_scraps[angle_depth];

// Beyond classic C++, the type names that "template <...>" declares: they
// are types, typeset as reserved words, in the header and in the one
// declaration that follows it (up to its ";", or the "}" that closes its
// body).
struct template_parameters {
  static constexpr int most = 32;
  name_index names[most];
  int count;
  bool after_template_word;  // "template" was the last token
  int header_angles;         // "<" open in a header; 0 outside one
  bool name_next;            // "typename" or "class" (and "...") came last in a header
  bool after_name;           // an ordinary name came last in a header
  bool in_declaration;       // the declaration after a header
  int braces;                // braces open in that declaration
};
template_parameters templ;

bool modern_cplusplus() { return !classic_mode() && !declared_c; }

void end_template_scope() { templ = template_parameters{}; }

bool is_template_parameter(name_index p) {
  if (templ.header_angles == 0 && !templ.in_declaration) return false;
  for (int i = 0; i < templ.count; i++)
    if (templ.names[i] == p) return true;
  return false;
}

// Whether scrap s is one identifier of no reserved kind, a name that the
// program does not declare as a type.
bool is_plain_name(int s) {
  if (s < scrap_base || scrap_info[s].category != cat_exp) return false;
  int t = int(scrap_info[s].translation);
  return tok_start[t + 1] - tok_start[t] == 1 && tok_mem[tok_start[t]] / token_class_size == ident_ref / token_class_size;
}

bool is_constant_scrap(int s) {
  if (scrap_info[s].category != cat_exp) return false;
  int t = int(scrap_info[s].translation);
  return tok_start[t + 1] - tok_start[t] >= 2 && tok_mem[tok_start[t]] == '\\' && tok_mem[tok_start[t] + 1] == 'T';
}

// The name entry of scrap s when it is one name that the program declared
// as a type (a struct tag or a typedef name), not a reserved word of C;
// 0 otherwise.
name_index declared_type_name(int s) {
  if (s < scrap_base || scrap_info[s].category != cat_raw) return 0;
  int t = int(scrap_info[s].translation);
  if (tok_start[t + 1] - tok_start[t] != 1) return 0;
  token v = tok_mem[tok_start[t]];
  if (v / token_class_size != reserved_ref / token_class_size) return 0;
  name_index n = name_index(v % token_class_size);
  return n >= reserved_words_end ? n : 0;
}

int category_before(int s) { return s - 1 >= scrap_base ? int(scrap_info[s - 1].category) : int(cat_zero); }

// A name declared as a type also names variables and members ("struct cmd
// *cmd", "w->window"): a type never stands after an operator, "return" or
// "->", nor before "->", ".", "++", "--", "=", a comparison, "||" or "?",
// nor alone in parentheses before ";", nor alone as a call's first
// argument.  Such a name, the last scrap or the one before a last ")", is a
// variable; code is the token about to become scraps.
void claim_variable(int code) {
  int s = last_scrap;
  if (code == ';' && s - 2 >= scrap_base && scrap_info[s].category == cat_close_paren &&
      scrap_info[s - 2].category == cat_open_paren && declared_type_name(s - 1) != 0) {
    s = s - 1;  // "return (cmd);"
  } else {
    name_index n = declared_type_name(s);
    if (n == 0) return;
    int before = category_before(s);
    bool variable = false;
    switch (code) {
      case op_arrow: case '.': case op_increment: case op_decrement: case op_equal: case op_not_equal:
      case op_less_equal: case op_greater_equal: case op_logical_or: case '?': variable = true; break;
      case '(': case '<': case op_scope: case '{': case ':': return;
      case '=': variable = before != cat_int && before != cat_struct; break;
      case ')': case ',':
        variable = before == cat_open_paren && category_before(s - 1) == cat_exp &&
                   category_before(s - 2) != cat_raw && category_before(s - 2) != cat_int &&
                   category_before(s - 2) != cat_ubinop_maybe;
        break;
      default: break;
    }
    if (before == cat_binop || before == cat_ubinop || before == cat_ubinop_maybe || before == cat_unop ||
        before == cat_case || before == cat_question)
      variable = true;
    if (!variable) return;
  }
  int t = int(scrap_info[s].translation);
  token &v = tok_mem[tok_start[t]];
  v = token(ident_ref + v % token_class_size);
  scrap_info[s].category = cat_exp;
}

// The first scrap of the qualified name "a::b::c" whose last name is
// scrap s.
int qualified_start(int s) {
  while (s - 2 >= scrap_base && scrap_info[s - 1].category == cat_scope && is_plain_name(s - 2)) s -= 2;
  return s;
}

// The names of a qualified name become types (their "::" stays as it is).
void make_types(int first, int last) {
  for (int s = first; s <= last; s++)
    if (scrap_info[s].category == cat_exp) scrap_info[s].category = cat_raw;
}

// A ">" closes the list that the "<" of scrap `open` began.  When the name
// before that "<" is an undeclared name and only names, types, constants,
// "::", ",", "*" and "&" (and lists already known) stand between the two,
// the list is a template's argument list and the name a type: a comparison
// never holds only these.  A list with a comma among a call's arguments
// stays a pair of comparisons ("f(a < b, c > d)").
void claim_template_arguments(int open) {
  int name = open - 1;
  if (!is_plain_name(name)) return;
  int first = qualified_start(name);
  bool comma = false;
  for (int s = open + 1; s <= last_scrap; s++) {
    switch (scrap_info[s].category) {
      case cat_raw: case cat_int: case cat_struct: case cat_const: case cat_scope: case cat_ubinop_maybe:
      case cat_angle: case cat_gt: case cat_pack: break;
      case cat_comma: comma = true; break;
      case cat_exp:
        if (!is_plain_name(s) && !is_constant_scrap(s)) return;
        break;
      default: return;
    }
  }
  if (comma && first - 1 >= scrap_base) {
    int before = first - 1;
    if (scrap_info[before].category == cat_scope) before--;
    if (before >= scrap_base && (scrap_info[before].category == cat_open_paren || scrap_info[before].category == cat_comma)) return;
  }
  make_types(first, name);
  scrap_info[open].category = cat_angle;
}

// A statement that begins "name name" or "name * name" (the name may be
// qualified, the "*" an "&" or several) and goes on with ";", "=", "[" or
// ",": two names side by side are no expression, and a product would be
// thrown away, so it is a declaration of a type that the program does not
// declare.
void claim_local_declaration(int code) {
  int s = last_scrap;
  if (!is_plain_name(s)) return;
  int stars = 0;
  while (s - 1 >= scrap_base && scrap_info[s - 1].category == cat_ubinop_maybe && stars < 3) s--, stars++;
  if (!is_plain_name(s - 1)) return;
  int first = qualified_start(s - 1);
  if (first > scrap_base) {
    int before = scrap_info[first - 1].category;
    bool start = before == cat_semicolon || before == cat_close_brace || before == cat_preproc_close ||
                 (before == cat_open_brace && code != ',');
    if (!start) return;
  }
  make_types(first, s - 1);
}

// Beyond classic C, the parentheses open in a "_Generic(...)" (0 outside
// one), whose associations "type: expression" read as operands joined by
// ":"; and whether "_Generic" was the last token.
int generic_parens;
bool after_generic_word;

// Follows the parentheses of "_Generic"; code is the token about to become
// scraps.
void follow_generic(int code) {
  bool opens = after_generic_word && code == '(';
  after_generic_word = false;
  if (opens) {
    generic_parens = 1;
  } else if (generic_parens > 0) {
    if (code == '(') generic_parens++;
    if (code == ')') generic_parens--;
    if (code == ';' || code == '{' || code == '}') generic_parens = 0;
  }
}

// The "..." made last, until the scrap after it says what it is.
int ellipsis_scrap;

bool is_operator_category(int c) { return c == cat_binop || c == cat_ubinop || c == cat_ubinop_maybe; }

// A "..." between an operator and ")", or "(" and an operator, or two
// operators, is the pack of a fold expression, an operand; between a type
// (or its "*", "&" or "&&") and a name it makes the declarator a pack; after an
// expression and before ")", ",", "}" or ">" it expands a pack.
void settle_ellipsis() {
  int e = ellipsis_scrap;
  if (e == last_scrap) return;
  ellipsis_scrap = 0;
  if (e <= scrap_base || e != last_scrap - 1) return;
  int before = scrap_info[e - 1].category;
  int after = scrap_info[last_scrap].category;
  if ((is_operator_category(before) && (after == cat_close_paren || is_operator_category(after))) ||
      (before == cat_open_paren && is_operator_category(after))) {
    scrap_info[e].category = cat_exp;
  } else if ((before == cat_raw || before == cat_int || before == cat_const || before == cat_ubinop_maybe) &&
             after == cat_exp) {
    scrap_info[e].category = cat_unop;  // a declarator's pack: "Ts &&... args"
  } else if ((before == cat_exp || before == cat_close_paren) &&
             (after == cat_close_paren || after == cat_comma || after == cat_close_brace || after == cat_gt)) {
    scrap_info[e].category = cat_pack;
  }
}

// Follows template headers and the declarations after them; c is the
// token about to become scraps.
void follow_templates(int code) {
  if (templ.header_angles > 0) {
    switch (code) {
      case '<': templ.header_angles++; break;
      case '>': templ.header_angles--; break;
      case op_shift_right: templ.header_angles = templ.header_angles > 2 ? templ.header_angles - 2 : 0; break;
      case ',': templ.name_next = templ.after_name = false; break;
      case op_ellipsis: break;
      case ';': case '{': case '}': end_template_scope(); return;
      case tok_identifier: return;  // see template_identifier
      default: templ.name_next = templ.after_name = false; break;
    }
    if (templ.header_angles == 0) {
      templ.in_declaration = true;
      templ.braces = 0;
    }
    templ.after_template_word = false;
    return;
  }
  if (templ.after_template_word && code == '<') {
    templ.after_template_word = false;
    templ.header_angles = 1;
    templ.name_next = templ.after_name = false;
    return;
  }
  if (code != tok_identifier) templ.after_template_word = false;
  if (!templ.in_declaration) return;
  if (code == '{') {
    templ.braces++;
  } else if (code == '}') {
    if (--templ.braces <= 0) end_template_scope();
  } else if (code == ';' && templ.braces == 0) {
    end_template_scope();
  }
}

// An identifier in a template header or the declaration after it: whether
// it is a template's type parameter (then its scrap is made here).
bool template_identifier(name_index p) {
  int k = kind_of(p);
  if (templ.header_angles > 0) {
    if (k == cat_struct) {  // "typename" or "class"
      templ.name_next = true;
      templ.after_name = false;
      return false;
    }
    bool parameter = k <= kind_custom && (templ.name_next || (templ.after_name && templ.header_angles == 1));
    templ.name_next = false;
    templ.after_name = k <= kind_custom && !parameter && !is_template_parameter(p);
    if (parameter && templ.count < template_parameters::most) templ.names[templ.count++] = p;
    // A constrained parameter ("std::integral T"): the concept reads as a type.
    if (parameter && is_plain_name(last_scrap)) make_types(qualified_start(last_scrap), last_scrap);
  } else {
    templ.after_template_word = k == cat_template;
  }
  if (k > kind_custom || !is_template_parameter(p)) return false;
  append_token(token(reserved_ref + p));
  new_scrap(cat_raw, math_any);
  return true;
}

// Appends and makes scraps for one lexer token, as the scrap table says.
void append_code(int code) {
  const bool modern = modern_cplusplus();
  if (modern) follow_templates(code);
  if (!classic_mode()) {
    follow_generic(code);
    claim_variable(code);
    if (code == ';' || code == '=' || code == '[' || code == ',') claim_local_declaration(code);
  }
  if (code == '<') {
    if (open_angles < angle_depth) angle_scraps[open_angles] = last_scrap + 1;
    open_angles++;
  } else if (code == '>' && open_angles > 0) {
    open_angles--;
    if (modern && open_angles < angle_depth) claim_template_arguments(angle_scraps[open_angles]);
  } else if (code == ';' || code == '{' || code == '}') {
    open_angles = 0;
  }
  switch (code) {
    case '!': make_scrap("\\R", cat_unop, math_on); break;
    case '~': make_scrap("\\CM", cat_unop, math_on); break;
    case op_increment: make_scrap("\\PP", cat_unop, math_on); break;
    case op_decrement: make_scrap("\\MM", cat_unop, math_on); break;
    case '+':
    case '-': make_char_scrap(code, cat_ubinop, math_on); break;
    case '#': make_scrap("\\#", cat_ubinop, math_on); break;
    case '*': make_char_scrap(code, cat_ubinop_maybe, math_on); break;
    case '&': make_scrap("\\AND", cat_ubinop_maybe, math_on); break;
    case '.':
      // Beyond classic C a "." after "{" or "," begins a designator.
      if (!classic_mode() && last_scrap >= scrap_base &&
          (scrap_info[last_scrap].category == cat_open_brace || scrap_info[last_scrap].category == cat_comma)) {
        make_char_scrap(code, cat_designator, math_on);
        break;
      }
      make_char_scrap(code, cat_binop, math_on);
      break;
    case '/': make_char_scrap(code, cat_binop, math_on); break;
    case '=': make_scrap("\\K", cat_binop, math_on); break;
    case '|': make_scrap("\\OR", cat_binop, math_on); break;
    case '^': make_scrap("\\XOR", cat_binop, math_on); break;
    case '%': make_scrap("\\MOD", cat_binop, math_on); break;
    case op_not_equal: make_scrap("\\I", cat_binop, math_on); break;
    case op_less_equal: make_scrap("\\Z", cat_binop, math_on); break;
    case op_greater_equal: make_scrap("\\G", cat_binop, math_on); break;
    case op_equal: make_scrap("\\E", cat_binop, math_on); break;
    case op_logical_and:
      // Beyond classic C, "&&" right after a type is a reference to an rvalue.
      if (modern && last_scrap >= scrap_base && last_scrap != ellipsis_scrap &&
          (scrap_info[last_scrap].category == cat_raw || scrap_info[last_scrap].category == cat_int ||
           scrap_info[last_scrap].category == cat_const)) {
        make_scrap("\\AND\\AND", cat_ubinop_maybe, math_on);
        break;
      }
      make_scrap("\\W", cat_binop, math_on);
      break;
    case op_logical_or: make_scrap("\\V", cat_binop, math_on); break;
    case op_arrow: make_scrap("\\MG", cat_binop, math_on); break;
    case op_shift_right:
      // Beyond classic C a ">>" that closes two open "<" closes two
      // template argument lists.
      if (!classic_mode() && open_angles >= 2) {
        for (int i = 0; i < 2; i++) {
          open_angles--;
          if (modern && open_angles < angle_depth) claim_template_arguments(angle_scraps[open_angles]);
          make_scrap("\\rangle", cat_gt, math_on);
        }
        break;
      }
      make_scrap("\\GG", cat_binop, math_on);
      break;
    case op_shift_left: make_scrap("\\LL", cat_binop, math_on); break;
    case op_dot_member_pointer: make_scrap("\\PA", cat_binop, math_on); break;
    case op_arrow_member_pointer: make_scrap("\\MGA", cat_binop, math_on); break;
    case op_ellipsis:
      make_scrap("\\,\\ldots\\,", cat_raw, math_on);
      if (modern) ellipsis_scrap = last_scrap;
      break;
    case op_scope: make_scrap("\\DC", cat_scope, math_any); break;
    case '?': make_scrap("\\?", cat_question, math_on); break;
    case '<': make_scrap("\\langle", cat_lt, math_on); break;
    case '>': make_scrap("\\rangle", cat_gt, math_on); break;
    case '(':
    case '[': make_char_scrap(code, cat_open_paren, math_any); break;
    case ')':
    case ']': make_char_scrap(code, cat_close_paren, math_any); break;
    case '{': make_scrap("\\{", cat_open_brace, math_on); break;
    case '}': make_scrap("\\}", cat_close_brace, math_on); break;
    case ',': make_char_scrap(',', cat_comma, math_on); break;
    case ';': make_char_scrap(';', cat_semicolon, math_any); break;
    case ':':
      if (generic_parens == 1) {
        make_char_scrap(':', cat_binop, math_on);  // an association of "_Generic"
        break;
      }
      make_char_scrap(':', cat_colon, math_off);
      break;

    case tok_identifier: {
      name_index p = lookup_identifier(token_first, token_end, kind_ordinary);
      if (!modern || !template_identifier(p)) append_name(p, true);
      if (!classic_mode()) {
        int k = kind_of(p);
        if (k == cat_sizeof && token_end - token_first == 8 && std::string_view(token_first, 8) == "_Generic") {
          after_generic_word = true;
        } else if (k == cat_case && generic_parens == 1) {
          scrap_info[last_scrap].category = cat_exp;  // "default" of "_Generic"
        }
      }
      if (modern && kind_of(p) == cat_int && token_end - token_first == 8 &&
          std::string_view(token_first, 8) == "requires") {
        // "requires" where an operand stands begins a requires expression;
        // elsewhere a clause that qualifies a declaration.
        int before = last_scrap > scrap_base ? int(scrap_info[last_scrap - 1].category) : int(cat_zero);
        if (is_operator_category(before) || before == cat_open_paren || before == cat_comma || before == cat_unop ||
            before == cat_case)
          scrap_info[last_scrap].category = cat_sizeof;
      }
      break;
    }
    case tok_directive:
      if (directive_category == 0) {  // a stray control character, not a directive
        append_token(inserted_tok);
        make_char_scrap(code, cat_insert, math_any);
        break;
      }
      append_token(token(reserved_ref + lookup_identifier(token_first, token_end, kind_ordinary)));
      new_scrap(directive_category, math_any);
      break;
    case tok_constant: {
      // A user-defined suffix follows the number in typewriter type, where
      // its "_" stays an underscore.
      char *suffix = token_end - literal_suffix_length;
      char *end = token_end;
      token_end = suffix;
      append_string("\\T{");
      append_literal(-1);
      if (suffix < end) {
        token_first = suffix;
        token_end = end;
        append_string("\\.{");
        append_literal(-1);
      }
      new_scrap(cat_exp, math_any);
      break;
    }
    case tok_string: {
      // A raw string over several lines breaks the line, outside a formula.
      bool lines = std::memchr(token_first, '\n', size_t(token_end - token_first)) != nullptr;
      append_string("\\.{");
      append_literal(string_group);
      new_scrap(cat_exp, lines ? math_off : math_any);
      break;
    }
    case ctl_verbatim:
      append_string("\\vb{");
      append_literal(-1);
      new_scrap(cat_exp, math_any);
      break;
    case ctl_tex_string: append_tex_string(); break;  // joins the next scrap
    case ctl_section_name:
      append_token(token(section_ref + last_section_name));
      new_scrap(cat_section, math_any);
      new_scrap(cat_exp, math_on);
      break;
    case tok_preproc_begin:
      append_token(force_tok);
      append_token(preproc_tok);
      make_scrap("\\#", cat_preproc_open, math_off);
      break;
    case tok_preproc_end: make_char_scrap(force_tok, cat_preproc_close, math_off); break;
    case ctl_thin_space: make_scrap("\\,", cat_insert, math_any); break;
    case ctl_optional_break:
      append_token(opt_break_tok);
      make_char_scrap('0', cat_insert, math_any);
      break;
    case ctl_force_break: make_char_scrap(force_tok, cat_insert, math_off); break;
    case ctl_big_force_break: make_char_scrap(big_force_tok, cat_insert, math_off); break;
    case ctl_no_break:
      append_token(cancel_all_tok);
      append_token(null_tok);
      append_token(space_break_tok);
      append_token(null_tok);
      make_char_scrap(cancel_all_tok, cat_insert, math_off);
      break;
    case ctl_pseudo_semi: new_scrap(cat_semicolon, math_any); break;
    case ctl_begin_arg: new_scrap(cat_arg_open, math_any); break;
    case ctl_end_arg: new_scrap(cat_arg_close, math_any); break;
    case ctl_join: make_scrap("\\J", cat_insert, math_off); break;
    case ctl_output_macros:
      append_token(force_tok);
      append_string("\\ATH");
      make_char_scrap(force_tok, cat_insert, math_off);
      break;
    case ctl_ignore:
    case ctl_hidden_text:
    case ctl_roman_index:
    case ctl_wildcard_index:
    case ctl_typewriter_index: break;
    default:
      append_token(inserted_tok);
      make_char_scrap(code, cat_insert, math_any);
  }
  if (ellipsis_scrap != 0) settle_ellipsis();
}

}  // namespace

namespace {

[[gnu::cold, gnu::noinline]] void make_scrap_room() {
  if (scrap_room_short(scrap_room)) stores_short(setting_scrap, last_scrap, scrap_room);
  if (token_room_short(token_room)) stores_short(setting_token, tok_ptr, token_room);
  if (text_room_short(text_room)) stores_short(setting_text, text_ptr, text_room);
}

[[gnu::cold, gnu::noinline]] void new_scrap_after_growth(int category, int mode) {
  stores_short(setting_scrap, last_scrap, 1);
  new_scrap(category, mode);
}

}  // namespace

void check_scrap_room() {
  if (scrap_room_short(scrap_room) || token_room_short(token_room) || text_room_short(text_room)) [[unlikely]] {
    make_scrap_room();
  }
}

void check_two_token_slots() {
  if (token_room_short(2)) [[unlikely]] store_full("token", setting_token, uint64_t(tok_ptr) + 3);
}

namespace {

[[gnu::cold, gnu::noinline]] void append_string_after_growth(const char *text) {
  check_two_token_slots();
  append_string(text);
}

}  // namespace

void append_string(const char *text) {
  for (; *text != '\0'; text++) {
    if (token_room_short(2)) [[unlikely]] return append_string_after_growth(text);
    tok_place[tok_ptr] = *appending_place;
    tok_mem[tok_ptr++] = static_cast<unsigned char>(*text);
  }
}

namespace {

// The slow paths grow the store and then do the whole step again, so that
// the fast path, which ends in a jump to them, needs no frame of its own.
[[gnu::cold, gnu::noinline]] void close_after_growth() {
  store_full("text", setting_text, uint64_t(text_ptr) + 2);
  close_text();
}

}  // namespace

void append_token_after_growth(token t) {
  store_full("token", setting_token, uint64_t(tok_ptr) + 1);
  append_token(t);
}

void append_text_reference_after_growth(token t) {
  store_full("token", setting_token, uint64_t(tok_ptr) + 1);
  append_text_reference(t);
}

void close_text() {
  if (text_room_short(1)) [[unlikely]] return close_after_growth();
  tok_start[++text_ptr] = tok_ptr;
}

void new_scrap(int category, int mode) {
  if (scrap_room_short(1)) [[unlikely]] return new_scrap_after_growth(category, mode);
  scrap &s = scrap_info[++last_scrap];
  s.category = uint8_t(category);
  s.math_flags = uint8_t(5 * mode);
  s.translation = uint32_t(text_ptr);
  close_text();
}

void append_math_token(token t) {
  if (t == ' ' || (t >= cancel_all_tok && t <= big_force_tok)) {
    if (right_math == math_any) {
      left_math = math_off;
    } else if (right_math == math_on) {
      append_string("{}$");
    }
    right_math = math_off;
  } else {
    if (right_math == math_any) {
      left_math = math_on;
    } else if (right_math == math_off) {
      append_string("${}");
    }
    right_math = math_on;
  }
  append_token(t);
}

void append_scrap_text(int s) {
  int left = scrap_info[s].math_flags % 4;
  int right = scrap_info[s].math_flags / 4;
  if (left == math_off) {
    if (right_math == math_any) {
      left_math = math_off;
    } else if (right_math == math_on) {
      append_string("{}$");
    }
    right_math = right;
  } else if (left == math_on) {
    if (right_math == math_any) {
      left_math = math_on;
    } else if (right_math == math_off) {
      append_string("${}");
    }
    right_math = right;
  }
  append_text_reference(token(text_ref + scrap_info[s].translation));
}

void append_identifier(bool make_scrap) { append_name(lookup_identifier(token_first, token_end, kind_ordinary), make_scrap); }

void append_name(name_index p, bool make_scrap) {
  int k = kind_of(p);
  if (k > kind_custom) {
    append_token(token(reserved_ref + p));
    if (make_scrap) {
      if (k == cat_alfop) {
        new_scrap(cat_ubinop, math_on);
      } else if (k == kind_reserved_exp) {
        new_scrap(cat_exp, math_any);
      } else {
        new_scrap(k, math_any);
      }
    }
  } else {
    append_token(token(ident_ref + p));
    if (make_scrap) {
      new_scrap(k == kind_function_template ? cat_ftemplate : cat_exp, k == kind_custom ? math_on : math_any);
    }
  }
}

void build_scraps(int stop_code) {
  for (;;) {
    if (next_code >= ctl_format && next_code != stop_code) return;
    check_scrap_room();
    append_code(next_code);
    next_code = next_token();
    if (next_code == '|' || next_code == tok_long_comment || next_code == tok_short_comment) return;
  }
}

void build_outer_scraps() {
  while (next_code < ctl_format) {
    if (next_code != tok_long_comment && next_code != tok_short_comment) {
      build_scraps(0);
      continue;
    }
    check_scrap_room();
    bool long_comment = next_code == tok_long_comment;
    append_token(cancel_tok);
    append_token(inserted_tok);
    append_string(long_comment ? "\\C{" : "\\SHC{");
    int balance = transcribe_comment(long_comment, 1);
    next_code = 0;
    // Each stretch of C text between bars is translated on its own and
    // joined to the comment's TeX so far.
    while (balance > 0) {
      int tex_so_far = text_ptr;
      close_text();
      int c_text = translate_inline_c();
      append_token(token(text_ref + tex_so_far));
      if (option_flags['e']) append_string("\\PB{");
      append_token(token(inner_text_ref + c_text));
      if (option_flags['e']) append_string("}");
      if (next_code == '|') {
        balance = transcribe_comment(long_comment, balance);
        next_code = 0;
      } else {
        balance = 0;
      }
    }
    append_token(force_tok);
    new_scrap(cat_insert, math_off);
  }
}

void empty_stores() {
  open_angles = 0;
  ellipsis_scrap = 0;
  generic_parens = 0;
  after_generic_word = false;
  end_template_scope();
  tok_ptr = 1;
  text_ptr = 1;
  tok_start[0] = tok_start[1] = 1;
  last_scrap = 0;
  scrap_base = 1;
}

void reset_scraps() {
  reserve_growing_store(tok_mem, setting_token);
  reserve_growing_store(tok_place, setting_token);
  appending_place = &current_place;
  reserve_growing_store(tok_start, setting_text);
  reserve_growing_store(scrap_info, setting_scrap);
  empty_stores();
  max_tok_ptr = 1;
  max_text_ptr = 1;
  max_scr_ptr = 0;
  left_math = right_math = math_any;
}

}  // namespace doc_tool
