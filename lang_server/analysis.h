// The analysis of one document: both tools' passes run in this process on
// the text the editor holds, and what they found, kept as plain data: the
// diagnostics, the sections, the section names and every place each name
// stands.  Lines count from 0, columns in bytes of the line.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diagnostics.h"
#include "positions.h"
#include "tangle_map.h"

namespace lang_server {

// A file the runs read: an open document's text, or a file on disk.
struct source_file {
  std::string path;  // absolute
  std::string text;
  line_index lines;
};

// Part of one line of a file: bytes first (inclusive) to last (exclusive).
struct text_span {
  int file = 0;
  int line = 0;
  int first = 0;
  int last = 0;
};

// Another place that belongs to a diagnostic, with its note.
struct found_related {
  text_span span;
  std::string message;
};

struct found_diagnostic {
  text_span span;
  diagnostic_severity severity;
  std::string message;  // without the "! " and the line breaks that open it
  std::vector<found_related> related;
  // The text that would replace the span (a section name likely meant);
  // empty for none.
  std::string suggestion;
};

struct section_info {
  int number;
  text_span start;      // the "@ " or "@*" that opens it
  int end_line;         // its last line in the start's file
  int end_column;
  bool starred;
  int depth;            // of a starred section: "@**" -1, "@*" 0, "@*2" 2
  std::string title;    // a starred section's title; else the first words of the commentary
  int defined_name = -1;  // the section name it defines, if any
};

enum class name_role { defined, used, cited };

struct name_occurrence {
  int name;  // into names; -1 when it resolves to none
  text_span span;  // "@<" to "@>" (from the line start when the name began on an earlier line)
  int start_line, start_column;  // where its "@<" stands, in span's file
  name_role role;
  int section;
  std::string typed;  // as written, blanks collapsed, without a final "..."
  bool abbreviated;
};

struct section_name_info {
  std::string text;
  bool abbreviated;  // known only by an abbreviation
  // Section numbers, as the documentation tool's cross-references have them.
  std::vector<int> defined, used, cited;
};

// What a stretch of the text is, for colouring: the classes of the
// documentation tool's lexer, and the commentary and control codes.
enum class token_kind : uint8_t {
  commentary,    // TeX text
  reserved,      // a reserved word, or a name "@s" or "@f" made one
  identifier,
  string,
  constant,
  comment,       // a C comment, outside the C text between its bars
  preprocessor,  // "#" and the directive's word
  section_name,  // "@<...@>" and "@(...@>"
  control_code,  // "@d", "@x", "@^...@>", ...
};

struct lexical_token {
  text_span span;
  token_kind kind;
  bool defining;  // a section name being defined; an identifier after "@d" or "@!"
};

// An identifier of the name table that is not an index entry, with the
// sections the index lists for it.
struct identifier_info {
  std::string text;
  bool reserved;  // a reserved word of C or C++: never renamed
  // Typeset as a reserved word: a reserved word, or a name that "@s" or
  // "@f" made one (still the author's own name).
  bool keyword;
  std::vector<int> defined, used;
  std::string macro_line;  // the "@d" line that defines it, if any
};

// format_definition: the name "@s" or "@f" gives a format.
enum class identifier_place : uint8_t { code, bars, macro_definition, underlined, format_definition };

// An identifier in C text: code, a "@d" line, or between bars.
struct identifier_occurrence {
  text_span span;
  int identifier;  // into identifiers; -1 when the table had none
  int section;
  identifier_place place;
};

// A change file entry whose first line matched a line of the input.
struct change_entry_match {
  int change_line;  // the change file's line that matched (from 0)
  int file;         // the matched line's file and line (from 0)
  int line;
};

struct analysis_input {
  std::string source_path;  // absolute
  std::string change_path;  // absolute; empty for none
  // The documentation tool's passes to run: 1, or 2 to add the TeX
  // output's diagnostics.
  int doc_passes = 2;
  // Whether the code tool's run records the map of the tangled program,
  // which only the C features through clangd read.
  bool map_tangled = true;
};

// A byte that makes up an identifier, as the documentation tool's lexer
// reads them: a letter, a digit, "_", "$", or any byte of 0x80 or more.
constexpr bool is_identifier_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c >= 0x80;
}

// The words of a text as a section name holds them: every run of blanks
// one space, none at either end.
std::string collapse_blanks(std::string_view text);

