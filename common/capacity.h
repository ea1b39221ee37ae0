// Capacities: the size of every store of both programs, chosen at the start
// of a run from the environment variable DRUXCAPACITY.  The stores keep their
// shape and their checks; only their sizes come from here.
//
//   unset or empty      the default sizes, default_factor times classic, as
//                       first sizes: a store that fills grows
//   "classic"           the classic sizes below, with the classic behaviour;
//                       a full store stops the run
//   "NAME=N,NAME=N..."  these sizes, fixed, the others default (and growing);
//                       "classic," may start the list, and the others are
//                       then classic and fixed
//
// A setting name sizes the store of its kind in whichever program runs:
// "token" is druxcode's token memory (bytes) in druxcode and druxdoc's token
// memory (tokens) in druxdoc; "text", "stack" and "section_number" likewise.
// Every name is accepted by both programs; a program ignores the names of
// stores it does not have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

enum capacity_setting : int {
  setting_name,               // name-table entries
  setting_byte_memory,        // bytes of name text
  setting_cross_reference,    // druxdoc: reference records
  setting_section_number,     // druxcode: highest section mark; druxdoc: sections are numbered below it
  setting_token,              // token memory of either program
  setting_text,               // replacement texts (druxcode) or texts (druxdoc)
  setting_scrap,              // druxdoc: scraps
  setting_stack,              // output levels of either program
  setting_sorting,            // druxdoc: the index's sort stack
  setting_output_files,       // druxcode: files named with "@("
  setting_include_file_list,  // include files listed for the dependency file
  setting_include_depth,      // levels of input: the main source and nested include files
  setting_count,
  no_setting = setting_count  // a limit that no setting changes
};

// One size per setting, for the program that runs.
struct capacity_sizes {
  uint32_t size[setting_count];
  uint32_t operator[](capacity_setting s) const { return size[s]; }
};

// The classic sizes.
constexpr uint32_t classic_names = 4000;
constexpr uint32_t classic_byte_memory = 90000;
constexpr uint32_t classic_cross_references = 20000;
constexpr uint32_t classic_code_sections = 12287;  // the highest section mark
constexpr uint32_t classic_doc_sections = 2000;    // sections are numbered below this
constexpr uint32_t classic_code_tokens = 270000;   // bytes; the last is never written
constexpr uint32_t classic_doc_tokens = 20000;
constexpr uint32_t classic_code_texts = 2500;
constexpr uint32_t classic_doc_texts = 4000;
constexpr uint32_t classic_scraps = 2000;
constexpr uint32_t classic_code_stack = 50;
constexpr uint32_t classic_doc_stack = 400;
constexpr uint32_t classic_sorting = 2000;
constexpr uint32_t classic_output_files = 256;
constexpr uint32_t classic_include_file_list = 256;
constexpr uint32_t classic_include_depth = 10;  // the main source and nine nested include files

// Every default size is this many times the classic one: the documentation
// tool keeps a whole section in its token, text and scrap stores, and one
// section of 3000 dense lines of C takes some 40000 scraps.
constexpr uint32_t default_factor = 64;

// The name of a setting as DRUXCAPACITY spells it, and the sizes it accepts.
struct capacity_setting_info {
  const char *name;
  uint32_t smallest;
  uint32_t largest;
};
extern const capacity_setting_info capacity_settings[setting_count];

// The sizes in force; read by every store's checks.  At program start they
// are druxcode's defaults.
extern capacity_sizes capacity;

// For the program `tool` (0 druxcode, 1 druxdoc, as tool_kind).
constexpr capacity_sizes classic_capacities(int tool) {
  bool code = tool == 0;
  capacity_sizes sizes{};
  sizes.size[setting_name] = classic_names;
  sizes.size[setting_byte_memory] = classic_byte_memory;
  sizes.size[setting_cross_reference] = classic_cross_references;
  sizes.size[setting_section_number] = code ? classic_code_sections : classic_doc_sections;
  sizes.size[setting_token] = code ? classic_code_tokens : classic_doc_tokens;
  sizes.size[setting_text] = code ? classic_code_texts : classic_doc_texts;
  sizes.size[setting_scrap] = classic_scraps;
  sizes.size[setting_stack] = code ? classic_code_stack : classic_doc_stack;
  sizes.size[setting_sorting] = classic_sorting;
  sizes.size[setting_output_files] = classic_output_files;
  sizes.size[setting_include_file_list] = classic_include_file_list;
  sizes.size[setting_include_depth] = classic_include_depth;
  return sizes;
}
constexpr capacity_sizes default_capacities(int tool) {
  capacity_sizes sizes = classic_capacities(tool);
  for (uint32_t &size : sizes.size) size *= default_factor;
  return sizes;
}

// The offending part of a bad value, as the message shows it: a part longer
// than the buffer is cut and ends in "...".
constexpr int bad_setting_size = 80;

// Reads a DRUXCAPACITY value (nullptr when unset) for the program `tool`
// into `sizes` and `from_classic` (true for each size that classic chose).
// Returns true when the value is good; otherwise `bad` holds the offending
// part and the sizes are the defaults.
bool parse_capacity_setting(const char *text, int tool, capacity_sizes &sizes, bool (&from_classic)[setting_count],
                            char (&bad)[bad_setting_size]);

