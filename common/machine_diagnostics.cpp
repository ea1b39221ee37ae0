// JSON lines and SARIF logs of the records.
#include "machine_diagnostics.h"

#include <cstdio>
#include <cstring>

#include "output_file.h"
#include "terminal.h"

namespace {

// The state of one run. choose_machine_diagnostics sets it, the two consumers add to it as records
// arrive, finish_machine_diagnostics writes out what is left, and stop_machine_diagnostics puts it
// back to form_none before the next choice.
enum machine_form { form_none, form_json_lines, form_sarif };
machine_form form = form_none;
bool terminal_replaced = false;  // the terminal printer was taken out for JSON lines on standard output
// Null while form is form_json_lines means that the lines go to the terminal output instead.
FILE *json_file = nullptr;       // json:FILE
std::string log_name;            // the file named in the setting
// Held without the enclosing brackets, so that being empty also tells keep_sarif_result that no
// comma is due.
std::string sarif_results;       // the results array's members so far
// Stays set after the first failure, so that a run reports a bad file once at its end and not for
// every record.
bool write_failed = false;

// A string as JSON: the quotes and the backslash escaped, control bytes and
// bytes that are not UTF-8 as \u00XX (read as Latin-1).
void append_json_string(std::string &out, std::string_view text) {
  out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(char(c));
      i++;
      continue;
    }
    if (c >= 0x80) {
      // A well-formed sequence of two to four bytes passes as it is.
      int length = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
      // The bytes 80 to c1 and f5 to ff start no sequence and get length 0; a sequence cut off by
      // the end of the text is refused as well.
      bool good = length > 0 && i + size_t(length) <= text.size();
      for (int k = 1; good && k < length; k++) good = (static_cast<unsigned char>(text[i + size_t(k)]) & 0xc0) == 0x80;
      if (good && length == 3) {
        unsigned char d = static_cast<unsigned char>(text[i + 1]);
        good = !(c == 0xe0 && d < 0xa0) && !(c == 0xed && d >= 0xa0);
      }
      if (good && length == 4) {
        unsigned char d = static_cast<unsigned char>(text[i + 1]);
        // Refuses overlong forms after f0 and values above U+10FFFF after f4.
        good = !(c == 0xf0 && d < 0x90) && !(c == 0xf4 && d >= 0x90);
      }
      if (good) {
        out.append(text.substr(i, size_t(length)));
        i += size_t(length);
        continue;
      }
    }
    if (c < 0x20 || c >= 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
      out.append(escaped);
    } else {
      out.push_back(char(c));
    }
    i++;
  }
  out.push_back('"');
}

bool has_place(const diagnostic_location &where) { return where.origin != origin_none && where.line > 0; }

// The exclusive end of the marked text, never before its start: with column 4, a mark of 9 gives
// 10, while a mark of 2 gives 4, an empty region.
int end_column(const diagnostic_location &where) {
  int column = diagnostic_column(where);
  return where.mark + 1 > column ? where.mark + 1 : column;
}

// "file", "line", "column" and "end" of a place, or nulls.
void append_json_place(std::string &out, const diagnostic_location &where, bool placed) {
  if (!placed || !has_place(where)) {
    out.append("\"file\":null,\"line\":null,\"column\":null,\"end\":null");
    return;
  }
  out.append("\"file\":");
  append_json_string(out, where.file);
  out.append(",\"line\":" + std::to_string(where.line) + ",\"column\":" + std::to_string(diagnostic_column(where)) +
             ",\"end\":{\"line\":" + std::to_string(where.line) + ",\"column\":" + std::to_string(end_column(where)) + "}");
}

const char *severity_name(diagnostic_severity severity) {
  return severity == severity_warning ? "warning" : severity == severity_error ? "error" : "fatal";
}

// Joins header, details and note with single newlines. Newlines at the front of the note and at
// the end of what precedes it are dropped, so that no blank line appears at that joint.
std::string message_text(const diagnostic_record &record) {
  std::string header, details;
  split_message(record.message, header, details);
  std::string note = record.note;
  while (!note.empty() && note.front() == '\n') note.erase(0, 1);
  if (!details.empty()) header += "\n" + details;
  while (!header.empty() && header.back() == '\n') header.pop_back();
  if (!note.empty()) header += "\n" + note;
  return header;
}

