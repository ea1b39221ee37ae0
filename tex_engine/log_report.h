// What a TeX log says: the pages written, and each error and overfull or
// underfull box reported through common/'s diagnostics at the line of the
// file TeX was reading.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace drux::tex_engine {

struct LogSummary {
  bool log_found = false;
  int pages = 0, errors = 0, warnings = 0;
};

// Reports the log's errors and warnings. tex_file is the job's file as the
// user named it (its messages stand there); another file TeX read is named
// by where it was found in the search directories.
LogSummary report_log(const std::filesystem::path &log_file, const std::filesystem::path &tex_file,
                      const std::vector<std::filesystem::path> &search);

// The same, from the log's text (for tests).
LogSummary report_log_text(std::string_view log, const std::filesystem::path &tex_file,
                           const std::vector<std::filesystem::path> &search);

}  // namespace drux::tex_engine