// The texts of the documents open in the editor, by absolute path: what
// the runs read instead of the files on disk.  Shared with the server's
// documents, which copy a text before changing it while a run holds it.
using open_texts = std::map<std::string, std::shared_ptr<const source_file>>;

// A file of the text given, its lines indexed.
std::shared_ptr<source_file> make_source_file(std::string path, std::string text);

// Which text of an open document a run read: the editor's version, and the
// server's count of edits, which tells whether the text has changed since.
struct document_stamp {
  long long version = 0;
  unsigned long long generation = 0;
};

// How a file's text has changed since the analysis read it: one stretch
// replaced, the longest common start and end of the two texts kept.
struct text_drift {
  bool changed = false;
  size_t offset = 0;    // where the replaced stretch starts, in both texts
  size_t removed = 0;   // its length in the analysed text
  size_t inserted = 0;  // its length in the current text
  std::string_view current;                 // the current text
  const line_index *current_lines = nullptr;
  unsigned long long generation = 0;        // of the current text
};

class analysis {
 public:
  analysis() = default;
  // Not copied: its index views its own identifiers' texts.
  analysis(const analysis &) = delete;
  analysis &operator=(const analysis &) = delete;

  // A run on the texts, which it shares as it reads them; when `abandon`
  // becomes true, the run reads the end of its files at once, and its
  // result is of no use.  Runs of the tools take turns: one at a time in
  // the process.
  static std::unique_ptr<analysis> run(const analysis_input &input, open_texts &texts,
                                       const std::atomic<bool> *abandon = nullptr);

  analysis_input input;
  // files[0] is the source.  Shared, unchanged once read: a hover's replay
  // reads the same texts.
  std::vector<std::shared_ptr<const source_file>> files;
  std::vector<found_diagnostic> diagnostics;
  std::vector<section_info> sections;
  std::vector<section_name_info> names;
  std::vector<name_occurrence> occurrences;
  std::vector<identifier_info> identifiers;
  std::vector<identifier_occurrence> identifier_places;
  std::vector<lexical_token> tokens;  // in order within each file
  std::vector<change_entry_match> change_matches;
  int change_file = -1;  // into files, when a change file was read
  // The program the code tool wrote, and where each of its tokens came from.
  std::shared_ptr<tangle_map> tangled;

  int file_of(const std::string &path) const;
  // The name typed (blanks collapsed; abbreviated: it ended in "...")
  // resolves to, or -1.
  int resolve(const std::string &typed, bool abbreviated) const;
  // The identifier with this text, or -1.
  int identifier_named(std::string_view text) const;
  // The code of the name with every name in it expanded, as the code tool
  // writes it (without its line directives), at most max_lines lines; run
  // anew on the texts this analysis read.  Nothing when the tools are busy
  // with another run: it never waits for one.
  std::optional<std::string> expand(int name, int max_lines) const;

  // The open documents when the run was asked for, by path.
  std::map<std::string, document_stamp> stamps;
  // While a request is answered: how each file has changed since the run
  // read it (empty, or one per file).  Set by the server, which alone
  // touches a finished analysis.
  mutable std::vector<text_drift> drift;
  const text_drift *drift_of(int file) const {
    return size_t(file) < drift.size() && drift[size_t(file)].changed ? &drift[size_t(file)] : nullptr;
  }

  // The bytes of the texts it read.
  size_t text_bytes() const;

  // For the runs: the file a name the tools opened stands for.
  std::map<std::string, int> opened_names;
  int load(const std::string &path, open_texts *texts);

 private:
  void scan_sections();
  void place_diagnostics();
  void index_names();
  std::vector<int> sorted_names_;  // names by text
  // The expansions made, by name and number of lines: shown again while
  // the tools are busy with another run.
  mutable std::map<std::pair<int, int>, std::string> expanded_;
  // Views of the identifiers' texts, which stay where they are once read.
  std::unordered_map<std::string_view, int> identifier_index_;
};

// After a run, or after an analysis is dropped: the memory freed goes back
// to the system when the texts analysed came to `text_bytes` of at least a
// few megabytes, where it is tens of megabytes; below that it is kept for the
// next run, which then takes no fault on each page it touches.
void give_back_memory(size_t text_bytes);
// After a run of a tool on texts of `text_bytes`: the pages its stores
// touched go back too when the texts are large (the stores stay mapped).
void give_back_store_pages(size_t text_bytes);

// The path with "." and ".." steps and doubled slashes taken out.
std::string normal_path(const std::string &path);

}  // namespace lang_server
