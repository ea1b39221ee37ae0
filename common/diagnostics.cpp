// Diagnostic records, their consumers and the terminal printer.
#include "diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "terminal.h"

int run_status = status_clean;

bool (*locate_diagnostic)(diagnostic_location &where) = nullptr;

static void exit_process(int exit_status) { std::exit(exit_status); }
void (*run_exit_hook)(int exit_status) = exit_process;

static int no_wrap_up() { return 1; }
int (*wrap_up_run)() = no_wrap_up;

void end_run(int exit_status) {
  run_exit_hook(exit_status);
  // A hook that returns still ends the run.
  std::exit(exit_status);
}

namespace {

constexpr int max_consumers = 4;
diagnostic_consumer consumers[max_consumers] = {print_diagnostic};
int consumer_count = 1;

std::string pending;
std::string pending_note;
int pending_subject;

void print_bytes(std::string_view text) { term_write_bytes(text.data(), text.data() + text.size()); }

// The pending message becomes a record for every consumer.
void deliver(diagnostic_severity severity, bool echoed) {
  diagnostic_record record{severity, std::move(pending), echoed, {}, std::move(pending_note), pending_subject};
  pending.clear();
  pending_note.clear();
  pending_subject = 0;
  if (locate_diagnostic == nullptr || !locate_diagnostic(record.where)) record.where = {};
  for (int i = 0; i < consumer_count; i++) consumers[i](record);
}

void raise_status(int status) {
  if (run_status < status) run_status = status;
}

}  // namespace

void print_diagnostic(const diagnostic_record &record) {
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
  if (consumer_count < max_consumers) consumers[consumer_count++] = consumer;
}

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
  if (length > 0) pending.append(text, size_t(length) < sizeof text ? size_t(length) : sizeof text - 1);
}

void diagnostic_about(int entry) { pending_subject = entry; }

void diagnostic_note(std::string_view text) { pending_note.assign(text); }

void report_error(std::string_view message) {
  if (!message.empty() && message[0] == '!') pending.push_back('\n');
  pending.append(message);
  deliver(severity_error, true);
  raise_status(status_error);
}

void raise_to_warning() {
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
  run_status = status_fatal;
  end_run(wrap_up_run());
}

void reset_diagnostics() {
  pending.clear();
  pending_note.clear();
  pending_subject = 0;
  run_status = status_clean;
}
