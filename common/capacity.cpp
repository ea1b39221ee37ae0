// Capacities: the DRUXCAPACITY setting, the sizes in force and the
// reservation of the stores.
#include "capacity.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "diagnostics.h"
#include "run_settings.h"

// The smallest sizes leave room for what every run needs before it reads a
// line (druxdoc's reserved words, the stores' safety margins); the largest
// keep every index within the programs' token encodings and every store
// within what a 64-bit process can reserve.
const capacity_setting_info capacity_settings[setting_count] = {
    {"name", 200, 100000000},
    {"byte_memory", 1000, 100000000},
    {"cross_reference", 100, 100000000},
    {"section_number", 100, 100000000},
    {"token", 100, 100000000},
    {"text", 100, 100000000},
    {"scrap", 100, 100000000},
    {"stack", 10, 1000000},
    {"sorting", 100, 100000000},
    {"output_files", 1, 1000000},
    {"include_file_list", 1, 1000000},
    {"include_depth", 1, 100000},
};

capacity_sizes capacity = default_capacities(code_tool_kind);

void forget_growing_stores();

namespace {

bool from_classic_in_force[setting_count];
bool listed_in_force[setting_count];
// What a store of a size no setting named could not have, or empty.
char failed_reservation_what[120];
bool classic_limits_in_force;
char bad_setting[bad_setting_size];
bool have_bad_setting;

void show_part(char (&bad)[bad_setting_size], const char *first, const char *end) {
  size_t length = size_t(end - first);
  if (length < bad_setting_size) {
    std::memcpy(bad, first, length);
    bad[length] = '\0';
  } else {
    std::snprintf(bad, bad_setting_size, "%.*s...", bad_setting_size - 4, first);
  }
}

// Reads a positive decimal number of at most nine digits.
bool read_size(const char *first, const char *end, uint64_t &value) {
  if (first == end) return false;
  value = 0;
  for (const char *k = first; k < end; k++) {
    if (*k < '0' || *k > '9') return false;
    value = value * 10 + uint64_t(*k - '0');
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu + uint64_t(1);  // too big; stays too big
  }
  return true;
}

int find_setting(const char *first, const char *end) {
  for (int s = 0; s < setting_count; s++) {
    size_t length = std::strlen(capacity_settings[s].name);
    if (size_t(end - first) == length && std::memcmp(first, capacity_settings[s].name, length) == 0) return s;
  }
  return -1;
}

}  // namespace

namespace {

// Reads the value as parse_capacity_setting does, and marks in `listed` each
// size that the value names.
bool parse_value(const char *text, int tool, capacity_sizes &sizes, bool (&from_classic)[setting_count],
                 bool (&listed)[setting_count], char (&bad)[bad_setting_size]) {
  sizes = default_capacities(tool);
  for (bool &c : from_classic) c = false;
  for (bool &l : listed) l = false;
  bad[0] = '\0';
  if (text == nullptr || *text == '\0') return true;
  const char *part = text;
  bool first_part = true;
  for (;;) {
    const char *end = std::strchr(part, ',');
    if (end == nullptr) end = part + std::strlen(part);
    const char *equals = static_cast<const char *>(std::memchr(part, '=', size_t(end - part)));
    bool good = false;
    if (first_part && end - part == 7 && std::memcmp(part, "classic", 7) == 0) {
      sizes = classic_capacities(tool);
      for (bool &c : from_classic) c = true;
      good = true;
    } else if (equals != nullptr) {
      int s = find_setting(part, equals);
      uint64_t value;
      if (s >= 0 && read_size(equals + 1, end, value) && value >= capacity_settings[s].smallest &&
          value <= capacity_settings[s].largest) {
        sizes.size[s] = uint32_t(value);
        from_classic[s] = false;
        listed[s] = true;
        good = true;
      }
    }
    if (!good) {
      // An empty part (two commas, or one at an end) is shown as the whole value.
      if (end > part) {
        show_part(bad, part, end);
      } else {
        show_part(bad, text, text + std::strlen(text));
      }
      sizes = default_capacities(tool);
      for (bool &c : from_classic) c = false;
      for (bool &l : listed) l = false;
      return false;
    }
    if (*end == '\0') return true;
    part = end + 1;
    first_part = false;
  }
}

}  // namespace

