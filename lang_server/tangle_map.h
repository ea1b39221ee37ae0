// The tangled program and where each of its tokens comes from: the code
// tool's output, as it writes it, with a record of every token it stored
// (the file, line and column it was read at) and of every place it wrote
// one.  A fragment used twice is written twice: both copies lead back to
// the one place it was read, and that place leads forward to both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "positions.h"

namespace lang_server {

// A place in one of the files an analysis read: lines from 0, columns in
// bytes of the line.
struct source_place {
  int file = 0;
  int line = 0;
  int column = 0;
};

// A file the code tool wrote: the main C file first, then the "@(" files.
struct tangled_output {
  std::string name;  // as the code tool named it
  std::string text;
  line_index lines;
};

// A place in a tangled file: its byte offset.
struct tangled_place {
  int output = 0;
  size_t offset = 0;
};

class tangle_map {
 public:
  std::vector<tangled_output> outputs;

  // Before the code tool runs: room for the tokens of a source of this many
  // bytes, so that the tables are not copied as they grow (a 5 MB source
  // stores some 700,000 tokens; the pages past those written stay untouched).
  void expect(size_t source_bytes);
  // While the code tool runs: a token read from (file, line, column), of
  // `length` bytes there, stored from token offset `token` on.  Tokens come
  // in the order they are stored.
  void read(uint32_t token, int file, int line, int column, int length, bool expands);
  // The token stored at `token` is about to be written at `offset` of the
  // last output (blanks before it are skipped when the run is over).
  void written(uint32_t token, size_t offset);
  // After the run: the outputs' line indices, and the indices for lookups.
  void finish();

  // The source place of the byte at a tangled place: in the token written
  // there, the same distance from its start (at most its last byte).
  std::optional<source_place> to_source(tangled_place at) const;
  // Every tangled place of the source place: one per copy written of the
  // token that holds it, in the order they were written.
  std::vector<tangled_place> to_tangled(source_place at) const;
  // Whether the source place is in a token that the code tool stored.
  bool in_code(source_place at) const;

  // Frees the tables of places and the outputs' texts and line indices,
  // keeping their names: for a map that no request will read any more (its
  // source has changed since).  Afterwards nothing maps either way.
  // Whether it held anything.
  bool forget();

  size_t token_count() const { return origins_.size(); }
  size_t write_count() const { return writes_.size(); }

 private:
  // A token's place in the source, its length cut at max_length, and
  // whether it expands (a section name, whose place in the output is its
  // expansion's).  Twelve bytes a token: a 5 MB program stores some 700,000
  // tokens, and two analyses may be held at once.
  struct origin {
    int32_t line, column;
    uint16_t file;
    uint16_t length_and_expands;
    int length() const { return length_and_expands & max_length; }
    bool expands() const { return (length_and_expands & expands_bit) != 0; }
  };
  static constexpr uint16_t max_length = 0x7FFF;
  static constexpr uint16_t expands_bit = 0x8000;
  // A copy written: its origin and the offset in its output.  The writes
  // of each output follow one another; output_starts_ says where each
  // output's writes begin.
  struct write {
    uint32_t origin;  // into origins_
    uint32_t offset;
  };
  int origin_at(source_place at) const;
  int output_of(size_t w) const;
  // The copy's length: to the next token written in the same output.
  size_t length_of(size_t w) const;
  std::vector<uint32_t> tokens_;      // token offset of each origin, while the tool runs
  std::vector<origin> origins_;       // by token offset
  std::vector<write> writes_;         // in the order written
  std::vector<uint32_t> output_starts_;  // the first write of each output, and one past the last
  std::vector<uint32_t> by_place_;    // origins_ by (file, line, column); empty when already so
  std::vector<uint32_t> writes_by_origin_;  // writes_ by origin, then order written
};

}  // namespace lang_server