// Chooses the sizes in force for the program `tool` from the value of
// DRUXCAPACITY.  Nothing is printed: a bad value is remembered and reported
// by front_end_start, after "--help" and "--version" have had their say and
// before any file is opened.  The stores are reserved afterwards, by the
// stages' resets.  A value that begins with "classic" also keeps the
// messages in their classic form; any other locates them.
void choose_capacities(int tool, const char *text);
// Whether classic chose the size in force of this setting.
bool size_is_classic(capacity_setting setting);
// Whether the stores of this setting grow when they fill: a default size
// does, one that classic or the value chose is a cap.  The depth of include
// files never grows (each level is an open file).
bool size_grows(capacity_setting setting);
// Whether the value begins with "classic": then the programs behave exactly
// as they always did.  The limits that no setting sizes are the classic ones
// (input lines of at most 99 characters, file names of at most 55, include
// names of at most 59), and C is read and printed without the later
// additions to the language (new constants, reserved words and grammar).
// Otherwise lines and file names have any length and today's C is read.
bool classic_mode();
// Whether a DRUXCAPACITY value (nullptr when unset) begins with "classic".
bool value_sets_classic_limits(const char *text);
// The offending part of a bad value, or nullptr.
const char *bad_capacity_setting();
// What a store whose size no setting named could not have at the start
// ("640 entries of the include_depth store"), or nullptr.  A store that
// grows never fails so: it starts at its smallest size instead.
const char *failed_reservation();

// "! Sorry, ... capacity exceeded" with the location and the echo, then
// (unless classic chose the size, or no setting sizes the store) a line with
// the size of the setting in force and double it; the run ends as fatal.
// The line with the size in force and double it, as the note of the next
// message.
void note_capacity_in_force(capacity_setting setting);
[[noreturn]] void capacity_exceeded(const char *capacity_name, capacity_setting setting);
// The same with the given note in place of the sizes' line.
[[noreturn]] void capacity_exceeded(const char *capacity_name, capacity_setting setting, const char *note);

// Makes every store of `setting` hold at least `needed` entries, and twice
// as many as before or more, keeping what they hold; the size in force
// follows.  False when the size is a cap, or when `needed` is more than the
// programs' encodings can number (growth_limit).  Memory that cannot be had
// stops the run ("! Sorry, memory exhausted").  A setting without stores
// (a limit such as the list of include files) only has its size raised.
// Marked cold, as the full store's stop was: the checks' fast paths stay as
// they were.
[[gnu::cold]] bool grow_stores(capacity_setting setting, uint64_t needed);
// A store is full: it grows to hold `needed` entries, or the run stops with
// capacity_exceeded.
[[gnu::cold]] void store_full(const char *capacity_name, capacity_setting setting, uint64_t needed);
// When set, the stores that grow start at the classic sizes instead of the
// default ones, so that a small input makes them grow again and again: for
// the tests and the fuzz targets, which check that growing changes nothing
// a run does.  The programs leave it unset.
extern bool grow_from_classic_sizes;
// The most entries a store of the setting can grow to.
uint32_t growth_limit(capacity_setting setting);
// Memory is exhausted: the message names what could not be had (unless
// `what` is nullptr), and the run ends as fatal.
[[noreturn]] void memory_exhausted(const char *what);

// Default sizes for the code tool, nothing bad remembered: the state at
// program start.
void reset_capacities();

// A store of `count` elements taken at once and never touched here: the
// pages are zero and become resident only as the run uses them.  The old
// block of the same store is given back first.  A block that cannot be had
// gets the setting's smallest size instead, so that nothing before the
// report runs out of bounds: a size that classic or the value chose makes
// the setting bad (reported like a bad value), a fixed default size is
// reported as memory exhausted, and a store that grows just starts there.
void *reserve_block(void *old, size_t count, size_t element_size, capacity_setting setting);
// Gives back a block that reserve_block returned (or any block of malloc's).
void release_block(void *block);
// Whether large blocks given back are kept, cleared, for the next stores of
// the same size: for a process that runs the tools again and again (off:
// they go back to the system at once).
extern bool keep_released_blocks;
// Stores of at least this many bytes are mapped blocks; smaller ones come
// from malloc.  A process that gives the pages of its stores back between
// runs lowers it, so that the smaller stores' pages go back too.
constexpr size_t default_mapped_block_size = size_t(1) << 20;
extern size_t mapped_block_size;
// Drops the resident pages of every mapped store, in use or kept: they read
// as zero afterwards, and cost no memory until a run touches them again.
// Only between runs, or once a run's stores are no longer read.
void drop_store_pages();
template <typename T>
void reserve_store(T *&store, size_t count, capacity_setting setting) {
  store = static_cast<T *>(reserve_block(store, count, sizeof(T), setting));
}

// A store sized by its setting, with `extra` entries more: it is reserved as
// reserve_store does, and grows with the setting's other stores.
void register_growing_store(void *slot, void *(*read)(void *), void (*write)(void *, void *), size_t count,
                            size_t element_size, capacity_setting setting);
template <typename T>
void reserve_growing_store(T *&store, capacity_setting setting, size_t extra = 0) {
  size_t count = size_t(capacity[setting]) + extra;
  store = static_cast<T *>(reserve_block(store, count, sizeof(T), setting));
  // The block may be smaller when the first could not be had.
  count = size_t(capacity[setting]) + extra;
  register_growing_store(
      &store, [](void *slot) -> void * { return *static_cast<T **>(slot); },
      [](void *slot, void *block) { *static_cast<T **>(slot) = static_cast<T *>(block); }, count, sizeof(T), setting);
}