bool parse_capacity_setting(const char *text, int tool, capacity_sizes &sizes, bool (&from_classic)[setting_count],
                            char (&bad)[bad_setting_size]) {
  bool listed[setting_count];
  return parse_value(text, tool, sizes, from_classic, listed, bad);
}

void choose_capacities(int tool, const char *text) {
  // The stores of an earlier run are no longer this run's: each stage
  // registers its own again as it reserves them.
  forget_growing_stores();
  failed_reservation_what[0] = '\0';
  have_bad_setting = !parse_value(text, tool, capacity, from_classic_in_force, listed_in_force, bad_setting);
  if (grow_from_classic_sizes) {
    const capacity_sizes classic = classic_capacities(tool);
    for (int s = 0; s < setting_count; s++) {
      if (size_grows(capacity_setting(s))) capacity.size[s] = classic.size[s];
    }
  }
  classic_limits_in_force = !have_bad_setting && value_sets_classic_limits(text);
  // The classic setting keeps the messages as they always were; any other
  // gives them their places.
  located_diagnostics = !value_sets_classic_limits(text);
  diagnostic_program = tool == code_tool_kind ? "druxcode" : "druxdoc";
}

bool value_sets_classic_limits(const char *text) {
  return text != nullptr && std::strncmp(text, "classic", 7) == 0 && (text[7] == '\0' || text[7] == ',');
}

const char *bad_capacity_setting() { return have_bad_setting ? bad_setting : nullptr; }

const char *failed_reservation() { return failed_reservation_what[0] != '\0' ? failed_reservation_what : nullptr; }

void note_capacity_in_force(capacity_setting setting) {
  const capacity_setting_info &info = capacity_settings[setting];
  unsigned long size = capacity[setting];
  char note[160];
  if (size >= info.largest) {
    std::snprintf(note, sizeof note, "\n(The size is %lu, the largest DRUXCAPACITY allows.)", size);
  } else {
    unsigned long raised = size * 2 > info.largest ? info.largest : size * 2;
    std::snprintf(note, sizeof note, "\n(The size is %lu; raise it with DRUXCAPACITY=%s=%lu.)", size, info.name, raised);
  }
  diagnostic_note(note);
}

// The added line follows the location and the echo, which belong to the
// message; the wrap-up's newline ends it.
void capacity_exceeded(const char *capacity_name, capacity_setting setting) {
  diag_printf("\n! Sorry, %s capacity exceeded", capacity_name);
  if (setting != no_setting && size_grows(setting)) {
    // A store that grows stops only where the programs can number no more.
    char note[120];
    std::snprintf(note, sizeof note, "\n(The size is %lu, the most it can grow to.)",
                  static_cast<unsigned long>(growth_limit(setting)));
    diagnostic_note(note);
  } else if (setting != no_setting && !from_classic_in_force[setting]) {
    note_capacity_in_force(setting);
  }
  fatal_stop("", "");
}

void capacity_exceeded(const char *capacity_name, capacity_setting, const char *note) {
  diag_printf("\n! Sorry, %s capacity exceeded", capacity_name);
  diagnostic_note(note);
  fatal_stop("", "");
}

void memory_exhausted(const char *what) {
  diag_printf("\n! Sorry, memory exhausted");
  if (what != nullptr) {
    char note[160];
    std::snprintf(note, sizeof note, "\n(There was no memory for %s.)", what);
    diagnostic_note(note);
  }
  fatal_stop("", "");
}

bool size_is_classic(capacity_setting setting) { return from_classic_in_force[setting]; }

bool grow_from_classic_sizes = false;

bool size_grows(capacity_setting setting) {
  return setting != setting_include_depth && !from_classic_in_force[setting] && !listed_in_force[setting];
}

