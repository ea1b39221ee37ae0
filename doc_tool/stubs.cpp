// Temporary weak stand-ins for stages still being written, so that the tool
// links while its stages land one by one.  Every real definition overrides
// these.  To be removed once every stage is in.
#include "copying.h"
#include "cross_references.h"
#include "driver.h"
#include "index.h"
#include "lexer.h"
#include "reduction_engine.h"
#include "scraps.h"
#include "section_output.h"
#include "tex_output.h"
#include "translation.h"

// Gives each stage's shared variables and entry points a placeholder definition, grouped by stage,
// so that callers of an unwritten stage still link. On a weak symbol the linker takes a strong
// definition instead of reporting a duplicate, and it chooses symbol by symbol. Variables start
// zeroed and most functions do nothing. Those that return a code or move a position do so to let
// their callers' loops finish.
#define WEAK __attribute__((weak))

namespace doc_tool {

WEAK uint8_t ctl_codes[256];
WEAK char category_names[256][category_name_size];
WEAK name_index reserved_words_end;
WEAK void reset_doc_tool() {}
WEAK int run_doc_tool(int, char **) { return 0; }

WEAK char name_buffer[name_buffer_size];
WEAK char *token_first;
WEAK char *token_end;
WEAK name_index last_section_name;
WEAK char section_name_opener;
WEAK bool in_preprocessor_line;
WEAK bool in_include_line;
WEAK int trace_level;
WEAK int next_code;
// Reports a section start at once, so a loop that reads up to the next section stops on its first
// call.
WEAK int next_token() { return ctl_section_start; }
WEAK void scan_control_text() {}
WEAK void scan_limbo() {}
WEAK int scan_tex_part() { return ctl_section_start; }
WEAK void reset_lexer() {}

WEAK ref_entry ref_memory[max_refs];
WEAK int ref_next;
WEAK int next_ref_mark;
WEAK int next_section_ref_mark;
WEAK bool any_section_changed;
WEAK void first_pass() {}
WEAK void add_ident_ref(name_index) {}
WEAK void add_section_ref(name_index) {}
WEAK void mark_output_file(name_index) {}
WEAK int find_first_ident(int) { return no_ident; }
WEAK void mark_reserved(int) {}
WEAK void mark_underlined(int) {}
WEAK void underline_ident_ref(name_index) {}
WEAK void reset_cross_references() {}

WEAK char tex_line[tex_line_end + 1];
WEAK int tex_line_pos;
WEAK int output_line_number;
WEAK output_file *active_output;
// The inline put_char calls this at position 80 and then stores at ++tex_line_pos. Without the
// reset that store would land at index 81, one past the end of tex_line.
WEAK void break_tex_line() { tex_line_pos = 0; }
WEAK void put_string(const char *) {}
WEAK void put_section_number(int) {}
WEAK void put_name(name_index, bool) {}
WEAK void flush_tex_line(int, bool, bool) {}
WEAK void finish_tex_line() {}
WEAK void start_tex_output() {}
WEAK void reset_tex_output() {}

WEAK void transcribe_limbo() {}
WEAK int transcribe_tex_part() { return ctl_section_start; }
WEAK int transcribe_comment(bool, int) { return 0; }

WEAK token tok_mem[max_tokens];
WEAK int tok_ptr, max_tok_ptr;
WEAK int tok_start[max_texts];
WEAK int text_ptr, max_text_ptr;
WEAK scrap scrap_info[max_scraps];
WEAK int last_scrap, max_scr_ptr, scrap_base;
WEAK int left_math, right_math;
WEAK void append_string(const char *) {}
WEAK void check_two_token_slots() {}
WEAK void close_text() {}
WEAK void new_scrap(int, int) {}
WEAK void append_math_token(token) {}
WEAK void append_scrap_text(int) {}
WEAK void append_identifier(bool) {}
// Leaves next_code alone. output_c_text clears it first, so the real translate_inline_c running
// over this stub reports a missing '|'.
WEAK void build_scraps(int) {}
WEAK void build_outer_scraps() {}
WEAK void empty_stores() {}
WEAK void reset_scraps() {}

WEAK int pos, lo, hi;
WEAK int translate_scraps() { return 0; }
WEAK void combine(int, int, int, int, int) {}
WEAK void collapse(int, int, int, int, int) {}
WEAK void print_category(int) {}
WEAK void reset_reduction_engine() {}

// Zeroed, so mode reads as inner_mode, whereas the real definition starts in outer_mode.
WEAK output_level cur_level;
WEAK output_level output_stack[stack_size];
WEAK int stack_ptr, max_stack_ptr;
WEAK name_index cur_name;
WEAK void reset_output_stack() {}
WEAK void push_output_level(int) {}
WEAK void pop_output_level() {}
// emit_translation returns only on this code; an ordinary character here would keep it looping
// forever.
WEAK int next_output_token() { return end_text_tok; }
WEAK void emit_translation() {}
WEAK int translate_inline_c() { return 0; }
WEAK void output_c_text() {}
WEAK void reset_translation() {}

WEAK bool starred_seen;
WEAK bool doing_format;
WEAK bool format_visible;
// Record 0 ends every reference list, so zero stands for an empty one.
WEAK int cur_xref;
WEAK void second_pass() {}
WEAK void finish_code_part(bool) {}
WEAK void write_footnote(int) {}
WEAK void reset_section_output() {}

WEAK void index_pass() {}
WEAK void print_doc_statistics() {}
WEAK void reset_index() {}

}  // namespace doc_tool
