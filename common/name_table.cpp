// The name table: byte memory, the identifier hash and the section-name tree.
#include "name_table.h"

#include <cstdlib>
#include <cstring>

#include "diagnostics.h"
#include "run_settings.h"
#include "section_places.h"

char *byte_mem;
uint32_t byte_next;
name_entry *name_dir;
name_index name_next;
name_index hash_heads[hash_size];

// Identifiers are looked up through a table of their own, whose buckets
// double whenever there are two identifiers for every bucket, so that a
// lookup costs the same in a small program and a large one, and a small
// program touches few pages.  The hash_size chains keep the order in which
// the index walks the identifiers; both put a new entry at the head of its
// bucket, so entries of the same text meet in the same order in both.
name_index *lookup_heads;
name_index *lookup_chain;        // one link for every entry
constexpr name_index not_in_lookup = UINT32_MAX;  // the link of a section-name entry
constexpr uint32_t first_lookup_buckets = 1024;
uint32_t lookup_mask;
uint32_t lookup_count;           // identifiers entered

bool (*entry_matches)(name_index p, const char *first, int length, int kind);
void (*init_identifier)(name_index p, int kind);
void (*init_section)(name_index p);

namespace {

// At most this many characters are ever stored.
inline uint32_t byte_limit() { return capacity[setting_byte_memory] - 1; }
// The last entry only marks where the name before it ends.
inline name_index name_limit() { return capacity[setting_name] - 1; }

int prefix_length(name_index p) {
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(byte_mem + name_dir[p].name_start);
  return bytes[0] * 256 + bytes[1];
}

void set_prefix_length(name_index p, int length) {
  byte_mem[name_dir[p].name_start] = char(length / 256);
  byte_mem[name_dir[p].name_start + 1] = char(length % 256);
}

// One chunk of a section name: its characters without the blank that marks
// an incomplete chunk, and the chunk that continues it.
struct chunk {
  const char *text;
  int length;
  bool incomplete;
  name_index next;
};

chunk first_chunk(name_index p) {
  const char *start = byte_mem + name_dir[p].name_start + 2;
  const char *end = byte_mem + name_dir[p + 1].name_start;
  bool incomplete = end > start && end[-1] == ' ';
  return {start, int(end - start) - incomplete, incomplete, incomplete ? name_dir[p + 1].chain : name_index(0)};
}

chunk continuation_chunk(name_index c) {
  const char *start = byte_mem + name_dir[c].name_start;
  const char *end = byte_mem + name_dir[c + 1].name_start;
  bool incomplete = end > start && end[-1] == ' ';
  return {start, int(end - start) - incomplete, incomplete, incomplete ? name_dir[c].chain : name_index(0)};
}

// Calls emit(text, length) for each chunk of the name; returns whether the
// name is known only as an abbreviation.
template <typename Emit>
bool walk_section_name(name_index p, Emit emit) {
  chunk k = first_chunk(p);
  for (;;) {
    emit(k.text, k.length);
    if (!k.incomplete) return false;
    if (k.next == 0) return true;
    k = continuation_chunk(k.next);
  }
}

// Compares the new name with all stored chunks of r; advances first and
// length past the chunks it has matched.
int match_section_name(name_index r, const char *&first, int &length) {
  chunk k = first_chunk(r);
  for (;;) {
    int c = compare_names(first, length, k.text, k.length);
    if (c == order_equal) {
      if (!k.incomplete) return order_equal;
      if (k.next != 0) return continuation_chunk(k.next).length == 0 && !continuation_chunk(k.next).incomplete
                                  ? order_equal
                                  : order_prefix;
      first += k.length;
      length -= k.length;
      return order_extension;
    }
    if (c != order_extension) return c;
    if (!k.incomplete) return order_bad_extension;
    first += k.length;
    length -= k.length;
    if (k.next == 0) return order_extension;
    k = continuation_chunk(k.next);
  }
}

name_index new_section_entry(name_index parent, int side, const char *first, const char *end, bool abbreviation) {
  name_index p = name_next;
  uint32_t m = uint32_t(end - first);
  uint64_t bytes = uint64_t(name_dir[p].name_start) + 2 + m + abbreviation;
  if (bytes > byte_limit()) store_full("byte memory", setting_byte_memory, bytes + 1);
  if (p + 1 >= name_limit()) store_full("name", setting_name, uint64_t(p) + 3);
  byte_next = name_dir[p].name_start + 2 + m + abbreviation;
  name_next = name_index(p + 1);
  name_dir[name_next].name_start = byte_next;
  if (abbreviation) {
    byte_mem[byte_next - 1] = ' ';
    name_dir[name_next].chain = 0;
    name_next = name_index(p + 2);
    name_dir[name_next].name_start = byte_next;
  }
  set_prefix_length(p, int(m));
  std::memcpy(byte_mem + name_dir[p].name_start + 2, first, m);
  name_dir[p].chain = name_dir[p].right = 0;
  lookup_chain[p] = not_in_lookup;
  if (abbreviation) lookup_chain[p + 1] = not_in_lookup;
  init_section(p);
  if (parent == 0) {
    section_root() = p;
  } else if (side == order_less) {
    name_dir[parent].chain = p;
  } else {
    name_dir[parent].right = p;
  }
  return p;
}

void extend_section_entry(name_index r, const char *first, const char *end, bool abbreviation) {
  name_index c = name_next;
  uint32_t m = uint32_t(end - first);
  if (c >= name_limit()) store_full("name", setting_name, uint64_t(c) + 2);
  name_index last = name_index(r + 1);
  while (name_dir[last].chain != 0) last = name_dir[last].chain;
  name_dir[last].chain = c;
  name_dir[c].chain = 0;
  lookup_chain[c] = not_in_lookup;
  uint64_t bytes = uint64_t(name_dir[c].name_start) + m + abbreviation;
  if (bytes > byte_limit()) store_full("byte memory", setting_byte_memory, bytes + 1);
  std::memcpy(byte_mem + name_dir[c].name_start, first, m);
  byte_next = name_dir[c].name_start + m;
  if (abbreviation) byte_mem[byte_next++] = ' ';
  name_next = name_index(c + 1);
  name_dir[name_next].name_start = byte_next;
}

}  // namespace