uint32_t growth_limit(capacity_setting setting) {
  // Name entries and texts are numbered in 27 bits in the documentation
  // tool's tokens, section numbers in 28 bits in both tools' marks; the
  // other indices are ints, whose doubling must not overflow.
  switch (setting) {
    case setting_name:
    case setting_text:
      return (uint32_t(1) << 27) - 2;
    case setting_section_number:
      return (uint32_t(1) << 28) - 2;
    default:
      return uint32_t(1) << 30;
  }
}

bool classic_mode() { return classic_limits_in_force; }

void reset_capacities() { choose_capacities(code_tool_kind, nullptr); }

namespace {

// Large stores are mapped from the system directly rather than through
// malloc, so that they are zero and untouched whatever malloc's settings
// (a program that keeps freed memory for reuse may raise malloc's own
// mapping threshold).  Under the address sanitizer malloc's blocks are
// kept: it checks their bounds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool map_large_blocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool map_large_blocks = false;
#else
constexpr bool map_large_blocks = true;
#endif
#else
constexpr bool map_large_blocks = true;
#endif

// The blocks mapped: their lengths, and whether a store holds them.
struct mapped_block {
  void *block;
  size_t length;
  bool in_use;
  bool grown;  // a block that grew is given back, never kept: no later store has its length
};
std::vector<mapped_block> mapped_blocks;
// Blocks given back and kept for reuse, at most.
constexpr int kept_blocks_limit = 64;

// A kept block made zero again: the pages that are resident are cleared,
// the others dropped (the system gives zero pages for them when they are
// touched), which costs far less than mapping the block afresh and taking a
// fault on each page the next run touches.
void clear_block(void *block, size_t length) {
  size_t page = size_t(::sysconf(_SC_PAGESIZE));
  size_t pages = (length + page - 1) / page;
  std::vector<unsigned char> resident(pages);
  auto *bytes = static_cast<unsigned char *>(block);
  if (::mincore(block, length, resident.data()) != 0) {
    ::madvise(block, length, MADV_DONTNEED);
    return;
  }
  for (size_t i = 0; i < pages;) {
    size_t j = i;
    bool in_core = resident[i] & 1;
    while (j < pages && bool(resident[j] & 1) == in_core) j++;
    size_t first = i * page, last = std::min(j * page, length);
    if (in_core) {
      std::memset(bytes + first, 0, last - first);
    } else {
      ::madvise(bytes + first, last - first, MADV_DONTNEED);
    }
    i = j;
  }
}

void *take_block(size_t count, size_t element_size) {
  if (!map_large_blocks || count == 0 || element_size > SIZE_MAX / count || count * element_size < mapped_block_size) {
    return std::calloc(count, element_size);
  }
  size_t length = count * element_size;
  for (mapped_block &kept : mapped_blocks) {
    if (!kept.in_use && kept.length == length) {
      clear_block(kept.block, length);
      kept.in_use = true;
      return kept.block;
    }
  }
  void *block = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  mapped_blocks.push_back({block, length, true, false});
  return block;
}

}  // namespace

bool keep_released_blocks = false;
size_t mapped_block_size = default_mapped_block_size;

void release_block(void *block) {
  if (block == nullptr) return;
  int kept = 0;
  for (const mapped_block &m : mapped_blocks) kept += m.in_use ? 0 : 1;
  for (size_t i = 0; i < mapped_blocks.size(); i++) {
    if (mapped_blocks[i].block != block) continue;
    if (keep_released_blocks && kept < kept_blocks_limit && !mapped_blocks[i].grown) {
      mapped_blocks[i].in_use = false;
    } else {
      ::munmap(block, mapped_blocks[i].length);
      mapped_blocks[i] = mapped_blocks.back();
      mapped_blocks.pop_back();
    }
    return;
  }
  std::free(block);
}

void drop_store_pages() {
  for (const mapped_block &m : mapped_blocks) ::madvise(m.block, m.length, MADV_DONTNEED);
}

