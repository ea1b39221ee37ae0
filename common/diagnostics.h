// Diagnostics: every error and warning of a run becomes a record (its
// severity, its message, and where the reader stood: the file, the line, the
// line itself and the column up to which it had been read) handed to each
// consumer in turn.  The terminal printer is the consumer every program
// has; a program that wants the records as data (the language server) adds
// its own.  Nothing here knows the source reader or the name table: the
// reader supplies the location through a hook, the run's lifecycle the
// wrap-up that follows a fatal stop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Only rises during a run; decides the closing line and the exit status.
enum run_statuses : int { status_clean = 0, status_warning = 1, status_error = 2, status_fatal = 3 };
extern int run_status;

enum diagnostic_severity : int { severity_warning, severity_error, severity_fatal };

// Which input the line came from, as the location line names it.
enum line_origin : int { origin_none, origin_source, origin_include, origin_change };

struct diagnostic_location {
  line_origin origin = origin_none;  // origin_none: no input was open
  std::string file;                  // as opened: the source, the include file or the change file
  int line = 0;
  // The line as read (its bytes, tabs kept; a bar that closed it shown
  // after it), and the column the echo breaks it at: what lies before was
  // read when the message came.
  std::string echo;
  int mark = 0;
  // Where what the message is about begins in the line, when that is not
  // the mark (the "@<" of a section name); -1: at the mark.
  int start = -1;
};

// Another place that belongs to a message ("used here", "defined here").
struct diagnostic_related {
  diagnostic_location where;
  std::string message;
};

struct diagnostic_record {
  diagnostic_severity severity;
  // The text exactly as the classic terminal form shows it before the
  // location, with the line breaks that open it.
  std::string message;
  // Errors and fatal stops show the location in the classic form; warnings
  // are located there for other consumers only.
  bool echoed;
  diagnostic_location where;
  // Text the terminal shows after the location and the echo (how to raise
  // an exhausted capacity); usually empty.
  std::string note;
  // A name-table entry the message is about (a section name never defined
  // or never used), 0 for none; valid while the consumers run.
  int subject;
  // The place is what the message is about: true for an echoed record and
  // for one whose site gave its place, false for a warning that only
  // knows where the reader stood.
  bool placed = false;
  // In the located form only: other places, and the text that would
  // replace what lies between `where.start` and `where.mark` (a section
  // name likely meant), empty for none.
  std::vector<diagnostic_related> related;
  std::string suggestion;
};

// How the terminal printer shows a record: as the programs always did, or
// "file:line:column: error: message" with the line and a caret below it.
// Chosen once per run (see choose_diagnostic_form); the located form also
// gives records their places where the sites know them, and delivers each
// message once for each place.
extern bool located_diagnostics;

using diagnostic_consumer = void (*)(const diagnostic_record &record);
// The terminal printer: the message, then for an echoed record the location
// line and the line split at the mark.
void print_diagnostic(const diagnostic_record &record);
// Whether a message is a report (it begins with "! " after its line
// breaks) rather than a trace the author asked for.
bool marked_message(std::string_view message);
// A report's text in the located form: its first line without the "! ",
// with the lines that continue it (they begin with a blank) joined on, and
// the lines that follow it (an output line, a file name), each ended.
void split_message(std::string_view message, std::string &header, std::string &details);
// The column a place is shown at, counted from 1: where what the message is
// about begins.
int diagnostic_column(const diagnostic_location &where);
// The consumers, in order; initially only the terminal printer.
// Process-wide, kept by resets.  At most four.
void add_diagnostic_consumer(diagnostic_consumer consumer);
void remove_diagnostic_consumer(diagnostic_consumer consumer);

// Fills in where the reader stands; false while no input is open.  Set by
// the source reader.
extern bool (*locate_diagnostic)(diagnostic_location &where);

// A message is formed in pieces (a name, a count, a line of output) and
// becomes a record when it is reported; these add to the message pending.
// Messages and details are byte strings: a NUL byte in a name is shown.
void diag_write(std::string_view text);
void diag_putc(char c);
void diag_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The next record is about this name-table entry.
void diagnostic_about(int entry);
// The next record's note.
void diagnostic_note(std::string_view text);
// The next record stands here rather than where the reader stands.
void diagnostic_place(const diagnostic_location &where);
// The next record begins at this column of the reader's line (a warning
// so marked is placed there too).
void diagnostic_start(int column);
// The next record gets another place, and a replacement for its text.
void diagnostic_related_place(const diagnostic_location &where, std::string_view message);
void diagnostic_suggestion(std::string_view text);
// The program's name, for records that have no place.
extern const char *diagnostic_program;

// The pending message and `message`, as an error at the reader's location
// (a message that begins with "!" starts on a new line).
void report_error(std::string_view message);
// The pending message as a record without the location on the terminal:
// a warning, or an error.
void raise_to_warning();
void raise_to_error();
// message and detail as one fatal record; then the run is wrapped up and
// ends.
[[noreturn]] void fatal_stop(std::string_view message, std::string_view detail);

// The one way a run ends the process: end_run hands the exit status to
// run_exit_hook, which by default ends the process with it.  A program
// that runs a tool several times in one process (a test, a fuzzer, the
// language server) sets the hook to a function that throws run_ended and
// catches it around the run; every output file is closed before the hook
// is called.
struct run_ended {
  int status;
};
extern void (*run_exit_hook)(int exit_status);
// Called, when set, by the run's wrap-up after its last message: the
// records' log for machines is completed.  It must not end the run.
extern void (*finish_diagnostics)();
[[noreturn]] void end_run(int exit_status);
// What a fatal stop does before end_run: the run's lifecycle installs its
// wrap-up (files closed, closing lines), which returns the exit status.
extern int (*wrap_up_run)();

// No pending message, no subject; the run status clean.
void reset_diagnostics();