void init_name_table() {
  byte_next = 0;
  name_dir[0].name_start = name_dir[1].name_start = 0;
  name_next = 1;
  std::memset(hash_heads, 0, sizeof hash_heads);
  reserve_store(lookup_heads, first_lookup_buckets, setting_name);
  lookup_mask = first_lookup_buckets - 1;
  lookup_count = 0;
  section_root() = 0;
}

void reset_name_table() {
  reset_section_places();
  // Fresh blocks are zero: the tools keep their data in the entries'
  // fields, and no stale value of a previous run may show through.
  reserve_growing_store(byte_mem, setting_byte_memory);
  reserve_growing_store(name_dir, setting_name);
  reserve_growing_store(lookup_chain, setting_name);
  init_name_table();
  entry_matches = nullptr;
  init_identifier = nullptr;
  init_section = nullptr;
}

namespace {

// h = (2h + c) mod hash_size over the bytes.  The sum is kept in 64 bits
// and reduced only after every 48 bytes, before it could overflow; reducing
// late gives the same remainder.
int index_hash(const char *first, const char *end) {
  uint64_t sum = 0;
  for (const char *k = first; k < end;) {
    const char *chunk_end = end - k > 48 ? k + 48 : end;
    for (; k + 1 < chunk_end; k += 2) sum = 4 * sum + 2 * static_cast<unsigned char>(k[0]) + static_cast<unsigned char>(k[1]);
    if (k < chunk_end) sum = 2 * sum + static_cast<unsigned char>(*k++);
    sum %= hash_size;
  }
  return int(sum);
}

// FNV-1a over the bytes.
inline uint32_t lookup_hash(const char *first, const char *end) {
  uint32_t h = 2166136261u;
  for (const char *k = first; k < end; k++) h = (h ^ static_cast<unsigned char>(*k)) * 16777619u;
  return h;
}

// Twice the buckets, and every identifier hung in again, oldest first, so
// that each bucket is newest first as before.  Without memory for them the
// table stays as it is, only slower.
void grow_lookup_table() {
  uint32_t buckets = 2 * (lookup_mask + 1);
  auto *heads = static_cast<name_index *>(std::calloc(buckets, sizeof(name_index)));
  if (heads == nullptr) return;
  release_block(lookup_heads);
  lookup_heads = heads;
  lookup_mask = buckets - 1;
  for (name_index p = 1; p < name_next; p++) {
    if (lookup_chain[p] == not_in_lookup) continue;
    uint32_t b = lookup_hash(name_chars(p), name_chars(p) + name_length(p)) & lookup_mask;
    lookup_chain[p] = lookup_heads[b];
    lookup_heads[b] = p;
  }
}

}  // namespace

