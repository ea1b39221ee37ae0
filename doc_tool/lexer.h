// The lexer: C text split into tokens, and the scanners that skip limbo,
// commentary and control texts in the first pass.
#pragma once

#include "doc_tool.h"

namespace doc_tool {

// Strings, constants and section names are assembled here; position 0
// always holds a blank.
extern char name_buffer[name_buffer_size];
// The text of the last token returned: in line_buf for identifiers,
// verbatim strings and control texts, in name_buffer for constants and
// strings.
extern char *token_first;
extern char *token_end;
extern name_index last_section_name;  // the null entry after a failed lookup
extern char section_name_opener;      // '<' or '('
extern bool in_preprocessor_line;
extern bool in_include_line;
extern int trace_level;  // 0, 1 or 2; kept across sections and passes
// The look-ahead code handed from caller to caller: each stage leaves in it
// the code that ended its work.
extern int next_code;
// The category of the directive word just returned as tok_directive.
extern int directive_category;
// Set while the next token is the first after the "#" of a preprocessor line.
extern bool directive_expected;
// Set by "@s language C" in limbo: the words that only C++ reserves are
// ordinary identifiers.
extern bool declared_c;
// The length of the user-defined suffix at the end of the last constant
// ("_km" of "10_km"); 0 when it has none.
extern int literal_suffix_length;

int next_token();
void scan_control_text();
void scan_limbo();
int scan_tex_part();
void reset_lexer();

}  // namespace doc_tool
