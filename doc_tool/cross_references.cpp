// The first pass: every identifier's and section name's references recorded
// on its name entry, format definitions applied, and the section names that
// are never defined or never used reported.  Also the operations with which
// the grammar later turns a reference into a definition.
#include "cross_references.h"

#include "copying.h"
#include "driver.h"
#include "lexer.h"
#include "scraps.h"
#include "section_places.h"
#include "reduction_engine.h"

namespace doc_tool {

ref_entry *ref_memory;

namespace {

// The last record of each class in a section name's list, so that a new
// reference is linked in without walking the list: a name defined in
// thousands of sections would otherwise cost a walk for every definition.
struct class_tails {
  int32_t defined, cited, used;
};
class_tails *section_tails;  // one for every name entry

}  // namespace
int ref_next;
int next_ref_mark;
int next_section_ref_mark;
bool any_section_changed;

void reset_cross_references() {
  reserve_growing_store(ref_memory, setting_cross_reference);
  reserve_growing_store(section_tails, setting_name);
  ref_next = 0;
  next_ref_mark = next_section_ref_mark = 0;
  any_section_changed = false;
}

namespace {

int take_record(int number, int next);

// The store grown, then the record taken; out of line, so that the fast
// path needs no frame of its own.
[[gnu::cold, gnu::noinline]] int take_record_after_growth(int number, int next) {
  store_full("cross-reference", setting_cross_reference, uint64_t(ref_next) + 2);
  return take_record(number, next);
}

// A new record; records are never freed.
int take_record(int number, int next) {
  if (uint32_t(ref_next) >= capacity[setting_cross_reference] - 1) [[unlikely]] {
    return take_record_after_growth(number, next);
  }
  ref_memory[++ref_next] = {int32_t(number), int32_t(next)};
  return ref_next;
}

// Reduces each doubled "@" of the control text in line_buf to one, in
// place; the freed positions at its end become blanks.
void reduce_doubled_at() {
  char *to = token_first;
  for (char *from = token_first; from < token_end; from++) {
    *to++ = *from;
    if (*from == '@' && from + 1 < token_end && from[1] == '@') from++;
  }
  for (char *k = to; k < token_end; k++) *k = ' ';
  token_end = to;
}

// An identifier or an index entry ("@^", "@:", "@."), whose code minus
// tok_identifier is the kind it is entered with.
void record_identifier(int code) {
  if (code != tok_identifier) reduce_doubled_at();
  add_ident_ref(lookup_identifier(token_first, token_end, code - tok_identifier));
}

bool is_index_entry(int code) { return code >= ctl_roman_index && code <= ctl_typewriter_index; }

// Records the references in C text while the code is below ctl_format or
// equal to extra; a "|" or a comment ends the scan after it is read.
void collect_code_refs(int extra) {
  while (next_code < ctl_format || next_code == extra) {
    if (next_code == tok_identifier || is_index_entry(next_code)) {
      record_identifier(next_code);
    } else if (next_code == ctl_section_name) {
      next_section_ref_mark = ref_cited;
      add_section_ref(last_section_name);
    }
    next_code = next_token();
    if (next_code == '|' || next_code == tok_long_comment || next_code == tok_short_comment) return;
  }
}

// The references of a definition or a C part, comments included: the C
// text between bars inside a comment cites section names.
void collect_part_refs() {
  while (next_code < ctl_format) {
    if (next_code == tok_long_comment || next_code == tok_short_comment) {
      bool long_comment = next_code == tok_long_comment;
      int balance = transcribe_comment(long_comment, 1);
      next_code = '|';
      while (balance > 0) {
        collect_code_refs(ctl_section_name);
        if (next_code != '|') break;
        balance = transcribe_comment(long_comment, balance);
      }
    } else {
      collect_code_refs(0);
    }
  }
}

// Keeps only the definitions of p's list, in their order.
void drop_uses(name_index p) {
  int kept = 0, last_kept = 0;
  for (int r = refs_of(p); r != 0; r = ref_memory[r].next) {
    if (ref_memory[r].number < ref_defined) continue;
    if (last_kept == 0) {
      kept = r;
    } else {
      ref_memory[last_kept].next = int32_t(r);
    }
    last_kept = r;
  }
  if (last_kept != 0) ref_memory[last_kept].next = 0;
  set_refs(p, kept);
}

// "@f" or "@s" in a section: the left identifier takes the kind of the
// right one.  A missing identifier leaves next_code at the token read.
void apply_format_definition() {
  next_code = next_token();
  if (next_code != tok_identifier) return;
  name_index lhs = lookup_identifier(token_first, token_end, kind_ordinary);
  set_kind(lhs, kind_ordinary);
  if (next_ref_mark != 0) add_ident_ref(lhs);
  next_code = next_token();
  if (next_code != tok_identifier) return;
  name_index rhs = lookup_identifier(token_first, token_end, kind_ordinary);
  set_kind(lhs, kind_of(rhs));
  if (lhs < reserved_words_end && kind_of(lhs) >= kind_custom && refs_of(lhs) != 0) drop_uses(lhs);
  next_code = next_token();
}

// The commentary of a section, up to its first major code.
void collect_tex_part_refs() {
  do {
    next_code = scan_tex_part();
    switch (next_code) {
      case ctl_underline:
        next_ref_mark = ref_defined;
        break;
      case '|':
        collect_code_refs(ctl_section_name);
        break;
      case ctl_hidden_text:
      case ctl_roman_index:
      case ctl_wildcard_index:
      case ctl_typewriter_index:
      case ctl_section_name:
        scan_pos -= 2;
        next_code = next_token();
        if (is_index_entry(next_code)) record_identifier(next_code);
        break;
      case ctl_trace:
        trace_level = scan_pos[-1] - '0';
        break;
      case ctl_translation:
        report_error("! Use @l in limbo only");
        break;
      default:
        break;
    }
  } while (next_code < ctl_format);
}

void check_section_names(name_index p) {
  while (p != 0) {
    check_section_names(name_dir[p].chain);
    int r = refs_of(p);
    bool output_file = false;
    if (ref_memory[r].number == ref_output_file) {
      output_file = true;
      r = ref_memory[r].next;
    }
    if (ref_memory[r].number < ref_defined) {
      // Located, the message stands at each use of the name.
      int place = first_section_place(p);
      name_index meant = place >= 0 ? likely_section_name(p) : 0;
      do {
        if (place >= 0) {
          diagnostic_place(section_place(place));
          suggest_section_name(meant);
        }
        diag_write("\n! Never defined: <");
        show_section_name(p);
        diag_write(">");
        diagnostic_about(p);
        raise_to_warning();
      } while (place >= 0 && (place = next_section_place(place)) >= 0);
    }
    while (ref_memory[r].number >= ref_cited) r = ref_memory[r].next;
    if (r == 0 && !output_file) {
      // Located, at its first definition.
      int place = first_section_place(p);
      while (place >= 0 && !section_place_defines(place)) place = next_section_place(place);
      if (place < 0) place = first_section_place(p);
      if (place >= 0) diagnostic_place(section_place(place));
      diag_write("\n! Never used: <");
      show_section_name(p);
      diag_write(">");
      diagnostic_about(p);
      raise_to_warning();
    }
    p = name_dir[p].right;
  }
}

}  // namespace

void add_ident_ref(name_index p) {
  if (!option_flags['x']) return;
  if (next_ref_mark == 0 && (name_length(p) == 1 || (p < reserved_words_end && kind_of(p) >= kind_custom))) return;
  int m = int(cur_section) + next_ref_mark;
  next_ref_mark = 0;
  int q = refs_of(p);
  if (q != 0) {
    int n = ref_memory[q].number;
    if (n == m || n == m + ref_defined) return;
    if (n + ref_defined == m) {
      ref_memory[q].number = int32_t(m);
      return;
    }
  }
  set_refs(p, take_record(m, q));
}

void add_section_ref(name_index p) {
  int m = int(cur_section) + next_section_ref_mark;
  // The record to insert after: the last one whose number is above the
  // mark.  The classes come in the order output file, defined, cited, used,
  // each in the order of its sections, so that is the last record of the
  // mark's own class, or else of the nearest class before it.
  class_tails &t = section_tails[p];
  int32_t &own = next_section_ref_mark == ref_defined ? t.defined : next_section_ref_mark == ref_cited ? t.cited : t.used;
  int r = own;
  if (r == 0 && next_section_ref_mark < ref_defined) {
    r = next_section_ref_mark < ref_cited && t.cited != 0 ? t.cited : t.defined;
  }
  if (r == 0 && ref_memory[refs_of(p)].number == ref_output_file) r = refs_of(p);
  int q = r == 0 ? refs_of(p) : ref_memory[r].next;
  if (r != 0 && ref_memory[r].number == m) {
    // A name cited twice in one section: the pending mark is used up as if a
    // record had been made, so the next name of the code counts as a use.
    next_section_ref_mark = 0;
    return;
  }
  int record = take_record(m, q);
  next_section_ref_mark = 0;
  if (r == 0) {
    set_refs(p, record);
  } else {
    ref_memory[r].next = int32_t(record);
  }
  own = record;
}

void mark_output_file(name_index p) {
  int head = refs_of(p);
  if (ref_memory[head].number == ref_output_file) return;
  set_refs(p, take_record(ref_output_file, head));
}

void first_pass() {
  pass_number = 1;
  open_sources();
  cur_section = 0;
  scan_limbo();
  any_section_changed = false;
  while (!input_ended) {
    if (++cur_section >= capacity[setting_section_number]) {
      store_full("section number", setting_section_number, uint64_t(cur_section) + 1);
    }
    section_changed[cur_section] = reading_change;
    if (scan_pos[-1] == '*' && option_flags['p']) {
      term_printf("*%d", int(cur_section));
      term_flush();
    }
    collect_tex_part_refs();
    while (next_code <= ctl_definition) {
      if (next_code == ctl_definition) {
        next_ref_mark = ref_defined;
        next_code = next_token();
      } else {
        apply_format_definition();
      }
      collect_part_refs();
    }
    if (next_code <= ctl_section_name) {
      if (next_code == ctl_begin_code) {
        next_section_ref_mark = 0;
      } else {
        next_section_ref_mark = ref_defined;
        if (section_name_opener == '(' && last_section_name != 0) mark_output_file(last_section_name);
      }
      do {
        if (next_code == ctl_section_name && last_section_name != 0) add_section_ref(last_section_name);
        next_code = next_token();
        collect_part_refs();
      } while (next_code <= ctl_section_name);
    }
    if (section_changed[cur_section]) any_section_changed = true;
  }
  pass_number = 2;
  section_changed[cur_section] = any_section_changed;
  check_section_names(section_root());
}

int find_first_ident(int text) {
  if (text >= text_ptr) fatal_stop("! This can't happen: ", "find_first_ident");
  for (int q = tok_start[text]; q < tok_start[text + 1]; q++) {
    token v = tok_mem[q];
    switch (v / token_class_size) {
      case ident_ref / token_class_size:
        return q;
      case reserved_ref / token_class_size:
        switch (kind_of(name_index(v % token_class_size))) {
          case cat_case:
            return case_found;
          case cat_operator:
            return operator_found;
          case cat_raw:
            return q;
          default:
            break;
        }
        break;
      case text_ref / token_class_size:
      case inner_text_ref / token_class_size: {
        int inner = v % token_class_size;
        if (inner >= text) break;  // a text refers only to texts finished before it
        int found = find_first_ident(inner);
        if (found != no_ident) return found;
        break;
      }
      case 0:
        if (v == inserted_tok) return no_ident;
        if (v == qualifier_tok) q++;
        break;
      default:
        break;
    }
  }
  return no_ident;
}

void mark_reserved(int s) {
  int q = find_first_ident(scrap_info[s].translation);
  if (q < 0) return;
  token v = tok_mem[q];
  name_index n = name_index(v % token_class_size);
  for (int t = s; t <= last_scrap; t = t == lo ? hi : t + 1) {
    scrap &candidate = scrap_info[t];
    if (candidate.category != cat_exp) continue;
    int first = tok_start[candidate.translation];
    if (first < tok_start[candidate.translation + 1] && tok_mem[first] == v) {
      candidate.category = cat_raw;
      tok_mem[first] = token(reserved_ref + n);
    }
  }
  set_kind(n, cat_raw);
  tok_mem[q] = token(reserved_ref + n);
}

void mark_underlined(int s) {
  int q = find_first_ident(scrap_info[s].translation);
  if (q < 0) return;
  next_ref_mark = ref_defined;
  underline_ident_ref(name_index(tok_mem[q] % token_class_size));
}

void underline_ident_ref(name_index p) {
  if (!option_flags['x']) return;
  int m = int(cur_section) + next_ref_mark;
  int stop = refs_of(p);
  while (stop != 0) {
    int n = ref_memory[stop].number;
    if (n == m) return;
    if (n + ref_defined == m) {
      ref_memory[stop].number = int32_t(m);
      return;
    }
    if (n >= ref_defined && n < m) break;
    stop = ref_memory[stop].next;
  }
  // Insert before the stopping record without a back link: the new record
  // becomes the head and each number moves one record forward.
  int head = refs_of(p);
  int r = take_record(0, head);
  set_refs(p, r);
  int previous = r;
  for (int k = head; k != stop; k = ref_memory[k].next) {
    ref_memory[previous].number = ref_memory[k].number;
    previous = k;
  }
  ref_memory[previous].number = int32_t(m);
}

}  // namespace doc_tool
