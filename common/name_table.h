// Name table: every identifier and section name stored once, its characters
// in byte memory; identifiers hashed, section names in a search tree that
// also resolves abbreviations.
#pragma once

#include <cstdint>

#include "capacity.h"

// Byte memory holds capacity[setting_byte_memory] bytes and the table
// capacity[setting_name] entries.
constexpr int hash_size = 353;

using name_index = uint32_t;  // an entry of the table; 0 is the null entry

struct name_entry {
  uint32_t name_start;  // first stored byte in byte memory
  name_index chain;     // hash chain, left subtree or continuation chunks
  uint32_t right;       // right subtree, or the documentation tool's identifier kind
  uint32_t value;       // the tool's slot
};

extern char *byte_mem;
extern uint32_t byte_next;
extern name_entry *name_dir;
extern name_index name_next;
// The identifiers by a hash of hash_size buckets, each newest first: the
// order in which the index visits them.
extern name_index hash_heads[hash_size];

// The null entry's right field is the root of the section-name tree.
inline name_index &section_root() { return name_dir[0].right; }

// Results of compare_names.
enum name_order : int { order_less = 0, order_equal = 1, order_greater = 2, order_prefix = 3, order_extension = 4, order_bad_extension = 5 };

// Callbacks each tool supplies.
extern bool (*entry_matches)(name_index p, const char *first, int length, int kind);
extern void (*init_identifier)(name_index p, int kind);
extern void (*init_section)(name_index p);

void init_name_table();
// The table empty and the callbacks unset, as at program start, with byte
// memory and the entries reserved at the sizes in force; each tool's set-up
// supplies the callbacks again.
void reset_name_table();
// end == nullptr means up to the terminating NUL.
name_index lookup_identifier(const char *first, const char *end, int kind);
// last is the last character (inclusive); returns the null entry after an ambiguity.
name_index lookup_section_name(const char *first, const char *last, bool abbreviation);
int compare_names(const char *a, int a_length, const char *b, int b_length);
// The name, or its stored prefix, added to the diagnostic message being formed.
void show_section_name(name_index p);
// Whether the name is known only by an abbreviation ("Read the...").
bool name_abbreviated(name_index p);
// Returns the number of characters copied (a NUL after them is added).
int copy_section_name(char *dest, name_index p);
void show_prefix_name(name_index p);

// Length of the characters an identifier entry holds.
inline int name_length(name_index p) { return int(name_dir[p + 1].name_start - name_dir[p].name_start); }
inline const char *name_chars(name_index p) { return byte_mem + name_dir[p].name_start; }
