// The documentation tool's shared vocabulary: control codes, lexer results,
// identifier kinds, scrap categories, the token alphabet of translations,
// reference marks, and the fixed capacities of its stores.  Each stage
// declares what it offers in a header of its own; this header holds only the
// words that every stage speaks.
#pragma once

#include <cstdint>

#include "compound_operators.h"
#include "name_table.h"
#include "run_frame.h"
#include "source_reader.h"

namespace doc_tool {

// Control codes: what the character after "@" means.  Codes are compared by
// value: ctl_format is the smallest major code, and a definition part runs
// while the code is at most ctl_definition, a C part while it is at most
// ctl_section_name, a section while it is below ctl_section_start.
enum control_code : uint8_t {
  ctl_ignore = 0,
  ctl_verbatim = 2,
  ctl_underline = 10,
  ctl_at_sign = 64,
  ctl_hidden_text = 127,
  ctl_roman_index = 131,
  ctl_wildcard_index = 132,
  ctl_typewriter_index = 133,
  ctl_tex_string = 134,
  ctl_ascii_constant = 135,
  ctl_join = 136,
  ctl_thin_space = 137,
  ctl_optional_break = 138,
  ctl_force_break = 139,
  ctl_big_force_break = 140,
  ctl_no_break = 141,
  ctl_pseudo_semi = 142,
  ctl_begin_arg = 144,
  ctl_end_arg = 145,
  ctl_trace = 146,
  ctl_translation = 147,
  ctl_output_macros = 148,
  ctl_format = 149,
  ctl_definition = 150,
  ctl_begin_code = 151,
  ctl_section_name = 152,
  ctl_section_start = 153,
};

// Results of next_token besides characters and control codes.
enum token_code : uint8_t {
  tok_short_comment = 3,
  tok_directive = 5,  // a directive word right after "#" (the lexer's directive_category)
  tok_long_comment = 9,
  tok_constant = 128,
  tok_string = 129,
  tok_identifier = 130,
  tok_preproc_begin = 135,
  tok_preproc_end = 143,
};


// The kind of an identifier's name entry (kept in its right field).  Kinds
// 20 and above are reserved words; the kind is then the category its scrap
// receives.
enum identifier_kind : uint8_t {
  kind_ordinary = 0,
  kind_roman = 1,
  kind_wildcard = 2,
  kind_typewriter = 3,
  kind_function_template = 4,
  kind_custom = 5,
  // Reserved words whose scraps are expressions ("nullptr", "true"): a kind
  // that no category has.
  kind_reserved_exp = 44,
};

inline int kind_of(name_index p) { return name_dir[p].right; }
inline void set_kind(name_index p, int kind) { name_dir[p].right = uint32_t(kind); }

// Scrap categories.
enum category : uint8_t {
  cat_zero = 0,
  cat_exp = 1,
  cat_unop = 2,
  cat_binop = 3,
  cat_ubinop = 4,
  cat_cast = 5,
  cat_question = 6,
  cat_open_brace = 7,
  cat_close_brace = 8,
  cat_decl_head = 9,
  cat_comma = 10,
  cat_open_paren = 11,
  cat_close_paren = 12,
  cat_lt = 13,
  cat_gt = 14,
  cat_angle = 15,
  cat_designator = 16,  // beyond classic C: the "." of a designator
  cat_attribute = 17,   // beyond classic C: "__attribute__", "alignas" and the like
  cat_scope = 18,
  cat_base_list = 19,
  cat_decl = 20,
  cat_struct_head = 21,
  cat_alfop = 22,
  cat_stmt = 23,
  cat_function = 24,
  cat_fn_decl = 25,
  cat_else_like = 26,
  cat_semicolon = 27,
  cat_colon = 28,
  cat_tag = 29,
  cat_if_head = 30,
  cat_else_head = 31,
  cat_if_cond = 32,
  cat_pack = 33,  // beyond classic C: the "..." that expands a pack after an expression
  cat_preproc_open = 35,
  cat_preproc_close = 36,
  cat_insert = 37,
  cat_section = 38,
  cat_defn = 39,
  cat_public = 40,
  cat_operator = 41,
  cat_new = 42,
  cat_catch = 43,
  cat_for = 45,
  cat_do = 46,
  cat_if = 47,
  cat_delete = 48,
  cat_ubinop_maybe = 49,
  cat_const = 50,
  cat_raw = 51,
  cat_int = 52,
  cat_case = 53,
  cat_sizeof = 54,
  cat_struct = 55,
  cat_typedef = 56,
  cat_define = 57,
  cat_template = 58,
  cat_ftemplate = 59,
  cat_new_exp = 60,
  cat_arg_open = 61,
  cat_arg_close = 62,
};
constexpr int category_count = 63;  // categories are below this

// Math modes of the two ends of a scrap's translation.
enum math_mode : uint8_t { math_any = 0, math_on = 1, math_off = 2 };

// Tokens of translations.  Values below 256 are characters or the special
// tokens below; larger values are a class times token_class_size plus an
// index (a name-table entry or a text number).
using token = uint32_t;
enum special_token : uint8_t {
  null_tok = 127,
  math_rel_tok = 134,
  cancel_all_tok = 136,
  cancel_tok = 137,
  indent_tok = 138,
  outdent_tok = 139,
  opt_break_tok = 140,
  backup_tok = 141,
  space_break_tok = 142,
  force_tok = 143,
  big_force_tok = 144,
  preproc_tok = 145,
  quoted_byte_tok = 146,
  end_text_tok = 147,
  inserted_tok = 148,
  qualifier_tok = 149,
};
// A class is wide enough for every index the largest sizes allow.
constexpr int token_class_size = 1 << 27;
enum token_class : int {
  ident_ref = 1 * token_class_size,
  reserved_ref = 2 * token_class_size,
  section_ref = 3 * token_class_size,
  text_ref = 4 * token_class_size,
  inner_text_ref = 5 * token_class_size,
};

// Marks added to section numbers in reference records; every section
// number lies below the distance between two marks.
enum reference_mark : int {
  ref_use = 0,
  ref_cited = 1 << 28,
  ref_defined = 2 << 28,
  ref_output_file = 3 << 28,
};

// The stores are sized by the capacities in force (capacity.h): cross
// references, tokens, texts, scraps, output levels, sections and the sort
// stack.  What is fixed is the longest name a lexer assembles.
constexpr int name_buffer_size = 10001;  // position 0 and up to 10000 characters
constexpr int max_name_text = 10000;

}  // namespace doc_tool
