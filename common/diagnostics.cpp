// Diagnostic records, their consumers and the terminal printer.
#include "diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "terminal.h"

// Message text gathers in one set of pending variables until a reporting call turns it, with its
// place and note, into a record. That record goes to each registered consumer in order, the
// terminal printer being the first one installed. The printer has a classic form and a located
// form, and the located form also drops repeats of a message at the same place. Reporting calls
// raise the run status after delivery, and a fatal stop then wraps up the run and ends it. All
// this state is shared by the whole process, so a process that runs a tool repeatedly must call
// the reset between runs.
int run_status = status_clean;
bool located_diagnostics = false;
const char *diagnostic_program = "drux";

bool (*locate_diagnostic)(diagnostic_location &where) = nullptr;

static void exit_process(int exit_status) { std::exit(exit_status); }
void (*run_exit_hook)(int exit_status) = exit_process;

// Until a wrap-up is installed, a fatal stop ends with exit status 1.
static int no_wrap_up() { return 1; }
int (*wrap_up_run)() = no_wrap_up;

void (*finish_diagnostics)() = nullptr;

void end_run(int exit_status) {
  run_exit_hook(exit_status);
  // A hook that returns still ends the run.
  std::exit(exit_status);
}

namespace {

constexpr int max_consumers = 4;
// Only the first consumer_count slots are called; the others are null.
diagnostic_consumer consumers[max_consumers] = {print_diagnostic};
int consumer_count = 1;

std::string pending;
std::string pending_note;
int pending_subject;
bool pending_placed;
diagnostic_location pending_place;
int pending_start = -1;
std::vector<diagnostic_related> pending_related;
std::string pending_suggestion;
// The messages delivered in this run with their places, in the located
// form: a second pass over the same line says nothing new.
std::unordered_set<std::string> delivered;

// Also needed after a delivery has moved the strings out, since a moved-from string has no
// guaranteed content.
void clear_pending() {
  pending.clear();
  pending_note.clear();
  pending_subject = 0;
  pending_placed = false;
  pending_start = -1;
  pending_related.clear();
  pending_suggestion.clear();
}

// Whether a record with this message and place was delivered before.
bool seen_before(const diagnostic_record &record) {
  const diagnostic_location &w = record.where;
  std::string key = record.message;
  // The separator keeps the message and file apart: "ab" with "c" and "a" with "bc" give different
  // keys.
  key += '\0';
  key += w.file;
  key += '\0';
  key += std::to_string(w.line) + ':' + std::to_string(w.start) + ':' + std::to_string(w.mark);
  // The insertion both tests and remembers: its second member is false when the key was already
  // there.
  return !delivered.insert(std::move(key)).second;
}

void print_bytes(std::string_view text) { term_write_bytes(text.data(), text.data() + text.size()); }

// The pending message becomes a record for every consumer.
void deliver(diagnostic_severity severity, bool echoed) {
  diagnostic_record record;
  record.severity = severity;
  record.message = std::move(pending);
  record.echoed = echoed;
  record.note = std::move(pending_note);
  record.subject = pending_subject;
  // In the classic form a place given by the caller is ignored and the reader's position is used.
  if (located_diagnostics && pending_placed) {
    record.where = std::move(pending_place);
    record.placed = true;
  } else if (locate_diagnostic == nullptr || !locate_diagnostic(record.where)) {
    record.where = {};
  } else {
    // Before the first line there is nothing to point at.
    record.placed = (echoed || (located_diagnostics && pending_start >= 0)) && record.where.line > 0;
    // A start beyond the mark is not used: with the mark at 10, a start of 4 is taken, while 12
    // leaves the start as the hook gave it.
    if (located_diagnostics && pending_start >= 0 && pending_start <= record.where.mark) record.where.start = pending_start;
  }
  if (located_diagnostics) {
    record.related = std::move(pending_related);
    record.suggestion = std::move(pending_suggestion);
  }
  // Cleared before the repeat test, so a dropped message leaves nothing behind for the next one.
  clear_pending();
  // A fatal record is delivered even when repeated, and so is unmarked text. The callers raise the
  // status whether or not the record was dropped here.
  if (located_diagnostics && severity != severity_fatal && marked_message(record.message) && seen_before(record)) return;
  for (int i = 0; i < consumer_count; i++) consumers[i](record);
}

void raise_status(int status) {
  if (run_status < status) run_status = status;
}

}  // namespace

