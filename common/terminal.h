// The terminal printer's output: everything the programs say goes to
// standard output through these.
#pragma once

// While set, nothing reaches standard output: a program that runs the tools
// in its own process and speaks on standard output itself (the language
// server) keeps the runs quiet.  A process-wide setting, kept by resets.
extern bool terminal_silenced;

void term_write(const char *text);
void term_write_bytes(const char *first, const char *end);
void term_putc(char c);
void term_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void term_flush();
// Whether a line has been begun and not yet ended.
bool term_line_open();
