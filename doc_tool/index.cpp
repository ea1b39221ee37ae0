// The index pass: the line of changed sections, the index of identifiers and
// index entries sorted by a bucket sort on their characters, the list of
// section names in the order of their tree, and the end of the TeX file.
// Also the tool's memory statistics.
#include "index.h"

#include "cross_references.h"
#include "output_file.h"
#include "scraps.h"
#include "section_output.h"
#include "tex_output.h"
#include "translation.h"

namespace doc_tool {

namespace {

constexpr collation_table make_collation() {
  collation_table table{};
  int k = 0;
  table.order[k++] = 0;  // a name with no more characters
  table.order[k++] = ' ';
  for (int c = 1; c <= 31; ++c) table.order[k++] = uint8_t(c);
  for (int c = 33; c <= 126; ++c) {
    bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alphanumeric && c != '_') table.order[k++] = uint8_t(c);
  }
  table.order[k++] = '_';  // after "~", before the letters
  for (const char *s = "abcdefghijklmnopqrstuvwxyz0123456789"; *s != '\0'; ++s) table.order[k++] = uint8_t(*s);
  for (int c = 128; c <= 255; ++c) table.order[k++] = uint8_t(c);
  return table;
}

struct sort_record {
  uint8_t depth;  // the character position to split at, or no_further_split
  name_index head;
};
constexpr int no_further_split = 255;

}  // namespace

constinit const collation_table collation = make_collation();

output_file index_file;
output_file section_list_file;