namespace {

const char *severity_word(diagnostic_severity severity) {
  return severity == severity_warning ? "warning" : severity == severity_error ? "error" : "fatal error";
}

// "file:line:column: " for a place, or "program: ".
void print_place(const diagnostic_location &where, bool placed) {
  if (placed && where.origin != origin_none) {
    print_bytes(where.file);
    term_printf(":%d:%d: ", where.line, diagnostic_column(where));
  } else {
    term_write(diagnostic_program);
    term_write(": ");
  }
}

// The line under a message, with a caret at the column and a tilde under
// the rest of what it is about.
void print_echo(const diagnostic_location &where) {
  if (where.origin == origin_none) return;
  term_printf("%5d | ", where.line);
  // A tab is shown as one blank so that each byte takes one column and the caret below lines up.
  for (char c : where.echo) term_putc(c == '\t' ? ' ' : c);
  term_write("\n      | ");
  int column = diagnostic_column(where) - 1;
  for (int k = 0; k < column; k++) term_putc(' ');
  term_putc('^');
  // With start 4 and mark 9, four blanks, the caret and four tildes cover the five bytes from
  // start to mark. Without a start the caret stands at the mark and no tilde follows.
  for (int k = column + 1; k < where.mark; k++) term_putc('~');
  term_putc('\n');
}

// The message in the form compilers use: its first line, with the lines
// that continue it (they begin with a blank) joined on; the lines that
// follow it (an output line, a file name) after the echo.  A message not
// marked with "! " (a trace the author asked for) is shown as always.
void print_located(const diagnostic_record &record) {
  std::string header, details;
  split_message(record.message, header, details);
  if (term_line_open()) term_putc('\n');
  print_place(record.where, record.placed);
  term_write(severity_word(record.severity));
  term_write(": ");
  print_bytes(header);
  term_putc('\n');
  if (record.placed) print_echo(record.where);
  print_bytes(details);
  std::string_view note = record.note;
  while (!note.empty() && note.front() == '\n') note.remove_prefix(1);
  if (!note.empty()) {
    print_bytes(note);
    term_putc('\n');
  }
  for (const diagnostic_related &r : record.related) {
    print_place(r.where, true);
    term_write("note: ");
    print_bytes(r.message);
    term_putc('\n');
    if (!r.where.echo.empty()) print_echo(r.where);
  }
}

}  // namespace

bool marked_message(std::string_view text) {
  // The position found is inside the text, so the comparison cannot throw; a remainder shorter
  // than two characters just compares unequal.
  size_t first = text.find_first_not_of('\n');
  return first != std::string_view::npos && text.compare(first, 2, "! ") == 0;
}

void split_message(std::string_view text, std::string &header, std::string &details) {
  header.clear();
  details.clear();
  size_t first = text.find_first_not_of('\n');
  if (first == std::string_view::npos) return;
  text.remove_prefix(first);
  if (text.compare(0, 2, "! ") == 0) text.remove_prefix(2);
  size_t line_end = text.find('\n');
  header.assign(text.substr(0, line_end));
  while (line_end != std::string_view::npos) {
    text.remove_prefix(line_end + 1);
    line_end = text.find('\n');
    std::string_view line = text.substr(0, line_end);
    // Joining stops at the first detail line; a later line that begins with a blank stays among
    // the details. "\n! Bad name\n in section 3\nout.c" gives the header "Bad name in section 3"
    // and the details "out.c\n".
    if (!line.empty() && line[0] == ' ' && details.empty()) {
      header.append(line);
    } else if (!line.empty()) {
      details.append(line);
      details.push_back('\n');
    }
  }
  while (!header.empty() && header.back() == ' ') header.pop_back();
}

