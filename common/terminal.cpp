// Standard output, the programs' terminal.
#include "terminal.h"

#include <cstdarg>
#include <cstdio>

bool terminal_silenced = false;

void term_write(const char *text) {
  if (!terminal_silenced) std::fputs(text, stdout);
}

void term_write_bytes(const char *first, const char *end) {
  if (end > first && !terminal_silenced) std::fwrite(first, 1, size_t(end - first), stdout);
}

void term_putc(char c) {
  if (!terminal_silenced) std::putchar(static_cast<unsigned char>(c));
}

void term_printf(const char *format, ...) {
  if (terminal_silenced) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
}

void term_flush() {
  if (!terminal_silenced) std::fflush(stdout);
}
