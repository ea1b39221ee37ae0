// Translation to TeX: a translation is a tree of texts; this walks it
// through a stack of output levels and writes TeX into the output line,
// giving each identifier, reserved word and section name its TeX form and
// resolving runs of break, indent and cancel tokens into "\1" ... "\8".
#include "translation.h"

#include <cstring>

#include "cross_references.h"
#include "lexer.h"
#include "reduction_engine.h"
#include "scraps.h"
#include "section_output.h"
#include "tex_output.h"

namespace doc_tool {

output_level cur_level = {0, 0, outer_mode};
output_level *output_stack;
int stack_ptr = 0, max_stack_ptr = 0;
name_index cur_name = 0;

namespace {

// The full text of the section name being written, and its terminating NUL.
char section_text[max_name_text + 2];

// Name entries whose characters can be read: the entry after the name
// delimits it.
name_index checked_name(int n) { return uint32_t(n) < capacity[setting_name] - 1 ? name_index(n) : 0; }

// A reference record's fields; record 0, which ends every list, reads as
// number 0.
int ref_number(int r) { return r > 0 && uint32_t(r) < capacity[setting_cross_reference] ? ref_memory[r].number : 0; }
int ref_after(int r) { return r > 0 && uint32_t(r) < capacity[setting_cross_reference] ? ref_memory[r].next : 0; }

void put_digit_command(int a) {
  put_char('\\');
  put_char(char(a - cancel_tok + '0'));
}

void put_indents(int c) {
  for (; c > 0; c--) put_string("\\1");
  for (; c < 0; c++) put_string("\\2");
}

// The characters of a custom identifier or an operator word, with "_" and
// "$" turned into letters so that they form one control sequence.
void put_as_control_word(name_index p) {
  const char *s = name_chars(p);
  for (int i = 0, n = name_length(p); i < n; i++) put_char(s[i] == '_' ? 'x' : s[i] == '$' ? 'X' : s[i]);
}

void write_identifier(int a) {
  name_index p = cur_name;
  const char *s = name_chars(p);
  int length = name_length(p);
  put_char('\\');
  if (a == got_identifier) {
    if (kind_of(p) == kind_custom && !doing_format) {
      put_as_control_word(p);
      return;
    }
    if (length == 1) {
      put_char('|');
    } else {
      char delimiter = '.';
      for (int i = 0; i < length; i++) {
        if (s[i] >= 'a' && s[i] <= 'z') {
          delimiter = '\\';
          break;
        }
      }
      put_char(delimiter);
    }
  } else {
    if (kind_of(p) == cat_alfop) {
      put_char('X');
      put_as_control_word(p);
      return;
    }
    put_char('&');
  }
  if (length == 1) {
    if (s[0] == '_' || s[0] == '$') put_char('\\');
    put_char(s[0]);
  } else {
    put_name(p, true);
  }
}

// Copies the C text that follows a "|" of a section name into line_buf
// behind the current line, and has it read and written as if it were input.
// k points after the bar; returns the position after the closing bar.
const char *write_c_text_of_section_name(name_index p, const char *k, const char *k_limit) {
  const int last_single = line_buf_size - 3;  // last copied position before one more character
  const int last_pair = line_buf_size - 4;    // ... before two more
  char *j = line_end + 1;
  if (j + 1 >= line_buf + line_buf_size) capacity_exceeded("buffer", no_setting);  // not even room for the two bars
  *j = '|';
  char delimiter = 0;
  for (;;) {
    if (k >= k_limit) {
      diag_write("\n! C text in section name didn't end: <");
      show_section_name(p);
      diag_write("> ");
      raise_to_error();
      break;
    }
    char b = *k++;
    if (b == '@' || (b == '\\' && delimiter != 0)) {
      if (j > line_buf + last_pair) capacity_exceeded("buffer", no_setting);
      *++j = b;
      *++j = *k++;  // at worst the NUL after the name
    } else {
      if (b == '\'' || b == '"') {
        if (delimiter == 0) {
          delimiter = b;
        } else if (delimiter == b) {
          delimiter = 0;
        }
      }
      if (b != '|' || delimiter != 0) {
        if (j > line_buf + last_single) capacity_exceeded("buffer", no_setting);
        *++j = b;
      } else {
        break;
      }
    }
  }
  char *saved_scan_pos = scan_pos;
  char *saved_line_end = line_end;
  scan_pos = line_end + 2;
  line_end = j + 1;
  *line_end = '|';
  output_c_text();
  scan_pos = saved_scan_pos;
  line_end = saved_line_end;
  return k;
}

void write_section_name() {
  name_index p = cur_name;
  put_string("\\X");
  int r = refs_of(p);
  bool output_file_name = false;
  if (ref_number(r) == ref_output_file) {
    output_file_name = true;
    r = ref_after(r);
  }
  if (ref_number(r) >= ref_defined) {
    put_section_number(ref_number(r) - ref_defined);
    if (pass_number == 3) {
      // The section list names every section that defines the name.
      for (r = ref_after(r); ref_number(r) >= ref_defined; r = ref_after(r)) {
        put_string(", ");
        put_section_number(ref_number(r) - ref_defined);
      }
    }
  } else {
    put_char('0');
  }
  cur_xref = r;
  put_char(':');
  if (output_file_name) put_string("\\.{");

  const char *k = section_text;
  const char *k_limit = section_text + copy_section_name(section_text, p);
  while (k < k_limit) {
    char b = *k++;
    if (b == '@') {
      if (*k++ != '@') {  // at worst the NUL after the name
        diag_write("\n! Illegal control code in section name: <");
        show_section_name(p);
        diag_write("> ");
        raise_to_error();
      }
    }
    if (output_file_name) {
      if (b == ' ' || b == '\\' || (b != '\0' && std::strchr("#%$^{}~&_", b) != nullptr)) put_char('\\');
      put_char(b);
    } else if (b != '|') {
      put_char(b);
    } else {
      k = write_c_text_of_section_name(p, k, k_limit);
    }
  }

  if (output_file_name) put_string(" }");
  put_string("\\X");
}

// After a cancel token: drops the breaks around it, keeping the count of
// indents and outdents.  Returns the code that ended the scan.
int cancel_scan(int canceller) {
  int c = 0;
  int a;
  for (;;) {
    a = next_output_token();
    if (a == inserted_tok) continue;
    if (a == opt_break_tok) {
      a = next_output_token();  // its digit goes with it
      if (a != end_text_tok) continue;
    }
    if ((a < indent_tok && !(canceller == cancel_all_tok && a == ' ')) || a > big_force_tok) break;
    if (a == indent_tok) {
      c++;
    } else if (a == outdent_tok) {
      c--;
    }
  }
  put_indents(c);
  return a;
}

// After a break token: the strongest of a run of breaks wins, a cancel drops
// them all.  Returns the code that ended the scan.
int break_lookahead(int a) {
  int b = a;
  int break_mode = cur_level.mode;
  int c = 0;
  for (;;) {
    a = next_output_token();
    if (a == inserted_tok) continue;
    if (a == cancel_tok || a == cancel_all_tok) {
      put_indents(c);
      return a;
    }
    if (a == opt_break_tok) {
      a = next_output_token();  // its digit goes with it
      if (a != end_text_tok) continue;
    }
    if ((a != ' ' && a < indent_tok) || a == backup_tok || a > big_force_tok) {
      if (break_mode == outer_mode) {
        if (tex_line_pos >= 4 && std::strncmp(tex_line + tex_line_pos - 3, "\\Y\\B", 4) == 0) return a;
        put_indents(c);
        put_digit_command(b);
        if (a != end_text_tok) finish_tex_line();
      } else if (a != end_text_tok && cur_level.mode == inner_mode) {
        put_char(' ');
      }
      return a;
    }
    if (a == indent_tok) {
      c++;
    } else if (a == outdent_tok) {
      c--;
    } else if (a > b) {
      b = a;
    }
  }
}

}  // namespace

void reset_output_stack() {
  stack_ptr = 0;
  cur_level.mode = outer_mode;
}

namespace {

// The slow paths grow the store and then do the whole step again, so that
// the fast path, which ends in a jump to them, needs no frame of its own.
[[gnu::cold, gnu::noinline]] void push_after_growth(int text) {
  store_full("stack", setting_stack, uint64_t(stack_ptr) + 2);
  push_output_level(text);
}

}  // namespace

void push_output_level(int text) {
  if (uint32_t(stack_ptr) == capacity[setting_stack] - 1) [[unlikely]] return push_after_growth(text);
  if (stack_ptr > 0) output_stack[stack_ptr] = cur_level;
  stack_ptr++;
  if (stack_ptr > max_stack_ptr) max_stack_ptr = stack_ptr;
  int tokens = int(capacity[setting_token]);
  if (text >= 0 && text + 1 < int(capacity[setting_text])) {
    cur_level.position = tok_start[text];
    cur_level.end = tok_start[text + 1] < tokens ? tok_start[text + 1] : tokens;
  } else {
    cur_level.position = cur_level.end = 0;  // no such text: an empty one
  }
}

void pop_output_level() {
  if (stack_ptr <= 0) {
    cur_level.position = cur_level.end;
    return;
  }
  cur_level = output_stack[--stack_ptr];
}

namespace {

// What emit_translation writes for a token is said to come from the token's
// line; breaks and the like, which the reading looks ahead over, say nothing.
// The token is the one next_output_token returned last, just before the
// current level's position (a token it returns was read there, so the
// position is at least 1).
inline void write_from_token() {
  const source_place &place = tok_place[cur_level.position - 1];
  if (!same_place(place, output_place) && place.line != 0) set_output_place(place);
}

}  // namespace

int next_output_token() {
  for (;;) {
    while (cur_level.position >= cur_level.end) {
      if (stack_ptr <= 0) return end_text_tok;  // nothing left to read at all
      pop_output_level();
    }
    token t = tok_mem[cur_level.position++];
    if (t < 256) return t;
    int n = t % token_class_size;
    cur_name = checked_name(n);
    switch (t / token_class_size) {
      case 2: return got_reserved;
      case 3: return got_section;
      case 4: push_output_level(n); break;
      case 5:
        push_output_level(n);
        cur_level.mode = inner_mode;
        break;
      default: return got_identifier;
    }
  }
}

void emit_translation() {
  append_token(end_text_tok);
  close_text();
  push_output_level(text_ptr - 1);
  int a = next_output_token();
  for (;;) {
    switch (a) {
      case end_text_tok: return;
      case got_identifier:
      case got_reserved:
        write_from_token();
        write_identifier(a);
        break;
      case got_section:
        write_from_token();
        write_section_name();
        break;
      case math_rel_tok: put_string("\\MRL{"); break;
      case null_tok:
      case inserted_tok:
      case qualifier_tok: break;
      case cancel_tok:
      case cancel_all_tok: a = cancel_scan(a); continue;
      case indent_tok:
      case outdent_tok:
      case opt_break_tok:
      case backup_tok:
      case preproc_tok:
        if (a == opt_break_tok) {
          int b = next_output_token();
          if (b == end_text_tok) {
            a = b;
            continue;
          }
          if (cur_level.mode == outer_mode) {
            put_digit_command(a);
            if (b == '0' && option_flags['f']) {
              put_string("{-1}");
            } else {
              put_char(char(b));
            }
          }
        } else if (cur_level.mode == outer_mode) {
          put_digit_command(a);
        }
        break;
      case space_break_tok:
      case force_tok:
      case big_force_tok: a = break_lookahead(a); continue;
      case quoted_byte_tok:
        write_from_token();
        if (cur_level.position < cur_level.end) put_char(char(tok_mem[cur_level.position++] & 0xFF));
        break;
      default:
        write_from_token();
        put_char(char(a));
    }
    a = next_output_token();
  }
}

int translate_inline_c() {
  int saved_base = scrap_base;
  scrap_base = last_scrap + 1;
  build_scraps(ctl_section_name);
  if (next_code != '|') report_error("! Missing '|' after C text");
  // A trailing insert cancels any break at the end of the C text.
  check_two_token_slots();
  append_token(cancel_tok);
  new_scrap(cat_insert, math_any);
  int p = translate_scraps();
  if (last_scrap > max_scr_ptr) max_scr_ptr = last_scrap;
  last_scrap = scrap_base - 1;
  scrap_base = saved_base;
  return p;
}

void output_c_text() {
  int saved_tok_ptr = tok_ptr;
  int saved_text_ptr = text_ptr;
  int saved_next_code = next_code;
  next_code = 0;
  int p = translate_inline_c();
  append_token(token(inner_text_ref + p));
  if (option_flags['e']) {
    put_string("\\PB{");
    emit_translation();
    put_char('}');
  } else {
    emit_translation();
  }
  if (text_ptr > max_text_ptr) max_text_ptr = text_ptr;
  if (tok_ptr > max_tok_ptr) max_tok_ptr = tok_ptr;
  tok_ptr = saved_tok_ptr;
  text_ptr = saved_text_ptr;
  next_code = saved_next_code;
}

void reset_translation() {
  cur_level = {0, 0, outer_mode};
  reserve_growing_store(output_stack, setting_stack);
  stack_ptr = 0;
  max_stack_ptr = 0;
  cur_name = 0;
  section_text[0] = '\0';
}

}  // namespace doc_tool
