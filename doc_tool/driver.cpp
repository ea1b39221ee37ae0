// The documentation tool's entry: its option defaults, the control-code
// table, the category names, the reserved words, and the three passes.
#include "driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <iterator>
#include <string_view>

#include "cross_references.h"
#include "dependency_file.h"
#include "index.h"
#include "lexer.h"
#include "reduction_engine.h"
#include "scraps.h"
#include "section_output.h"
#include "tex_output.h"
#include "translation.h"

namespace doc_tool {

// Drives one run of the tool and fills the lookup tables that its other stages read. Control goes
// from run_doc_tool through run_doc_passes to doc_passes, which chooses capacities, sets up fresh
// state, starts the front end, enters the reserved words and then runs as many passes as were
// asked for. The order matters: the name-table callbacks must be in place before the first word is
// entered, and the words must be in the table before the first pass looks up identifiers. The
// lexer indexes ctl_codes with the character after "@", and doc_entry_matches decides which names
// count as the same entry.
uint8_t ctl_codes[256];
char category_names[256][category_name_size];
// Holds 0 after a reset, so no entry lies below it until enter_reserved_words sets the real
// boundary.
name_index reserved_words_end;

namespace {

// One row gives the same code to several characters: "sSfF" fills four slots of ctl_codes with
// ctl_format. Where the characters must still be told apart, the lexer looks at the character
// itself, as it does for the trace level, '2' - '0' = 2.
struct control_entry {
  // Ends at its NUL, so the NUL character itself cannot be listed in a row.
  const char *characters;
  uint8_t code;
};

// The characters after "@" that mean something; every other one is ignored.
constexpr control_entry control_table[] = {
    {"@", ctl_at_sign},
    {" \t\n\v\f\r*", ctl_section_start},
    {"=", ctl_verbatim},
    {"!", ctl_underline},
    {"qQ", ctl_hidden_text},
    {"^", ctl_roman_index},
    {":", ctl_wildcard_index},
    {".", ctl_typewriter_index},
    {"tT", ctl_tex_string},
    {"'", ctl_ascii_constant},
    {"&", ctl_join},
    {",", ctl_thin_space},
    {"|", ctl_optional_break},
    {"/", ctl_force_break},
    {"#", ctl_big_force_break},
    {"+", ctl_no_break},
    {";", ctl_pseudo_semi},
    {"[", ctl_begin_arg},
    {"]", ctl_end_arg},
    {"012", ctl_trace},
    {"lL", ctl_translation},
    {"hH", ctl_output_macros},
    {"sSfF", ctl_format},
    {"dD", ctl_definition},
    {"cCpP", ctl_begin_code},
    {"<(", ctl_section_name},
};

// Rows carry their own number, so their order in the table is free and a category may be left out;
// one without a row prints as "UNKNOWN".
struct category_name {
  uint8_t number;
  const char *name;
};

// A name may have at most 11 characters, because category_name_size is 12 with the closing NUL.
// "struct_head" uses all of them, so a longer name needs a larger category_name_size.
constexpr category_name printed_categories[] = {
    {cat_zero, "zero"},          {cat_exp, "exp"},
    {cat_unop, "unop"},          {cat_binop, "binop"},
    {cat_ubinop, "ubinop"},      {cat_cast, "cast"},
    {cat_question, "?"},         {cat_open_brace, "{"},
    {cat_close_brace, "}"},      {cat_decl_head, "decl_head"},
    {cat_comma, ","},            {cat_open_paren, "("},
    {cat_close_paren, ")"},      {cat_lt, "<"},
    {cat_gt, ">"},               {cat_angle, "\\<"},
    {cat_designator, "designator"}, {cat_attribute, "attribute"}, {cat_pack, "pack"},
    {cat_scope, "::"},           {cat_base_list, "\\:"},
    {cat_decl, "decl"},          {cat_struct_head, "struct_head"},
    {cat_alfop, "alfop"},        {cat_stmt, "stmt"},
    {cat_function, "function"},  {cat_fn_decl, "fn_decl"},
    {cat_else_like, "else_like"}, {cat_semicolon, ";"},
    {cat_colon, ":"},            {cat_tag, "tag"},
    {cat_if_head, "if_head"},    {cat_else_head, "else_head"},
    {cat_if_cond, "if()"},       {cat_preproc_open, "#{"},
    {cat_preproc_close, "#}"},   {cat_insert, "insert"},
    {cat_section, "section"},    {cat_defn, "@d"},
    {cat_public, "public"},      {cat_operator, "operator"},
    {cat_new, "new"},            {cat_catch, "catch"},
    {cat_for, "for"},            {cat_do, "do"},
    {cat_if, "if"},              {cat_delete, "delete"},
    {cat_ubinop_maybe, "ubinop?"}, {cat_const, "const"},
    {cat_raw, "raw"},            {cat_int, "int"},
    {cat_case, "case"},          {cat_sizeof, "sizeof"},
    {cat_struct, "struct"},      {cat_typedef, "typedef"},
    {cat_define, "define"},      {cat_template, "template"},
    {cat_ftemplate, "ftemplate"}, {cat_new_exp, "new_exp"},
    {cat_arg_open, "@["},        {cat_arg_close, "@]"},
};

struct reserved_word {
  const char *word;
  // Holds either a grammar category (cat_...) or a name kind (kind_...): "for" carries cat_for,
  // while "NULL" and "this" carry kind_custom. Both end up in the entry's one kind field.
  uint8_t kind;
};

// Entered in this order; reserved_words_end falls right after the last.
constexpr reserved_word reserved_words[] = {
    {"and", cat_alfop},
    {"and_eq", cat_alfop},
    {"asm", cat_sizeof},
    {"auto", cat_int},
    {"bitand", cat_alfop},
    {"bitor", cat_alfop},
    {"bool", cat_raw},
    {"break", cat_case},
    {"case", cat_case},
    {"catch", cat_catch},
    {"char", cat_raw},
    {"class", cat_struct},
    {"clock_t", cat_raw},
    {"compl", cat_alfop},
    {"const", cat_const},
    {"const_cast", cat_raw},
    {"continue", cat_case},
    {"default", cat_case},
    {"define", cat_define},
    {"defined", cat_sizeof},
    {"delete", cat_delete},
    {"div_t", cat_raw},
    {"do", cat_do},
    {"double", cat_raw},
    {"dynamic_cast", cat_raw},
    {"elif", cat_if},
    {"else", cat_else_like},
    {"endif", cat_if},
    {"enum", cat_struct},
    {"error", cat_if},
    {"explicit", cat_int},
    {"export", cat_int},
    {"extern", cat_int},
    {"FILE", cat_raw},
    {"float", cat_raw},
    {"for", cat_for},
    {"fpos_t", cat_raw},
    {"friend", cat_int},
    {"goto", cat_case},
    {"if", cat_if},
    {"ifdef", cat_if},
    {"ifndef", cat_if},
    {"include", cat_if},
    {"inline", cat_int},
    {"int", cat_raw},
    {"jmp_buf", cat_raw},
    {"ldiv_t", cat_raw},
    {"line", cat_if},
    {"long", cat_raw},
    {"mutable", cat_int},
    {"namespace", cat_struct},
    {"new", cat_new},
    {"not", cat_alfop},
    {"not_eq", cat_alfop},
    {"NULL", kind_custom},
    {"offsetof", cat_raw},
    {"operator", cat_operator},
    {"or", cat_alfop},
    {"or_eq", cat_alfop},
    {"pragma", cat_if},
    {"private", cat_public},
    {"protected", cat_public},
    {"ptrdiff_t", cat_raw},
    {"public", cat_public},
    {"register", cat_int},
    {"reinterpret_cast", cat_raw},
    {"return", cat_case},
    {"short", cat_raw},
    {"sig_atomic_t", cat_raw},
    {"signed", cat_raw},
    {"size_t", cat_raw},
    {"sizeof", cat_sizeof},
    {"static", cat_int},
    {"static_cast", cat_raw},
    {"struct", cat_struct},
    {"switch", cat_for},
    {"template", cat_template},
    {"this", kind_custom},
    {"throw", cat_case},
    {"time_t", cat_raw},
    {"try", cat_else_like},
    {"typedef", cat_typedef},
    {"typeid", cat_raw},
    {"typename", cat_struct},
    {"undef", cat_if},
    {"union", cat_struct},
    {"unsigned", cat_raw},
    {"using", cat_int},
    {"va_dcl", cat_decl},
    {"va_list", cat_raw},
    {"virtual", cat_int},
    {"void", cat_raw},
    {"volatile", cat_const},
    {"wchar_t", cat_raw},
    {"while", cat_for},
    {"xor", cat_alfop},
    {"xor_eq", cat_alfop},
};
// Adding or removing a row means changing this count too; a row lost by accident stops the build.
static_assert(sizeof(reserved_words) / sizeof(reserved_words[0]) == 97);

// Beyond classic C the words above that name preprocessor directives are
// not reserved (the lexer knows them right after "#"), and these are.
constexpr std::string_view directive_names[] = {"define", "elif",   "endif",  "error", "ifdef",
                                                "ifndef", "include", "line",  "pragma", "undef"};
// Entered after the table above, and only outside classic mode. A word should stand in one of the
// two tables only: a lookup with a reserved kind matches just an entry of that same kind, so a
// second row with another kind would not find the first.
constexpr reserved_word modern_reserved_words[] = {
    {"_Alignas", cat_attribute},      {"_Alignof", cat_sizeof},      {"_Atomic", cat_const},
    {"_BitInt", cat_sizeof},       {"_Bool", cat_raw},            {"_Complex", cat_raw},
    {"_Generic", cat_sizeof},      {"_Imaginary", cat_raw},       {"_Noreturn", cat_int},
    {"_Pragma", cat_attribute},       {"_Static_assert", cat_sizeof}, {"_Thread_local", cat_int},
    {"__asm__", cat_sizeof},       {"__attribute__", cat_attribute}, {"__declspec", cat_attribute},       {"__inline", cat_int},         {"__inline__", cat_int},
    {"__restrict", cat_const},     {"__restrict__", cat_const},   {"__typeof__", cat_sizeof},
    {"alignas", cat_attribute},       {"alignof", cat_sizeof},       {"char16_t", cat_raw},
    {"char32_t", cat_raw},         {"char8_t", cat_raw},          {"co_await", cat_sizeof},
    {"co_return", cat_case},      {"concept", cat_int},       {"co_yield", cat_sizeof},        {"consteval", cat_int},
    {"constexpr", cat_int},        {"constinit", cat_int},        {"decltype", cat_sizeof},
    {"false", kind_reserved_exp},            {"final", cat_const},          {"int16_t", cat_raw},
    {"int32_t", cat_raw},          {"int64_t", cat_raw},          {"int8_t", cat_raw},
    {"intmax_t", cat_raw},         {"intptr_t", cat_raw},         {"max_align_t", cat_raw},
    {"noexcept", cat_const},       {"nullptr", kind_reserved_exp},          {"nullptr_t", cat_raw},
    {"override", cat_const},       {"requires", cat_int},         {"restrict", cat_const},       {"static_assert", cat_sizeof},
    {"thread_local", cat_int},     {"true", kind_reserved_exp},             {"typeof", cat_sizeof},
    {"typeof_unqual", cat_sizeof}, {"uint16_t", cat_raw},         {"uint32_t", cat_raw},
    {"uint64_t", cat_raw},         {"uint8_t", cat_raw},          {"uintmax_t", cat_raw},
    {"uintptr_t", cat_raw},
};

// The words that only C++ reserves: "@s language C" in limbo makes them
// ordinary identifiers.
constexpr std::string_view cplusplus_words[] = {
    "and",          "and_eq",    "bitand",   "bitor",    "catch",       "class",
    "co_await",     "co_return", "co_yield", "compl",    "concept",     "const_cast",  "consteval",
    "constinit",    "decltype",  "delete",   "dynamic_cast", "explicit", "export",
    "final",        "friend",    "mutable",  "namespace", "new",        "noexcept",
    "not",          "not_eq",    "operator", "or",       "or_eq",       "override",
    "private",      "protected", "public",   "reinterpret_cast", "requires", "static_cast", "template",
    "this",         "throw",     "try",      "typeid",   "typename",    "using",
    "virtual",      "xor",       "xor_eq",
};

// An identifier matches a lookup of its own kind; a plain lookup (kind 0)
// also finds function templates, custom identifiers and reserved words, so
// an index entry never collides with an identifier of the same text.
bool doc_entry_matches(name_index p, const char *first, int length, int kind) {
  // The lengths are compared first, so memcmp never reads past the end of the shorter text, and a
  // mere prefix such as "and" against "and_eq" fails here.
  if (name_length(p) != length || std::memcmp(name_chars(p), first, size_t(length)) != 0) return false;
  int entry_kind = kind_of(p);
  // The wider match works in one direction only. A plain lookup of "TeX" finds the kind_custom
  // entry, but a lookup of kind_roman for the same text does not, and a plain lookup does not find
  // a roman entry either.
  return entry_kind == kind || (kind == kind_ordinary && entry_kind > kind_typewriter);
}

// New entries start with an empty reference list.
void doc_init_identifier(name_index p, int kind) {
  set_kind(p, kind);
  // Reference 0 ends a list, and write_index passes over names whose list is 0, so a name that is
  // never referred to gets no index line.
  set_refs(p, 0);
}

// Sets no kind: section names are listed by walking their tree, not by the kind that
// write_index_entry switches on.
void doc_init_section(name_index p) { set_refs(p, 0); }

void build_control_table() {
  // Clearing first gives code 0 to every character without a row, and drops codes left from an
  // earlier set-up.
  std::memset(ctl_codes, 0, sizeof ctl_codes);
  for (const control_entry &entry : control_table) {
    // The cast keeps the index within 0 to 255 where plain char is signed; control_code_of makes
    // the same cast when it reads the table.
    for (const char *c = entry.characters; *c != '\0'; c++) ctl_codes[static_cast<unsigned char>(*c)] = entry.code;
  }
}

void fill_category_names() {
  // Fills slots 0 to 254 only; slot 255 gets an empty name instead. The real names must be copied
  // afterwards, since this loop would overwrite them.
  for (int c = 0; c < 255; c++) std::strcpy(category_names[c], "UNKNOWN");
  category_names[255][0] = '\0';
  for (const category_name &entry : printed_categories) std::strcpy(category_names[entry.number], entry.name);
}

void enter_reserved_words() {
  bool modern = !classic_mode();
  for (const reserved_word &entry : reserved_words) {
    // Compares whole texts, not pointers or prefixes, so "define" is skipped but "defined" stays
    // reserved, as do "if" and "else". The ten names skipped leave 87 of the 97 words.
    if (modern && std::find(std::begin(directive_names), std::end(directive_names), entry.word) != std::end(directive_names)) {
      continue;
    }
    lookup_identifier(entry.word, nullptr, entry.kind);
  }
  if (modern) {
    for (const reserved_word &entry : modern_reserved_words) lookup_identifier(entry.word, nullptr, entry.kind);
  }
  // Must be taken after the last reserved word and before the two lookups below. "TeX" and
  // "make_pair" then lie at or beyond the boundary and, unlike the reserved words, can be indexed
  // without "@!".
  reserved_words_end = name_next;
  lookup_identifier("TeX", nullptr, kind_custom);
  lookup_identifier("make_pair", nullptr, kind_function_template);
}

// The dependency file's targets: the TeX file, and the index and the list
// of section names when the index pass wrote them.
void name_output_files() {
  put_dependency_target(tex_name.c_str());
  if (!line_map_name.empty()) put_dependency_target(line_map_name.c_str());
  // The flag is read when this function is called, not when it is installed, so it reflects the
  // options of the finished run.
  if (option_flags['x']) {
    put_dependency_target(index_name.c_str());
    put_dependency_target(section_list_name.c_str());
  }
}

}  // namespace

// Called from scan_limbo once the format line has been recognised. The flag it sets lasts until
// reset_lexer clears it.
void declare_c_program() {
  declared_c = true;
  for (std::string_view word : cplusplus_words) {
    name_index p = lookup_identifier(word.data(), word.data() + word.size(), kind_ordinary);
    // The lookup alone is not enough: a plain lookup also finds the reserved entry and leaves its
    // kind as it was. Overwriting the kind makes "class", for example, an ordinary name, which the
    // boundary reserved_words_end then no longer keeps out of the index.
    set_kind(p, kind_ordinary);
  }
}

// Leaves ctl_codes and category_names alone; set_up_doc_tool rebuilds them. A stage that gains
// state of its own must clear it in its reset function, or a second run in the same process would
// start with old values.
void reset_doc_tool() {
  reset_front_end();
  reset_lexer();
  reset_cross_references();
  reset_tex_output();
  reset_scraps();
  reset_reduction_engine();
  reset_translation();
  reset_section_output();
  reset_index();
  reserved_words_end = 0;
}

void set_up_doc_tool() {
  // Comes first, because a later reset would undo the settings made below.
  reset_doc_tool();
  tool_kind = doc_tool_kind;
  // These are only defaults: the front end reads the command line afterwards and can change them.
  // Option x selects the index pass's full output, and f makes statement breaks forced ones.
  option_flags['f'] = option_flags['x'] = 1;
  entry_matches = doc_entry_matches;
  init_identifier = doc_init_identifier;
  init_section = doc_init_section;
  print_statistics = print_doc_statistics;
  build_control_table();
  fill_category_names();
}

int run_doc_tool(int argc, char **argv) { return run_doc_passes(argc, argv, 3); }

namespace {

int doc_passes(int argc, char **argv, int last_pass) {
  // Precedes the set-up because resetting reserves stores by capacity setting, as reset_index does
  // for the sort stack.
  choose_capacities(doc_tool_kind, std::getenv("DRUXCAPACITY"));
  set_up_doc_tool();
  arg_count = argc;
  arg_values = argv;
  front_end_start();
  start_tex_output();
  open_line_map();
  if (option_flags['b']) term_write(banner_line());
  // Waits until the front end has started, since the choice of words depends on classic_mode().
  enter_reserved_words();
  first_pass();
  // Pass 1 runs even when last_pass is 0 or negative; any value of 3 or more runs all three.
  if (last_pass < 2) return finish_run();
  second_pass();
  if (last_pass < 3) return finish_run();
  index_pass();
  // Reached only after the third pass, so a run that stops earlier does not install this callback.
  name_dependency_targets = name_output_files;
  return finish_run();
}

}  // namespace

int run_doc_passes(int argc, char **argv, int last_pass) {
  try {
    return doc_passes(argc, argv, last_pass);
  } catch (const std::bad_alloc &) {
    // No return statement follows, so this call is relied on not to come back. Only std::bad_alloc
    // is caught; other exceptions pass on to the caller.
    memory_exhausted(nullptr);
  }
}

}  // namespace doc_tool