name_index lookup_identifier(const char *first, const char *end, int kind) {
  if (end == nullptr) end = first + std::strlen(first);
  int length = int(end - first);
  uint32_t b = lookup_hash(first, end) & lookup_mask;
  for (name_index p = lookup_heads[b]; p != 0; p = lookup_chain[p]) {
    // Both tools want the same length; testing it here saves most calls.
    if (name_length(p) == length && entry_matches(p, first, length, kind)) return p;
  }
  name_index p = name_next;
  uint64_t bytes = uint64_t(byte_next) + uint32_t(length);
  if (bytes > byte_limit()) store_full("byte memory", setting_byte_memory, bytes + 1);
  if (p == name_limit()) store_full("name", setting_name, uint64_t(p) + 2);
  lookup_chain[p] = lookup_heads[b];
  lookup_heads[b] = p;
  int h = index_hash(first, end);
  name_dir[p].chain = hash_heads[h];
  hash_heads[h] = p;
  std::memcpy(byte_mem + byte_next, first, size_t(length));
  byte_next += uint32_t(length);
  name_next = name_index(p + 1);
  name_dir[name_next].name_start = byte_next;
  if (tool_kind == doc_tool_kind) init_identifier(p, kind);
  if (++lookup_count > 2 * (lookup_mask + 1)) grow_lookup_table();
  return p;
}

int compare_names(const char *a, int a_length, const char *b, int b_length) {
  int common = a_length < b_length ? a_length : b_length;
  for (int i = 0; i < common; i++) {
    if (a[i] != b[i]) return static_cast<signed char>(a[i]) < static_cast<signed char>(b[i]) ? order_less : order_greater;
  }
  if (b_length == common) return a_length == common ? order_equal : order_extension;
  return order_prefix;
}

name_index lookup_section_name(const char *first, const char *last, bool abbreviation) {
  int n = int(last - first + 1);
  name_index p = section_root(), match = 0, parent = 0, saved_right = 0;
  bool have_saved = false;
  int side = order_less;
  for (;;) {
    if (p == 0) {
      if (!have_saved) break;
      p = saved_right;
      have_saved = false;
      continue;
    }
    int c = compare_names(first, n, byte_mem + name_dir[p].name_start + 2, prefix_length(p));
    if (c == order_less || c == order_greater) {
      if (match == 0) {
        parent = p;
        side = c;
      }
      p = c == order_less ? name_dir[p].chain : name_dir[p].right;
    } else {
      if (match != 0) {
        place_at_section_clash(p, "the first name it matches");
        note_section_place(match, "the other name it matches");
        diag_write("\n! Ambiguous prefix: matches <");
        show_prefix_name(p);
        diag_write(">\n and <");
        show_prefix_name(match);
        report_error(">");
        return 0;
      }
      match = p;
      saved_right = name_dir[p].right;
      have_saved = true;
      p = name_dir[p].chain;
    }
  }
  if (match == 0) return new_section_entry(parent, side, first, last + 1, abbreviation);

  name_index r = match;
  const char *rest = first;
  int rest_length = n;
  switch (match_section_name(r, rest, rest_length)) {
    case order_equal:
      return r;
    case order_prefix:
      if (abbreviation) {
        if (n < prefix_length(r)) set_prefix_length(r, n);
      } else {
        place_at_section_clash(r, "the longer name");
        diag_write("\n! New name is a prefix of <");
        show_section_name(r);
        report_error(">");
      }
      return r;
    case order_extension:
      if (!abbreviation || rest_length > 0) extend_section_entry(r, rest, last + 1, abbreviation);
      return r;
    case order_bad_extension:
      place_at_section_clash(r, "the name it extends");
      diag_write("\n! New name extends <");
      show_section_name(r);
      report_error(">");
      return r;
    default:
      place_at_section_clash(r, "the name it abbreviates");
      diag_write("\n! Section name incompatible with <");
      show_prefix_name(r);
      diag_write(">,\n which abbreviates <");
      show_section_name(r);
      report_error(">");
      return r;
  }
}

void show_section_name(name_index p) {
  if (p == 0) {
    diag_write("...");
    return;
  }
  bool abbreviated = walk_section_name(p, [](const char *text, int length) { diag_write(std::string_view(text, size_t(length))); });
  if (abbreviated) diag_write("...");
}

bool name_abbreviated(name_index p) {
  return p != 0 && walk_section_name(p, [](const char *, int) {});
}

int copy_section_name(char *dest, name_index p) {
  char *start = dest;
  if (p != 0) {
    walk_section_name(p, [&dest](const char *text, int length) {
      std::memcpy(dest, text, size_t(length));
      dest += length;
    });
  }
  *dest = '\0';
  return int(dest - start);
}

void show_prefix_name(name_index p) {
  const char *start = byte_mem + name_dir[p].name_start + 2;
  int stored = int(byte_mem + name_dir[p + 1].name_start - start);
  int shown = prefix_length(p);
  diag_write(std::string_view(start, size_t(shown)));
  if (stored > shown) diag_write("...");
}
