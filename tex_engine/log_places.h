// TeX's errors and boxes at the author's places.  TeX's log says, for each
// error and each overfull or underfull box, the line of the file it was
// reading; when that file is the one druxdoc wrote, druxdoc's line map
// beside it ("prog.tex.lines", see doc_tool/tex_output.h) gives the line of
// the literate source (the source, an include file or the change file)
// that the TeX line came from.  Every entry is reported through common/'s
// diagnostics in the located form: an error for a "! " line, a warning for
// a box; at the literate place, with the TeX file's line as a note; an
// entry in any other file (druxmac.tex, the author's own \input files, the
// index and the list of section names) at its own place.  The places show
// in the located form only: a command that reports a log sets
// located_diagnostics (the classic form has no place for them).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace drux::tex_engine {

// One error or box of the log, as TeX wrote it.
struct LogEntry {
  enum class Kind : uint8_t { error, box };
  Kind kind = Kind::error;
  // The error's text without the "! " ("Undefined control sequence."), or
  // the box's line without the lines it names ("Overfull \hbox (12.3pt too
  // wide) in paragraph").
  std::string message;
  // The file TeX was reading, as the log names it; empty when none.
  std::string file;
  // The line: "l.N" of the error's context, the box's "detected at line N"
  // or the first of its "at lines N--M"; 0 when the log gives none.
  int line = 0;
  int last_line = 0;  // M of "at lines N--M", else line
  // The error's context: the control sequence at the end of its first line
  // (the token TeX stopped at: an undefined one), and the text the "l.N"
  // line shows before the point TeX had read to (without a leading "...").
  std::string token;
  std::string before;
};

// What a log holds: its entries in order, and the pages written.  Any text
// is read without harm; TeX's lines broken at max_print_line characters are
// joined first.
struct LogReading {
  std::vector<LogEntry> entries;
  int pages = 0;
};
LogReading read_tex_log(std::string_view log, size_t max_print_line = 79);

// druxdoc's line map: for TeX line n (from 1), the file and line it came
// from.  parse() is false, and the map empty, unless the text is a whole map
// of this version.
class LineMap {
 public:
  bool parse(std::string_view text);
  size_t lines() const { return records_.size(); }
  // False for a line the map does not hold, or one that comes from no line
  // of the author's (the TeX file's first line, "\input druxmac").
  bool place(int tex_line, std::string_view &file, int &line) const;
  // The map's first file is the literate source itself.
  bool is_source(std::string_view file) const { return !files_.empty() && files_[0] == file; }

 private:
  struct record {
    uint32_t file, line;
  };
  std::vector<std::string> files_;
  std::vector<record> records_;
};

struct LogTally {
  bool log_found = false;
  int pages = 0, errors = 0, warnings = 0;
};

// Reports every entry of the log.  tex_file is the job's TeX file as the
// user named it; the line map is looked for beside it, and the literate
// files it names as druxdoc named them, beside the TeX file, then as named.
// A file the log names that is not the TeX file is looked for beside the
// TeX file, then in each of the search directories, and named where it was
// found.  A map that is not readable, or that does not have one record for
// each line of the TeX file (it was written for another), is not used: the
// entries then stand at the TeX file's lines, with a warning that says why.
LogTally report_tex_log(std::string_view log, const std::filesystem::path &tex_file,
                        const std::vector<std::filesystem::path> &search = {});
// The same for a log file; log_found is false when it cannot be read (and
// nothing is reported).
LogTally report_tex_log_file(const std::filesystem::path &log_file, const std::filesystem::path &tex_file,
                             const std::vector<std::filesystem::path> &search = {});

}  // namespace drux::tex_engine