namespace {

name_index sort_buckets[256];
name_index *sort_link;  // one link per name entry
// The sort stack, capacity[setting_sorting] records: record 0 is the
// bottom, the others are used.
sort_record *sort_stack;
int sort_top = 0;
int max_sort_top = 0;
// The path from the root during the in-order walk of the section names.
name_index *tree_path;  // one step per name entry at most

inline int lowered(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// The bucket of p's character at position d: code 0 past its end.
inline int sort_key(name_index p, int d) {
  return name_length(p) > d ? lowered(static_cast<unsigned char>(name_chars(p)[d])) : 0;
}

inline void put_in_bucket(name_index p, int c) {
  sort_link[p] = sort_buckets[c];
  sort_buckets[c] = p;
}

// Moves the non-empty buckets onto the sort stack in reverse collation
// order, so that the first character of the collation comes out first.
void push_buckets(int d) {
  for (int j = collation_size - 1; j >= 0; --j) {
    int c = collation.order[j];
    if (sort_buckets[c] == 0) continue;
    if (uint32_t(sort_top) == capacity[setting_sorting] - 1) store_full("sorting", setting_sorting, uint64_t(sort_top) + 2);
    ++sort_top;
    if (sort_top > max_sort_top) max_sort_top = sort_top;
    sort_stack[sort_top] = {uint8_t(j == 0 ? no_further_split : d), sort_buckets[c]};
    sort_buckets[c] = 0;
  }
}

bool has_small_letter(name_index p) {
  const char *k = name_chars(p);
  for (const char *end = k + name_length(p); k < end; ++k) {
    if (*k >= 'a' && *k <= 'z') return true;
  }
  return false;
}

void write_index_entry(name_index p) {
  put_string("\\I");
  switch (kind_of(p)) {
    case kind_ordinary:
    case kind_function_template:
      if (name_length(p) == 1) {
        put_string("\\|");
      } else if (!has_small_letter(p)) {
        put_string("\\.");
      } else {
        put_string("\\\\");
      }
      put_name(p, true);
      break;
    case kind_roman:
      put_name(p, false);
      break;
    case kind_wildcard:
      put_string("\\9");
      put_name(p, false);
      break;
    case kind_typewriter:
      put_string("\\.");
      put_name(p, false);
      break;
    case kind_custom: {
      put_string("$\\");
      const char *k = name_chars(p);
      for (const char *end = k + name_length(p); k < end; ++k) put_char(*k == '_' ? 'x' : *k == '$' ? 'X' : *k);
      put_char('$');
      break;
    }
    default:
      put_string("\\&");
      put_name(p, true);
      break;
  }
  // The list runs from the newest section to the oldest; turn it round.
  int r = refs_of(p), reversed = 0;
  while (r != 0) {
    int next = ref_memory[r].next;
    ref_memory[r].next = int32_t(reversed);
    reversed = r;
    r = next;
  }
  set_refs(p, reversed);
  for (r = reversed; r != 0; r = ref_memory[r].next) {
    put_string(", ");
    int n = ref_memory[r].number;
    if (n < ref_defined) {
      put_section_number(n);
    } else {
      put_string("\\[");
      put_section_number(n - ref_defined);
      put_char(']');
    }
  }
  put_char('.');
  finish_tex_line();
}

void write_section_list_entry(name_index p) {
  put_string("\\I");
  empty_stores();
  reset_output_stack();
  append_token(token(section_ref + p));
  emit_translation();
  write_footnote(ref_cited);
  write_footnote(ref_use);
  finish_tex_line();
}

void write_changed_sections() {
  put_string("\\ch ");
  int sections = int(capacity[setting_section_number]);
  int last = int(cur_section) < sections ? int(cur_section) : sections - 1;
  bool first = true;
  for (int n = 1; n <= last; ++n) {
    if (!section_changed[n]) continue;
    if (!first) put_string(", ");
    put_section_number(n);
    first = false;
  }
  put_char('.');
  finish_tex_line();
  finish_tex_line();
}

}  // namespace

void write_index() {
  for (name_index &head : sort_buckets) head = 0;
  for (int h = 0; h < hash_size; ++h) {
    for (name_index p = hash_heads[h]; p != 0; p = name_dir[p].chain) {
      if (refs_of(p) != 0) put_in_bucket(p, sort_key(p, 0));
    }
  }
  sort_top = 0;
  push_buckets(1);
  while (sort_top > 0) {
    int d = sort_stack[sort_top].depth;
    name_index list = sort_stack[sort_top].head;
    --sort_top;
    if (sort_link[list] == 0 || d == no_further_split) {
      for (name_index p = list; p != 0; p = sort_link[p]) write_index_entry(p);
    } else {
      for (name_index p = list, next; p != 0; p = next) {
        next = sort_link[p];
        put_in_bucket(p, sort_key(p, d));
      }
      push_buckets(d + 1);
    }
  }
}

void write_section_list() {
  int depth = 0;
  name_index p = section_root();
  while (p != 0 || depth > 0) {
    for (; p != 0; p = name_dir[p].chain) tree_path[depth++] = p;
    p = tree_path[--depth];
    write_section_list_entry(p);
    p = name_dir[p].right;
  }
}

void index_pass() {
  if (!option_flags['x']) {
    finish_tex_line();
    put_string("\\end");
    finish_tex_line();
    close_output(tex_file);
  } else {
    pass_number = 3;
    if (option_flags['p']) {
      term_write("\nWriting the index...");
      term_flush();
    }
    finish_tex_line();
    if (!open_output(index_file, index_name)) fatal_stop("! Cannot open index file ", index_name);
    if (any_section_changed) write_changed_sections();
    put_string("\\inx");
    finish_tex_line();
    active_output = &index_file;
    write_index();
    finish_tex_line();
    close_output(index_file);
    active_output = &tex_file;
    put_string("\\fin");
    finish_tex_line();
    if (!open_output(section_list_file, section_list_name)) fatal_stop("! Cannot open section file ", section_list_name);
    active_output = &section_list_file;
    write_section_list();
    finish_tex_line();
    close_output(section_list_file);
    active_output = &tex_file;
    put_string(starred_seen ? "\\con" : "\\end");
    finish_tex_line();
    close_output(tex_file);
  }
  if (option_flags['h']) term_write("\nDone.");
  check_changes_used();
}

void print_doc_statistics() {
  term_write("\nMemory usage statistics:\n");
  term_printf("%ld names (out of %ld)\n", long(name_next), long(capacity[setting_name]));
  term_printf("%ld cross-references (out of %ld)\n", long(ref_next), long(capacity[setting_cross_reference]));
  term_printf("%ld bytes (out of %ld)\n", long(byte_next), long(capacity[setting_byte_memory]));
  term_write("Parsing:\n");
  term_printf("%ld scraps (out of %ld)\n", long(max_scr_ptr), long(capacity[setting_scrap]));
  term_printf("%ld texts (out of %ld)\n", long(max_text_ptr), long(capacity[setting_text]));
  term_printf("%ld tokens (out of %ld)\n", long(max_tok_ptr), long(capacity[setting_token]));
  term_printf("%ld levels (out of %ld)\n", long(max_stack_ptr), long(capacity[setting_stack]));
  term_write("Sorting:\n");
  term_printf("%ld levels (out of %ld)\n", long(max_sort_top), long(capacity[setting_sorting]));
}

void reset_index() {
  for (name_index &head : sort_buckets) head = 0;
  reserve_growing_store(sort_link, setting_name);
  reserve_growing_store(tree_path, setting_name);
  reserve_growing_store(sort_stack, setting_sorting);
  sort_top = 0;
  max_sort_top = 0;
}

}  // namespace doc_tool
