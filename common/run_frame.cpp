// The run frame: the command line, the main output and the wrap-up.
#include "run_frame.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "dependency_file.h"
#include "machine_diagnostics.h"
#include "name_table.h"
#include "source_reader.h"

output_file c_file;
output_file tex_file;

static void no_statistics() {}
void (*print_statistics)() = no_statistics;

void reset_run_frame() {
  discard_open_outputs();
  reset_run_settings();
  reset_diagnostics();
  print_statistics = no_statistics;
  wrap_up_run = finish_run;
}

void reset_front_end() {
  reset_run_frame();
  reset_dependency_file();
  reset_source_reader();
  reset_name_table();
}

static const char *usage_line() {
  return tool_kind == code_tool_kind
             ? "! Usage: druxcode [options] qalfile[.q] [{changefile[.ch]|-} [outfile[.c]]]\n"
             : "! Usage: druxdoc [options] qalfile[.q] [{changefile[.ch]|-} [outfile[.tex]]]\n";
}

const char *banner_line() {
  return tool_kind == code_tool_kind ? "This is DRUXCODE (Version 3.6)\n" : "This is DRUXDOC (Version 3.61)\n";
}

// The help text: the usage line without the "! " that marks it as an error,
// then one line per option with its default for this program.
static void print_help() {
  term_write(usage_line() + 2);
  bool doc = tool_kind == doc_tool_kind;
  term_write("Options are letters after + (on) or - (off); several may share one argument (-bhp).\n");
  term_write("  b  print the banner line (on)\n");
  term_write("  h  print \"(No errors were found.)\" after a clean run and \"Done.\" after the output (on)\n");
  term_write("  p  print progress: starred sections and the output being written (on)\n");
  term_write("  s  print memory usage statistics at the end (off)\n");
  if (doc) {
    term_write("  x  write the index (.idx) and the list of section names (.scn) (on)\n");
    term_write("  f  force line breaks between statements (on)\n");
    term_write("  e  enclose C text in TeX text in \\PB{...} (off)\n");
  }
  term_printf("  d  also write a dependency file for make, named as the %s file with \".d\" added (off)\n", doc ? "TeX" : "C");
  term_write("  --help     print this text and stop\n");
  term_write("  --version  print the banner line and stop\n");
}

// "--help" and "--version" are the only arguments of more than one letter
// that are not read as option letters.
static void answer_help_or_version() {
  for (int i = 1; i < arg_count; i++) {
    const char *arg = arg_values[i];
    bool help = std::strcmp(arg, "--help") == 0;
    if (help || std::strcmp(arg, "--version") == 0) {
      if (help) {
        print_help();
      } else {
        term_write(banner_line());
      }
      term_flush();
      end_run(0);
    }
  }
}

// dest = the first `length` characters of `text`, then `suffix`.
static void make_name(std::string &dest, const char *text, size_t length, const char *suffix) {
  dest.assign(text, length);
  dest.append(suffix);
}

