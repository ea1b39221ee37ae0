// Copying the author's TeX almost untouched: limbo and commentary go to the
// TeX file, the text of a comment becomes tokens of the code's translation.
// Each reader stops where the tool must take over, and finds the next "@"
// by a sentinel placed after line_end.
#include "copying.h"

#include "driver.h"
#include "lexer.h"
#include "scraps.h"
#include "tex_output.h"

namespace doc_tool {

namespace {

inline unsigned char at(const char *p) { return static_cast<unsigned char>(*p); }

// One character of a comment as a token; a byte of 128 or more is quoted.
void append_comment_char(char c) {
  if (static_cast<unsigned char>(c) >= 0x80) {
    check_two_token_slots();
    append_token(quoted_byte_tok);
  }
  check_two_token_slots();
  append_token(static_cast<unsigned char>(c));
}

}  // namespace

void transcribe_limbo() {
  for (;;) {
    if (scan_pos > line_end) {
      finish_tex_line();
      if (!next_line()) return;
      set_output_place(current_place);
    }
    line_end[1] = '@';
    while (*scan_pos != '@') put_char(*scan_pos++);
    if (scan_pos++ == line_end + 1) continue;
    switch (ctl_codes[at(scan_pos++)]) {
      case ctl_section_start:
        return;
      case ctl_at_sign:
        put_char('@');
        break;
      case ctl_hidden_text:
        scan_control_text();
        break;
      case ctl_translation:
        put_string("\\ATL");
        break;
      case ctl_format:
        // The first pass has applied it; a definition that ends its line
        // leaves no trace, not even a line break.
        if (next_token() == tok_identifier) next_token();
        if (scan_pos >= line_end && !next_line()) return;
        break;
      default:
        report_error("! Double @ should be used in limbo");
        put_char('@');
        break;
    }
  }
}

int transcribe_tex_part() {
  set_output_place(current_place);
  for (;;) {
    if (scan_pos > line_end) {
      finish_tex_line();
      if (!next_line()) return ctl_section_start;
      set_output_place(current_place);
    }
    line_end[1] = '@';
    char c = *scan_pos++;
    if (c == '|') return '|';
    while (c != '@') {
      put_char(c);
      // Output lines from commentary start with a non-blank character.
      if (tex_line_pos == 1 && is_white_space(static_cast<unsigned char>(c))) tex_line_pos = 0;
      c = *scan_pos++;
      if (c == '|') return '|';
    }
    if (scan_pos - 1 == line_end + 1) continue;
    return ctl_codes[at(scan_pos++)];
  }
}

namespace {

// What TeX would stumble on in a comment, which is TeX: checked as the
// second pass copies it, in the located form.  A formula opened with "$"
// may run on over C text between bars.
bool comment_math = false;
diagnostic_location comment_math_start;

void warn_tex_pitfall(const char *at, const char *message) {
  diagnostic_start(int(at - line_buf));
  diag_write(message);
  raise_to_warning();
}

// c has just been read at scan_pos - 1, not escaped with a backslash.
void check_tex_pitfall(char c) {
  const char *at = scan_pos - 1;
  switch (c) {
    case '%':
      warn_tex_pitfall(at, "\n! % in a comment begins a TeX comment; write \\%");
      break;
    case '&':
      warn_tex_pitfall(at, "\n! & in a comment is TeX's alignment tab; write \\&");
      break;
    case '#':
      warn_tex_pitfall(at, "\n! # in a comment is TeX's parameter sign; write \\#");
      break;
    case '^':
      // An "_" is safe: the comment macros print it outside formulas.
      if (!comment_math) warn_tex_pitfall(at, "\n! ^ in a comment is for formulas only; write C text between bars, as |x^y|");
      break;
    case '$':
      comment_math = !comment_math;
      if (comment_math && locate_diagnostic != nullptr && locate_diagnostic(comment_math_start)) {
        comment_math_start.start = int(at - line_buf);
        comment_math_start.mark = comment_math_start.start + 1;
      }
      break;
    default:
      break;
  }
}

// The comment has ended: a formula still open is reported where it opened.
void end_comment_checks() {
  if (!comment_math) return;
  comment_math = false;
  diagnostic_place(comment_math_start);
  diag_write("\n! $ in a comment opens a formula that is never closed; write \\$ for a dollar sign");
  raise_to_warning();
}

}  // namespace

int transcribe_comment(bool long_comment, int balance) {
  const bool appending = pass_number == 2;
  const bool checking = appending && located_diagnostics;
  // Entered just after the comment's opener, not after C text between bars.
  if (checking && scan_pos - 2 >= line_buf && scan_pos[-2] == '/' && (scan_pos[-1] == '*' || scan_pos[-1] == '/')) {
    comment_math = false;
  }
  for (;;) {
    if (scan_pos > line_end) {
      if (!long_comment) {
        if (balance > 1) report_error("! Missing } in comment");
        break;
      }
      if (!next_line()) {
        report_error("! Input ended in mid-comment");
        scan_pos = line_buf + 1;
        break;
      }
    }
    char c = *scan_pos++;
    if (c == '|') return balance;
    if (long_comment && c == '*' && *scan_pos == '/') {
      scan_pos++;
      if (balance > 1) report_error("! Missing } in comment");
      break;
    }
    if (appending) append_comment_char(c);
    if (checking) check_tex_pitfall(c);
    if (c == '@') {
      if (*scan_pos++ != '@') {
        report_error("! Illegal use of @ in comment");
        scan_pos -= 2;
        if (!appending) return 0;
        tok_mem[tok_ptr - 1] = ' ';
        break;
      }
    } else if (c == '\\' && *scan_pos != '@') {
      if (appending) append_comment_char(*scan_pos);
      scan_pos++;
    } else if (c == '{') {
      balance++;
    } else if (c == '}') {
      if (balance > 1) {
        balance--;
      } else {
        report_error("! Extra } in comment");
        if (appending) tok_ptr--;
      }
    }
  }
  if (checking) end_comment_checks();
  if (appending) {
    for (; balance > 0; balance--) {
      check_two_token_slots();
      append_token('}');
    }
  }
  return 0;
}

}  // namespace doc_tool