// SARIF: a region of one line, columns counted from 1, the end exclusive.
void append_sarif_location(std::string &out, const diagnostic_location &where) {
  out.append("{\"physicalLocation\":{\"artifactLocation\":{\"uri\":");
  append_json_string(out, where.file);
  out.append("},\"region\":{\"startLine\":" + std::to_string(where.line) +
             ",\"startColumn\":" + std::to_string(diagnostic_column(where)) +
             ",\"endColumn\":" + std::to_string(end_column(where)) + "}}}");
}

void keep_sarif_result(const diagnostic_record &record) {
  // Unmarked messages, such as traces, get no result in the log.
  if (!marked_message(record.message)) return;
  std::string &out = sarif_results;
  if (!out.empty()) out.push_back(',');
  out.append("{\"level\":");
  // Fatal records share the level "error" with ordinary errors.
  out.append(record.severity == severity_warning ? "\"warning\"" : "\"error\"");
  out.append(",\"message\":{\"text\":");
  append_json_string(out, message_text(record));
  out.append("}");
  if (record.placed && has_place(record.where)) {
    out.append(",\"locations\":[");
    append_sarif_location(out, record.where);
    out.append("]");
  }
  // Also records whether the array was opened, and so whether it must be closed. Related records
  // without a place are skipped before id advances: if the second of three has none, the others
  // get ids 0 and 1.
  bool first = true;
  int id = 0;
  for (const diagnostic_related &r : record.related) {
    if (!has_place(r.where)) continue;
    out.append(first ? ",\"relatedLocations\":[" : ",");
    first = false;
    std::string location;
    append_sarif_location(location, r.where);
    location.pop_back();  // the location's closing brace: the id and the message join it
    out.append(location);
    out.append(",\"id\":" + std::to_string(id++) + ",\"message\":{\"text\":");
    append_json_string(out, r.message);
    out.append("}}");
  }
  if (!first) out.append("]");
  // The fix deletes the same region that the result's location shows, so it needs a placed record.
  if (!record.suggestion.empty() && record.placed && has_place(record.where)) {
    const diagnostic_location &w = record.where;
    out.append(",\"fixes\":[{\"description\":{\"text\":");
    append_json_string(out, "Replace with " + record.suggestion);
    out.append("},\"artifactChanges\":[{\"artifactLocation\":{\"uri\":");
    append_json_string(out, w.file);
    out.append("},\"replacements\":[{\"deletedRegion\":{\"startLine\":" + std::to_string(w.line) +
               ",\"startColumn\":" + std::to_string(diagnostic_column(w)) + ",\"endColumn\":" +
               std::to_string(end_column(w)) + "},\"insertedContent\":{\"text\":");
    append_json_string(out, record.suggestion);
    out.append("}}]}]}]");
  }
  out.append("}");
}

void print_json_line(const diagnostic_record &record) {
  if (!marked_message(record.message)) {
    // A trace the author asked for stays as it is.
    print_diagnostic(record);
    return;
  }
  std::string line = diagnostic_json(record);
  line.push_back('\n');
  if (json_file != nullptr) {
    // Flushing each line brings a write error to light at once and keeps the lines already written
    // if the run stops early.
    if (std::fwrite(line.data(), 1, line.size(), json_file) != line.size() || std::fflush(json_file) != 0) write_failed = true;
    return;
  }
  // Ends a line the terminal has open, so that the object starts on a line of its own.
  if (term_line_open()) term_putc('\n');
  term_write_bytes(line.data(), line.data() + line.size());
  term_flush();
}

// Writes to the terminal directly, not through the consumers. The run's status is only ever
// raised, so a worse one stands.
void report_write_failure() {
  term_write(diagnostic_program);
  term_write(": error: Cannot write diagnostics file ");
  term_write(log_name.c_str());
  term_putc('\n');
  term_flush();
  if (run_status < status_error) run_status = status_error;
}