void read_command_line() {
  int file_args = 0;
  bool have_change = false;
  for (int i = 1; i < arg_count; i++) {
    char *arg = arg_values[i];
    if ((arg[0] == '-' || arg[0] == '+') && arg[1] != '\0') {
      int16_t setting = arg[0] == '+';
      for (const char *c = arg + 1; *c != '\0'; c++) {
        unsigned char letter = static_cast<unsigned char>(*c);
        if (letter >= 128) break;
        option_flags[letter] = setting;
      }
      continue;
    }
    // The dot is the last "." after the last path separator.
    char *base = arg, *dot = nullptr;
    for (char *c = arg; *c != '\0'; c++) {
      if (*c == '.') {
        dot = c;
      } else if (*c == '/' || *c == '\\' || *c == ':') {
        dot = nullptr;
        base = c + 1;
      }
    }
    size_t length = std::strlen(arg);
    bool classic = classic_mode();
    switch (++file_args) {
      case 1: {
        if (classic && length > size_t(max_source_arg)) fatal_stop("! Filename too long\n", arg);
        if (dot == nullptr) {
          make_name(source_name, arg, length, ".q");
        } else {
          make_name(source_name, arg, length, "");
          *dot = '\0';
          length = size_t(dot - arg);
        }
        make_name(alt_source_name, arg, length, ".qal");
        size_t base_length = std::strlen(base);
        make_name(tex_name, base, base_length, ".tex");
        make_name(index_name, base, base_length, ".idx");
        make_name(section_list_name, base, base_length, ".scn");
        make_name(c_name, base, base_length, ".c");
        break;
      }
      case 2:
        if (std::strcmp(arg, "-") == 0) break;
        if (classic && length > size_t(max_change_arg)) fatal_stop("! Filename too long\n", arg);
        make_name(change_name, arg, length, dot == nullptr ? ".ch" : "");
        have_change = true;
        break;
      case 3:
        if (classic && length > size_t(max_output_arg)) fatal_stop("! Filename too long\n", arg);
        if (dot == nullptr) {
          make_name(tex_name, arg, length, ".tex");
          make_name(index_name, arg, length, ".idx");
          make_name(section_list_name, arg, length, ".scn");
          make_name(c_name, arg, length, ".c");
        } else {
          make_name(tex_name, arg, length, "");
          make_name(c_name, arg, length, "");
          if (option_flags['x']) {
            size_t cut = size_t(dot - arg);
            make_name(index_name, arg, cut, ".idx");
            make_name(section_list_name, arg, cut, ".scn");
          }
        }
        break;
      default:
        fatal_stop(usage_line(), "");
    }
  }
  if (file_args == 0) fatal_stop(usage_line(), "");
  if (!have_change) make_name(change_name, null_device_name, std::strlen(null_device_name), "");
}

void front_end_start() {
  wrap_up_run = finish_run;
  answer_help_or_version();
  if (const char *bad = bad_capacity_setting()) fatal_stop("! Bad DRUXCAPACITY setting: ", bad);
  if (const char *what = failed_reservation()) memory_exhausted(what);
  if (const char *bad = choose_machine_diagnostics(std::getenv("DRUXDIAGNOSTICS"))) fatal_stop("! Bad DRUXDIAGNOSTICS setting: ", bad);
  init_name_table();
  option_flags['b'] = option_flags['h'] = option_flags['p'] = 1;
  read_command_line();
  // Every file the run is to write is known by now except the "@(" files
  // of druxcode: a source, change or include file that is one of them is
  // refused as soon as it is opened.
  const std::string &main_output = tool_kind == code_tool_kind ? c_name : tex_name;
  note_output_target(main_output.c_str());
  if (tool_kind == doc_tool_kind && option_flags['x']) {
    note_output_target(index_name.c_str());
    note_output_target(section_list_name.c_str());
  }
  if (option_flags['d']) note_output_target((main_output + ".d").c_str());
  if (tool_kind == code_tool_kind) {
    if (!open_output(c_file, c_name)) fatal_stop("! Cannot open output file ", c_name);
  } else {
    if (!open_output(tex_file, tex_name)) fatal_stop("! Cannot open output file ", tex_name);
  }
}

int finish_run() {
  // A stopped run leaves every output as it was.  Otherwise a file that
  // cannot be completed or put in place makes the run fatal (and ends it)
  // here, before the closing lines.
  if (run_status == status_fatal) {
    discard_open_outputs();
  } else {
    close_open_outputs();
    write_dependency_file();
    put_outputs_in_place();
  }
  term_putc('\n');
  if (option_flags['s']) print_statistics();
  switch (run_status) {
    case status_clean:
      if (option_flags['h']) term_write("(No errors were found.)\n");
      break;
    case status_warning:
      term_write("(Did you see the warning message above?)\n");
      break;
    case status_error:
      term_write("(Pardon me, but I think I spotted something wrong.)\n");
      break;
    default:
      term_write("(That was a fatal error, my friend.)\n");
  }
  term_flush();
  if (finish_diagnostics != nullptr) finish_diagnostics();
  return run_status >= status_error ? 1 : 0;
}