// Offsets count from 0: start 4 gives column 5, and start -1 with mark 9 gives column 10.
int diagnostic_column(const diagnostic_location &where) { return (where.start >= 0 ? where.start : where.mark) + 1; }

void print_diagnostic(const diagnostic_record &record) {
  if (located_diagnostics && marked_message(record.message)) {
    print_located(record);
    term_flush();
    return;
  }
  print_bytes(record.message);
  const diagnostic_location &where = record.where;
  if (record.echoed && where.origin != origin_none) {
    if (where.origin == origin_change) {
      term_printf(". (l. %d of change file)\n", where.line);
    } else if (where.origin == origin_source) {
      term_printf(". (l. %d)\n", where.line);
    } else {
      term_printf(". (l. %d of include file %s)\n", where.line, where.file.c_str());
    }
    std::string_view echo = where.echo;
    // For "abcdef" with mark 3, this prints "abc", then "def" on the next line below three blanks.
    // With mark 0 the line is printed unbroken. The mark must not exceed the echo's length, or
    // substr throws.
    if (where.mark > 0) {
      for (char c : echo.substr(0, size_t(where.mark))) term_putc(c == '\t' ? ' ' : c);
      term_putc('\n');
      for (int k = 0; k < where.mark; k++) term_putc(' ');
    }
    print_bytes(echo.substr(size_t(where.mark)));
    term_putc(' ');
  }
  print_bytes(record.note);
  term_flush();
}

void add_diagnostic_consumer(diagnostic_consumer consumer) {
  // When all four slots are taken the new consumer is ignored, with no sign to the caller.
  if (consumer_count < max_consumers) consumers[consumer_count++] = consumer;
}

// Closes the gaps in place and keeps the order of the others; a consumer added twice loses both
// entries.
void remove_diagnostic_consumer(diagnostic_consumer consumer) {
  int kept = 0;
  for (int i = 0; i < consumer_count; i++) {
    if (consumers[i] != consumer) consumers[kept++] = consumers[i];
  }
  consumer_count = kept;
}

void diag_write(std::string_view text) { pending.append(text); }

void diag_putc(char c) { pending.push_back(c); }

void diag_printf(const char *format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the full length even when it cuts the text: a result of 300 bytes adds only
  // the first 255. A negative result adds nothing. Longer text belongs in diag_write.
  if (length > 0) pending.append(text, size_t(length) < sizeof text ? size_t(length) : sizeof text - 1);
}

void diagnostic_about(int entry) { pending_subject = entry; }

void diagnostic_note(std::string_view text) { pending_note.assign(text); }

void diagnostic_place(const diagnostic_location &where) {
  pending_place = where;
  pending_placed = true;
}

void diagnostic_start(int column) { pending_start = column; }

void diagnostic_related_place(const diagnostic_location &where, std::string_view message) {
  if (located_diagnostics) pending_related.push_back({where, std::string(message)});
}

void diagnostic_suggestion(std::string_view text) { pending_suggestion.assign(text); }

void report_error(std::string_view message) {
  if (!message.empty() && message[0] == '!') pending.push_back('\n');
  pending.append(message);
  deliver(severity_error, true);
  raise_status(status_error);
}

void raise_to_warning() {
  // With nothing pending no record is made, but the status still rises.
  if (!pending.empty()) deliver(severity_warning, false);
  raise_status(status_warning);
}

void raise_to_error() {
  if (!pending.empty()) deliver(severity_error, false);
  raise_status(status_error);
}

void fatal_stop(std::string_view message, std::string_view detail) {
  pending.append(message);
  if (!detail.empty() && detail[0] == '!') pending.push_back('\n');
  pending.append(detail);
  deliver(severity_fatal, true);
  // Set before the wrap-up is called, so that the wrap-up already finds the run fatal.
  run_status = status_fatal;
  end_run(wrap_up_run());
}

void reset_diagnostics() {
  clear_pending();
  // Without this, a later run in the same process would lose messages that an earlier one had
  // delivered at the same places.
  delivered.clear();
  run_status = status_clean;
}