void *reserve_block(void *old, size_t count, size_t element_size, capacity_setting setting) {
  release_block(old);
  void *block = take_block(count, element_size);
  if (block != nullptr) return block;
  if (size_grows(setting)) {
    // A first size is only where a growing store starts: it starts smaller.
  } else if (from_classic_in_force[setting] || listed_in_force[setting]) {
    if (!have_bad_setting) {
      have_bad_setting = true;
      std::snprintf(bad_setting, bad_setting_size, "%s=%lu", capacity_settings[setting].name,
                    static_cast<unsigned long>(capacity[setting]));
    }
  } else if (failed_reservation_what[0] == '\0') {
    std::snprintf(failed_reservation_what, sizeof failed_reservation_what, "%lu entries of the %s store",
                  static_cast<unsigned long>(capacity[setting]), capacity_settings[setting].name);
  }
  capacity.size[setting] = capacity_settings[setting].smallest;
  block = take_block(size_t(capacity_settings[setting].smallest) + 16, element_size);
  if (block == nullptr) std::abort();  // not even a few hundred bytes: nothing can run
  return block;
}

namespace {

// A block of old_length bytes made new_length long, its bytes kept and the
// new ones zero; nullptr (the old block untouched) when there is no memory.
// A mapped block is remapped, which moves its pages without copying them;
// one of malloc's that reaches the mapped size is copied once into a
// mapping.
void *grow_block(void *block, size_t old_length, size_t new_length) {
  for (mapped_block &m : mapped_blocks) {
    if (m.block != block) continue;
    void *grown = ::mremap(block, m.length, new_length, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) return nullptr;
    m.block = grown;
    m.length = new_length;
    m.grown = true;
    return grown;
  }
  if (map_large_blocks && new_length >= mapped_block_size) {
    void *grown = ::mmap(nullptr, new_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown == MAP_FAILED) return nullptr;
    mapped_blocks.push_back({grown, new_length, true, true});
    if (block != nullptr) std::memcpy(grown, block, old_length);
    std::free(block);
    return grown;
  }
  void *grown = std::realloc(block, new_length);
  if (grown == nullptr) return nullptr;
  std::memset(static_cast<char *>(grown) + old_length, 0, new_length - old_length);
  return grown;
}

// The stores that grow with their settings, registered as they are
// reserved.  Each knows its own count, which is the setting's size plus its
// extra entries.
struct growing_store {
  void *slot;  // the store's pointer
  void *(*read)(void *);
  void (*write)(void *, void *);
  size_t count;
  size_t extra;  // entries beyond the setting's size
  size_t element_size;
  capacity_setting setting;
};
std::vector<growing_store> growing_stores;

}  // namespace

void forget_growing_stores() { growing_stores.clear(); }

void register_growing_store(void *slot, void *(*read)(void *), void (*write)(void *, void *), size_t count,
                            size_t element_size, capacity_setting setting) {
  size_t size = capacity[setting];
  growing_store entry{slot, read, write, count, count > size ? count - size : 0, element_size, setting};
  for (growing_store &g : growing_stores) {
    if (g.slot == slot) {
      g = entry;
      return;
    }
  }
  growing_stores.push_back(entry);
}

bool grow_stores(capacity_setting setting, uint64_t needed) {
  if (setting == no_setting || !size_grows(setting)) return false;
  uint64_t limit = growth_limit(setting);
  uint64_t size = capacity[setting];
  if (needed > limit || size >= limit) return false;
  uint64_t target = std::min(std::max(needed, 2 * size), limit);
  for (growing_store &g : growing_stores) {
    if (g.setting != setting) continue;
    size_t count = size_t(target) + g.extra;
    if (count <= g.count) continue;
    void *block = grow_block(g.read(g.slot), g.count * g.element_size, count * g.element_size);
    if (block == nullptr) {
      char what[120];
      std::snprintf(what, sizeof what, "%llu entries of the %s store", static_cast<unsigned long long>(target),
                    capacity_settings[setting].name);
      memory_exhausted(what);
    }
    g.write(g.slot, block);
    g.count = count;
  }
  capacity.size[setting] = uint32_t(target);
  return true;
}

void store_full(const char *capacity_name, capacity_setting setting, uint64_t needed) {
  if (!grow_stores(setting, needed)) capacity_exceeded(capacity_name, setting);
}
