// A job: where the engine looks for files, its first line, the run, and
// what its log says.
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "diagnostics.h"
#include "dvi_completion.h"
#include "host.h"
#include "log_places.h"
#include "tex_engine.h"

namespace fs = std::filesystem;

namespace drux::tex_engine {

namespace {

// The format every job starts from (share_dir()/tex/plain.fmt).
constexpr const char *format_name = "plain";

// Characters TeX reads as part of a file name on its first line, so that
// the job's name can be given there as it is.
bool plain_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-' || c == '+' || c == ',' || c == '=' || c == '@' || c == ':';
    if (!ok) return false;
  }
  return true;
}

void report_unplaced(Outcome &outcome, const std::string &message) {
  diag_write(message);
  raise_to_error();
  ++outcome.errors;
}

}  // namespace

fs::path share_dir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::path("share/drux");
  return (self.parent_path().parent_path() / "share" / "drux").lexically_normal();
}

Outcome typeset(const Job &job) {
  Outcome outcome;
  std::error_code ec;
  fs::path tex = fs::absolute(job.tex_file, ec);
  fs::path out = fs::absolute(job.output_dir.empty() ? fs::path(".") : job.output_dir, ec);
  std::string job_name = tex.stem().string();
  std::string file = tex.filename().string();
  outcome.dvi_file = out / (job_name + ".dvi");
  outcome.log_file = out / (job_name + ".log");
  if (!plain_name(file)) {
    report_unplaced(outcome, "! TeX cannot read this file name (only letters, digits and ._-+,=@: may stand in it): " +
                                 job.tex_file.string());
    return outcome;
  }
  fs::path share = share_dir();
  fs::path format_dir = share / "tex";
  if (!fs::is_regular_file(format_dir / (std::string(format_name) + ".fmt"), ec)) {
    report_unplaced(outcome, "! The TeX engine's format is missing: " + (format_dir / format_name).string() + ".fmt");
    return outcome;
  }

  MachineRun run;
  // A file that ends without \bye or \end ends the job here, rather than
  // with TeX's fatal error at the end of its terminal's input.
  run.first_line = std::string("&") + format_name + " \\batchmode\\input " + file + " \\end";
  run.format_dir = format_dir;
  run.output_dir = out;
  run.search.push_back(tex.parent_path());
  if (out != tex.parent_path()) run.search.push_back(out);
  run.search.push_back(fs::current_path(ec));
  if (const char *inputs = std::getenv("DRUXINPUTS")) {
    std::string_view list = inputs;
    while (!list.empty()) {
      size_t colon = list.find(':');
      std::string_view dir = list.substr(0, colon);
      if (!dir.empty()) run.search.emplace_back(std::string(dir));
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  run.search.push_back(format_dir);
  run.search.push_back(share / "fonts" / "tfm");

  // A DVI file left from an earlier run is not taken for this run's.
  fs::remove(outcome.dvi_file, ec);
  MachineOutcome result = run_machine(run);
  outcome.dvi_written = fs::is_regular_file(outcome.dvi_file, ec);

  // Each message at the literate source's place, through druxdoc's line map
  // beside the TeX file.
  LogTally summary = report_tex_log_file(outcome.log_file, job.tex_file, run.search);
  for (const std::string &name : result.missing_inputs) {
    report_unplaced(outcome, "! I can't find file `" + name + "' (read as an empty file).");
  }
  outcome.pages = summary.pages;
  // TeX stopped on a fatal error before it finished the DVI file: the pages
  // it had written are kept.
  if (outcome.dvi_written && summary.log_found && summary.pages == 0) {
    outcome.pages = complete_dvi(outcome.dvi_file);
    outcome.dvi_written = outcome.pages > 0;
    if (outcome.dvi_written) {
      diag_printf("! TeX stopped before the end of the document: %s holds the %d page%s it had written",
                  outcome.dvi_file.filename().c_str(), outcome.pages, outcome.pages == 1 ? "" : "s");
      raise_to_warning();
      ++outcome.warnings;
    }
  }
  outcome.errors += summary.errors;
  outcome.warnings += summary.warnings;
  if (result.trap != 0) {
    report_unplaced(outcome, "! The TeX engine stopped: " + result.trap_name);
  } else if (!summary.log_found) {
    report_unplaced(outcome, "! The TeX engine wrote no log file " + outcome.log_file.string());
  }
  return outcome;
}

}  // namespace drux::tex_engine
