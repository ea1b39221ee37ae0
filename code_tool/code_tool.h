// The code tool's shared vocabulary: control codes, the token alphabet, the
// byte encoding of replacement texts in token memory, the text table and the
// other tables the lexer, the section reader and the output stage share.
#pragma once

#include <array>
#include <cstdint>

#include "compound_operators.h"
#include "name_table.h"
#include "run_frame.h"
#include "source_reader.h"

namespace code_tool {

// Control codes: what the character after "@" means.  The values lie above
// every one-byte token and above the two internal output codes 129 and 130,
// so one byte carries either a token or a control code.  The section reader
// skips everything below ctl_definition.
enum control_code : uint8_t {
  ctl_ignore = 0,
  ctl_verbatim = 2,  // the value of tok_string: verbatim text is a string
  ctl_join = 127,
  ctl_ascii_constant = 194,
  ctl_control_text = 195,
  ctl_translation = 196,
  ctl_output_macros = 197,
  ctl_format = 198,
  ctl_definition = 199,
  ctl_begin_code = 200,
  ctl_section_name = 201,
  ctl_section_start = 202,
};

// Tokens the lexer returns besides characters and control codes.
enum token_code : uint8_t {
  tok_string = 2,
  tok_constant = 3,
  tok_newline = 10,
  tok_section_number = 129,  // output only: a section mark or a line mark
  tok_identifier = 130,
};


// The compound operators spelled out, by their one-byte codes; the lexer
// recognises them by these spellings and the writer spells them out again.
constexpr int compound_operator_limit = 32;
constexpr auto operator_spellings = [] {
  std::array<const char *, compound_operator_limit> spelling{};
  spelling[op_decrement] = "--";
  spelling[op_logical_and] = "&&";
  spelling[op_scope] = "::";
  spelling[op_increment] = "++";
  spelling[op_ellipsis] = "...";
  spelling[op_shift_left] = "<<";
  spelling[op_shift_right] = ">>";
  spelling[op_dot_member_pointer] = ".*";
  spelling[op_arrow_member_pointer] = "->*";
  spelling[op_arrow] = "->";
  spelling[op_not_equal] = "!=";
  spelling[op_less_equal] = "<=";
  spelling[op_greater_equal] = ">=";
  spelling[op_equal] = "==";
  spelling[op_logical_or] = "||";
  return spelling;
}();

extern uint8_t control_code_table[256];
void init_control_code_table();

// Token memory: the replacement texts, one encoded byte stream of
// capacity[setting_token] bytes.  A byte below 0x80 is a one-byte token; 2
// and 3 open and close string and constant groups whose bytes are raw; a
// byte from 0x80 up begins a two-byte token whose value (first - 0x80) * 256
// + second falls in one of these ranges.
extern uint8_t *token_mem;
extern uint32_t token_next;

constexpr int identifier_ref = 0;       // + name-table index
constexpr int section_ref = 10240;      // + name-table index
constexpr int macro_output_mark = 20479;
constexpr int line_mark = 20480;        // then line number and file name
constexpr int section_mark = 20480;     // + section number 1 to 12287
constexpr int max_marked_section = 12287;

// A reference or a mark whose number the two-byte ranges cannot hold (a
// name-table index from 10240 on, a section number above 12287) is a wide
// token: the two-byte token 0, which is otherwise never stored (entry 0 is
// no identifier), then a 32-bit value, high byte first: a wide base plus
// the number.  Numbers that fit are always stored in two bytes, so a run
// whose sizes are classic stores exactly the bytes it always did.
constexpr int wide_token_escape = 0;
constexpr uint32_t wide_identifier = 0;
constexpr uint32_t wide_section_ref = 1u << 28;
constexpr uint32_t wide_section_mark = 2u << 28;
// A line mark whose line number needs more than 16 bits: the wide token,
// then the number in 32 bits and the file name.  Token memory of the
// classic size keeps the low 16 bits instead, as it always did.
constexpr uint32_t wide_line_mark = 3u << 28;
constexpr uint32_t wide_number_mask = (1u << 28) - 1;

// A byte never lands in the last position: the store grows first, or the
// run stops.
[[gnu::cold, gnu::noinline]] void append_token_byte_after_growth(int byte);
inline void append_token_byte(int byte) {
  if (token_next >= capacity[setting_token] - 1) [[unlikely]] return append_token_byte_after_growth(byte);
  token_mem[token_next++] = uint8_t(byte);
}
inline void append_token_pair(int value) {  // high byte first
  if (token_next + 2 < capacity[setting_token]) [[likely]] {
    token_mem[token_next] = uint8_t(value >> 8);
    token_mem[token_next + 1] = uint8_t(value & 0xFF);
    token_next += 2;
    return;
  }
  append_token_byte(value >> 8);  // the first may still fit, as byte by byte
  append_token_byte(value & 0xFF);
}
// A two-byte token of the given value: its first byte is 0x80 or more.
inline void append_two_byte_token(int value) { append_token_pair(0x8000 + value); }
inline void append_wide_token(uint32_t value) {
  append_two_byte_token(wide_token_escape);
  append_token_pair(int(value >> 16));
  append_token_pair(int(value & 0xFFFF));
}
inline void append_identifier_ref(name_index p) {
  if (p < section_ref - identifier_ref) {
    append_two_byte_token(identifier_ref + int(p));
  } else {
    append_wide_token(wide_identifier + p);
  }
}
inline void append_section_ref(name_index p) {
  if (p < macro_output_mark - section_ref) {
    append_two_byte_token(section_ref + int(p));
  } else {
    append_wide_token(wide_section_ref + p);
  }
}
inline void append_section_mark(uint32_t section) {
  if (section <= max_marked_section) {
    append_two_byte_token(section_mark + int(section));
  } else {
    append_wide_token(wide_section_mark + section);
  }
}

// Replacement texts: each runs from its tokens_begin to the next record's.
// A link of 0 marks a macro, another the next piece of a chain, chain_end
// the last piece.  Record 0 has no tokens; its link is the first piece of
// the unnamed code.  The table holds capacity[setting_text] records and an
// extra slot that only holds an end.
constexpr uint32_t chain_end = UINT32_MAX;
struct replacement_text {
  uint32_t tokens_begin;
  uint32_t link;
};
extern replacement_text *text_table;
extern uint32_t text_next;
void init_text_table();

// Names registered by "@(", in order of first appearance; at most
// capacity[setting_output_files].
extern name_index *output_file_list;
extern int output_file_count;

// Replacement strings for the bytes 0x80 to 0xFF in identifiers.
constexpr int max_translation_length = 9;
extern char translation_table[128][max_translation_length + 1];
void init_translation_table();

// Strings and section names are assembled here; position 0 holds a blank.
constexpr int max_name_length = 10000;
extern char name_buffer[max_name_length + 1];

// Set for every entry that starts a section name, so that the output stage
// never takes an identifier for a section.
extern bool *is_section_name;

// The characters of the last identifier, number, string or constant read.
struct char_span {
  const char *first;
  const char *end;
};
extern char_span token_text;

// Lexer state shared with the section reader and the output stage.
extern name_index last_section_name;
// Where in line_buf the last token read began.
extern const char *token_start;
extern bool comment_open;
extern bool in_preprocessor_line;
extern bool macros_placed;
extern bool suppress_line_marks;
// Set while the token just returned is a raw string literal, whose line ends
// are its own characters.
extern bool raw_string_token;

// Character classes of the C text: bytes of 0x80 or more are never digits or
// white space.
constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex_digit(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_white(unsigned char c) { return is_white_space(c); }

// For a caller that maps the written program back to its source: called,
// when set, as a token of a replacement text is about to be stored from
// token_offset on (the lexer's cursor and token_start still on it), and as
// the token stored at token_offset is about to be written.  The program
// itself leaves both unset; resets leave them alone.
extern void (*token_read_hook)(uint32_t token_offset, int token);
extern void (*token_written_hook)(uint32_t token_offset);

// Lexer.
int next_token();
int skip_to_control();
void skip_control_text();
bool skip_comment_text(bool long_comment);
void store_line_mark();

// Section reader.
void scan_limbo();
void read_section();
uint32_t scan_replacement(bool macro);
extern int pending_control;
extern uint32_t last_unnamed_text;  // the last piece of the unnamed chain

// Driver: the tool's own tables and callbacks, set up before the front end
// starts; then the first pass.
void set_up_code_tool();
void first_pass();

// One whole run of the program: reset, set-up, both passes and the wrap-up.
// Returns the exit status; a fatal stop ends the run through end_run.
int run_code_tool(int argc, char **argv);
// The same run ending after pass last_pass (1 or 2): a run whose tables are
// wanted, not its output.
int run_code_passes(int argc, char **argv, int last_pass);

// Each stage back to its state at program start, its stores reserved afresh
// at the sizes in force; reset_code_tool resets the front end and then
// every stage, so that a run in a process that has run the tool before
// behaves exactly like the first.
void reset_tables();
void reset_lexer();
void reset_section_reader();
void reset_code_output();
void reset_code_tool();

// The name table's callbacks: identifiers are the same when their bytes are
// (kinds play no part), and a new section name has no replacement text yet.
bool code_entry_matches(name_index p, const char *first, int length, int kind);
void code_init_identifier(name_index p, int kind);
void code_init_section(name_index p);

// Output.
void second_pass();
// The code of section name p with every name in it expanded, written to
// c_file as an "@(" file is.
void write_named_code(name_index p);
void emit_next_token();
void write_macro_definitions();
void emit_code(int code);
void end_output_line();
void print_code_statistics();
// The dependency file's targets: the main C file and every "@(" file.
void name_output_files();

}  // namespace code_tool