// The end of a run: the log is completed and closed.
void finish_machine_diagnostics() {
  // Cleared first, so that the hook serves once for each setup.
  finish_diagnostics = nullptr;
  if (form == form_sarif) {
    // The log is opened only now, so a name that cannot be opened shows up here. A run without
    // results still writes a log, with an empty array.
    FILE *file = file_open_hook(log_name.c_str(), "wb");
    bool good = file != nullptr;
    if (good) {
      std::string log =
          "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\",\"runs\":[{\"tool\":{"
          "\"driver\":{\"name\":";
      append_json_string(log, diagnostic_program);
      log.append("}},\"columnKind\":\"unicodeCodePoints\",\"results\":[");
      log.append(sarif_results);
      log.append("]}]}\n");
      good = std::fwrite(log.data(), 1, log.size(), file) == log.size();
      // fclose stands first in the condition so that the file is closed even after a short write;
      // it can also fail itself, when buffered bytes cannot be written.
      good = std::fclose(file) == 0 && good;
    }
    if (!good) report_write_failure();
  }
  if (json_file != nullptr) {
    if (std::fclose(json_file) != 0) write_failed = true;
    json_file = nullptr;
    if (write_failed) report_write_failure();
  }
}

// Takes out both consumers whichever form was in use. The terminal printer is added back only if
// it was removed, as it would otherwise be added a second time.
void stop_machine_diagnostics() {
  remove_diagnostic_consumer(print_json_line);
  remove_diagnostic_consumer(keep_sarif_result);
  if (terminal_replaced) add_diagnostic_consumer(print_diagnostic);
  terminal_replaced = false;
  // Open here only if the previous run never reached its finish.
  if (json_file != nullptr) std::fclose(json_file);
  json_file = nullptr;
  form = form_none;
  sarif_results.clear();
  write_failed = false;
  finish_diagnostics = nullptr;
}

}  // namespace

std::string diagnostic_json(const diagnostic_record &record) {
  std::string out = "{\"severity\":\"";
  out.append(severity_name(record.severity));
  out.append("\",\"message\":");
  append_json_string(out, message_text(record));
  out.push_back(',');
  append_json_place(out, record.where, record.placed);
  out.append(",\"notes\":[");
  bool first = true;
  for (const diagnostic_related &r : record.related) {
    if (!first) out.push_back(',');
    first = false;
    out.append("{\"message\":");
    append_json_string(out, r.message);
    out.push_back(',');
    // Unlike the SARIF log, notes without a place are kept, with nulls for it.
    append_json_place(out, r.where, true);
    out.push_back('}');
  }
  out.append("],\"suggestion\":");
  if (record.suggestion.empty()) {
    out.append("null");
  } else {
    append_json_string(out, record.suggestion);
  }
  out.push_back('}');
  return out;
}

const char *choose_machine_diagnostics(const char *setting) {
  // Comes before any test, so that an empty or refused setting also clears what the last run set
  // up.
  stop_machine_diagnostics();
  if (setting == nullptr || *setting == '\0' || terminal_silenced || !located_diagnostics) return nullptr;
  const char *colon = std::strchr(setting, ':');
  // Only the first colon divides the setting: "json:a:b" names the file "a:b".
  size_t kind_length = colon == nullptr ? std::strlen(setting) : size_t(colon - setting);
  std::string_view kind(setting, kind_length);
  if (kind == "json" && colon == nullptr) {
    form = form_json_lines;
    remove_diagnostic_consumer(print_diagnostic);
    terminal_replaced = true;
    add_diagnostic_consumer(print_json_line);
    return nullptr;
  }
  // Refuses "sarif" without a file and "json:" with an empty name, before any consumer is added.
  if (colon == nullptr || colon[1] == '\0' || (kind != "json" && kind != "sarif")) return setting;
  log_name = colon + 1;
  if (kind == "json") {
    json_file = file_open_hook(log_name.c_str(), "wb");
    if (json_file == nullptr) return setting;
    form = form_json_lines;
    add_diagnostic_consumer(print_json_line);
  } else {
    form = form_sarif;
    add_diagnostic_consumer(keep_sarif_result);
  }
  // Needed by the two file forms only; plain "json" returned earlier, with nothing to complete or
  // close.
  finish_diagnostics = finish_machine_diagnostics;
  return nullptr;
}
