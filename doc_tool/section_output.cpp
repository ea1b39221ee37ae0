// The second pass: every section written to the TeX file.  Its opening
// macro, the commentary, each definition and the C part typeset through the
// scraps, and the footnotes of a named section's first definition.
#include "section_output.h"

#include <cstdio>

#include "copying.h"
#include "cross_references.h"
#include "lexer.h"
#include "reduction_engine.h"
#include "scraps.h"
#include "tex_output.h"
#include "translation.h"

namespace doc_tool {

// Writes the second pass output section by section, with one token of lookahead, next_code,
// handing control from step to step. write_section runs the heading, commentary, definitions and C
// part in that order; each later step starts from the code at which the one before it stopped, so
// the numeric order of the control codes matters. Definitions and C parts gather tokens and scraps
// in the shared stores, and finish_code_part translates and empties them before the next piece
// begins. The saved output position decides the spacing between the pieces.
bool starred_seen;
bool doing_format;
// False while an "@s" is handled: its tokens are still read and checked, but finish_code_part
// discards them without output.
bool format_visible = true;
// The place in a section name's reference list; write_footnote moves it forward, so successive
// calls carry on where the last one stopped.
int cur_xref;

namespace {

int starred_depth;
// Where the output stood at one point of the section: whether it has moved
// since decides whether a "\Y" separates what follows.
int saved_line, saved_position;
bool spacing_done;
// The name whose footnotes are due after the C part; 0 for an unnamed part or a continued
// definition, which get none.
name_index defined_section;

bool output_moved() { return saved_line != output_line_number || saved_position != tex_line_pos; }

void remember_output_position() {
  saved_line = output_line_number;
  saved_position = tex_line_pos;
}

// The "\Y" before the first definition or format of a section, when
// something was written since the section opened.
void space_definitions() {
  if (spacing_done) return;
  if (output_moved()) put_string("\\Y");
  spacing_done = true;
  // Remembering the place after the "\Y" keeps the "\Y" itself from counting as output, so a
  // section whose definitions are all hidden gets no second one before its C part.
  remember_output_position();
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "\M{n}" or, for a starred section, "\N{depth + 1}{n}".  The depth is read
// from the rest of the line only.
void open_section() {
  // The scanner still stands just behind the character that opened the section, so that character
  // tells the two kinds apart.
  if (scan_pos[-1] != '*') {
    put_string("\\M");
  } else {
    while (scan_pos < line_end && *scan_pos == ' ') scan_pos++;
    uint32_t depth = 0;
    if (scan_pos < line_end && *scan_pos == '*') {
      scan_pos++;
      // A second star stands for depth -1, which the unsigned sum below turns into "\N{0}"; no
      // digits give "\N{1}", and "2" gives "\N{3}".
      depth = uint32_t(-1);
    } else {
      // The depth stops growing where one more would not fit the "\N" level.
      constexpr uint32_t deepest = 2147483646;
      while (scan_pos < line_end && is_digit(*scan_pos)) {
        // The product is formed in 64 bits, so it cannot wrap before it is compared with the
        // limit.
        uint64_t deeper = uint64_t(depth) * 10 + uint32_t(*scan_pos++ - '0');
        depth = deeper > deepest ? deepest : uint32_t(deeper);
      }
    }
    starred_depth = int32_t(depth);
    while (scan_pos < line_end && *scan_pos == ' ') scan_pos++;
    starred_seen = true;
    char level[16];
    std::snprintf(level, sizeof level, "{%d}", int32_t(depth + 1));
    put_string("\\N");
    put_string(level);
    if (option_flags['p']) term_printf("*%d", int(cur_section));
    term_flush();
  }
  put_string("{");
  put_section_number(cur_section);
  put_string("}");
}

void copy_commentary() {
  do {
    next_code = transcribe_tex_part();
    switch (next_code) {
      case ctl_at_sign:
        put_char('@');
        break;
      case '|':
        reset_output_stack();
        output_c_text();
        break;
      case ctl_hidden_text:
      case ctl_roman_index:
      case ctl_wildcard_index:
      case ctl_typewriter_index:
      case ctl_tex_string:
      case ctl_section_name:
        // Steps back over the two characters of the control code so that next_token reads it
        // again, together with the text that belongs to it.
        scan_pos -= 2;
        next_code = next_token();
        if (next_code == ctl_tex_string) report_error("! TeX string should be in C text only");
        break;
      case ctl_ascii_constant:
      case ctl_join:
      case ctl_thin_space:
      case ctl_optional_break:
      case ctl_force_break:
      case ctl_big_force_break:
      case ctl_no_break:
      case ctl_pseudo_semi:
      case ctl_begin_arg:
      case ctl_end_arg:
      case ctl_output_macros:
        report_error("! You can't do that in TeX text");
        break;
      default:
        break;
    }
  } while (next_code < ctl_format);
}

// "@d": "\D", the macro name and its parameters in math mode.
void write_macro_head() {
  // Must come before space_definitions, which sets spacing_done and saves a new position, and so
  // would change the answer.
  if (output_moved() || spacing_done) append_token(backup_tok);
  space_definitions();
  append_string("\\D");
  next_code = next_token();
  if (next_code != tok_identifier) {
    report_error("! Improper macro definition");
    return;
  }
  append_token('$');
  append_identifier(false);
  // The parenthesis has to touch the name: in "f(a,b)" the list joins the head as "$f(a,b)$ ",
  // while after a space it is left to the replacement text.
  if (*scan_pos == '(') {
    next_code = next_token();
    for (;;) {
      check_scrap_room();  // a long parameter list fills token memory
      if (next_code == '(' || next_code == ',') {
        append_token(token(next_code));
      } else if (next_code == tok_identifier) {
        append_identifier(false);
      } else if (next_code == ')') {
        append_token(')');
        next_code = next_token();
        break;
      } else {
        report_error("! Improper macro definition");
        break;
      }
      next_code = next_token();
    }
  } else {
    next_code = next_token();
  }
  append_string("$ ");
  append_token(space_break_tok);
  new_scrap(cat_defn, math_off);
}

// "@f" or "@s": "\F" and the two identifiers, as written.
void write_format_head() {
  doing_format = true;
  if (scan_pos[-1] == 's' || scan_pos[-1] == 'S') format_visible = false;
  space_definitions();
  append_string("\\F");
  next_code = next_token();
  if (next_code == tok_identifier) {
    append_token(token(ident_ref + lookup_identifier(token_first, token_end, kind_ordinary)));
    append_token(' ');
    append_token(space_break_tok);
    next_code = next_token();
    if (next_code == tok_identifier) {
      append_token(token(ident_ref + lookup_identifier(token_first, token_end, kind_ordinary)));
      new_scrap(cat_exp, math_any);
      new_scrap(cat_semicolon, math_any);
      next_code = next_token();
    }
  }
  // A complete head has made exactly two scraps, the expression and the semicolon, in stores that
  // were empty before it; another count means an identifier was missing.
  if (last_scrap != 2) report_error("! Improper format definition");
}

void write_definitions() {
  spacing_done = false;
  while (next_code <= ctl_definition) {
    reset_output_stack();
    if (next_code == ctl_definition) {
      write_macro_head();
    } else {
      write_format_head();
    }
    build_outer_scraps();
    // Emptying the stores after each definition is also what lets the scrap count in
    // write_format_head start afresh.
    finish_code_part(format_visible);
    format_visible = true;
    doing_format = false;
  }
}

// The head of a named part: the name, then "${}\E{}$", or
// "${}\mathrel+\E{}$" when an earlier section defined the name already.
void write_part_name() {
  defined_section = last_section_name;
  // The head stands on the name's line, not on the one the "=" may lead to.
  const source_place name_place = current_place;
  // Skips plus signs, so "+=" is taken like "=".
  do next_code = next_token();
  while (next_code == '+');
  if (next_code != '=' && next_code != op_equal) {
    report_error("! You need an = sign after the section name");
  } else {
    next_code = next_token();
  }
  if (tex_line_pos >= 2 && tex_line[tex_line_pos - 1] == '\\' && tex_line[tex_line_pos] == 'Y') {
    append_token(backup_tok);
  }
  appending_place = &name_place;
  append_token(token(section_ref + defined_section));
  int r = refs_of(defined_section);
  // An entry for an output file may head the list; the definitions come after it.
  if (ref_memory[r].number == ref_output_file) r = ref_memory[r].next;
  append_string("${}");
  // If the first definition is not in this section, the name is being continued: "+" is added and
  // the footnotes are dropped. In section 5, a first entry of ref_defined + 3 gives "\mathrel+\E".
  if (ref_memory[r].number != int(cur_section) + ref_defined) {
    append_string("\\mathrel+");
    defined_section = 0;
  }
  append_string("\\E");
  append_string("{}$");
  append_token(force_tok);
  // Has to be restored before returning, since name_place is local and the pointer would outlive
  // it.
  appending_place = &current_place;
  new_scrap(cat_defn, math_off);
}

void write_code_part() {
  defined_section = 0;
  // A code above ctl_section_name means the section has no C part.
  if (next_code > ctl_section_name) return;
  if (output_moved()) put_string("\\Y");
  spacing_done = true;
  reset_output_stack();
  if (next_code == ctl_begin_code) {
    next_code = next_token();
  } else {
    write_part_name();
  }
  while (next_code <= ctl_section_name) {
    build_outer_scraps();
    // A definition, format or begin-code control inside C text is reported and passed over; the
    // token after it may itself be a section name, which the next test picks up.
    if (next_code < ctl_section_name) {
      report_error("! You can't do that in C text");
      next_code = next_token();
    }
    if (next_code == ctl_section_name) {
      check_scrap_room();
      append_token(token(section_ref + last_section_name));
      new_scrap(cat_section, math_any);
      next_code = next_token();
    }
  }
  finish_code_part(true);
  if (defined_section == 0) return;
  cur_xref = refs_of(defined_section);
  if (ref_memory[cur_xref].number == ref_output_file) cur_xref = ref_memory[cur_xref].next;
  // Passes over this section's own definition, so the first footnote lists just the other ones.
  if (ref_memory[cur_xref].number > ref_defined) cur_xref = ref_memory[cur_xref].next;
  // The order of the three calls matters: each stops at the first entry not above its mark, and
  // the next takes up the list from there.
  write_footnote(ref_defined);
  write_footnote(ref_cited);
  write_footnote(ref_use);
}

void write_section() {
  cur_section++;
  open_section();
  // Saved after the heading, so that the heading alone does not call for a "\Y".
  remember_output_position();
  copy_commentary();
  write_definitions();
  write_code_part();
  put_string("\\fi");
  finish_tex_line();
  flush_tex_line(0, false, false);
}

}  // namespace

void reset_section_output() {
  starred_seen = doing_format = false;
  format_visible = true;
  cur_xref = 0;
  starred_depth = 0;
  saved_line = saved_position = 0;
  spacing_done = false;
  defined_section = 0;
}

void second_pass() {
  open_sources();
  if (option_flags['p']) term_write("\nWriting the output file...");
  cur_section = 0;
  format_visible = true;
  transcribe_limbo();
  finish_tex_line();
  flush_tex_line(0, false, false);
  while (!input_ended) write_section();
}

// Ends the piece with a forced break, reduces its scraps to one text and emits that. When not
// visible, nothing is translated or written, but the high-water marks are updated and the stores
// emptied all the same.
void finish_code_part(bool visible) {
  if (visible) {
    put_string("\\B");
    check_two_token_slots();
    append_token(force_tok);
    new_scrap(cat_insert, math_off);
    int t = translate_scraps();
    append_token(token(text_ref + t));
    emit_translation();
    // tex_line_pos indexes the last character written. A trailing "\6" is removed, and a trailing
    // "\7" becomes "\Y", before "\par" ends the paragraph.
    if (tex_line_pos >= 2 && tex_line[tex_line_pos - 1] == '\\') {
      if (tex_line[tex_line_pos] == '6') {
        tex_line_pos -= 2;
      } else if (tex_line[tex_line_pos] == '7') {
        tex_line[tex_line_pos] = 'Y';
      }
    }
    put_string("\\par");
    finish_tex_line();
  }
  // The marks have to be taken before empty_stores clears the counts they are taken from.
  if (text_ptr > max_text_ptr) max_text_ptr = text_ptr;
  if (tok_ptr > max_tok_ptr) max_tok_ptr = tok_ptr;
  if (last_scrap > max_scr_ptr) max_scr_ptr = last_scrap;
  empty_stores();
}

// Writes the run of entries above the mark and leaves cur_xref behind it; an empty run writes
// nothing. With ref_defined and plain section numbers, one entry gives "\A2.", two give
// "\As2\ET5." and three give "\As2, 5\ETs9.".
void write_footnote(int mark) {
  auto above_mark = [mark](int r) { return ref_memory[r].number > mark; };
  if (!above_mark(cur_xref)) return;
  finish_tex_line();
  put_char('\\');
  put_char(mark == ref_defined ? 'A' : mark == ref_cited ? 'Q' : 'U');
  if (above_mark(ref_memory[cur_xref].next)) put_char('s');
  for (int written = 1;; written++) {
    put_section_number(ref_memory[cur_xref].number - mark);
    cur_xref = ref_memory[cur_xref].next;
    if (!above_mark(cur_xref)) break;
    // Looks one entry ahead, because the last number is joined by "\ET" instead of a comma; the
    // "s" after it marks a list of three or more.
    if (above_mark(ref_memory[cur_xref].next)) {
      put_string(", ");
    } else {
      put_string("\\ET");
      if (written > 1) put_char('s');
    }
  }
  put_char('.');
}

}  // namespace doc_tool
