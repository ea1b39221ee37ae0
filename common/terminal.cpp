// Standard output, the programs' terminal.
#include "terminal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

bool terminal_silenced = false;

namespace {
// Whether the last byte written was not a newline.
bool line_open = false;

// An empty write keeps the earlier state, since it has no last byte to judge by.
void note_last(const char *first, size_t length) {
  if (length > 0) line_open = first[length - 1] != '\n';
}
}  // namespace

bool term_line_open() { return line_open; }

// Silenced text returns before note_last, so line_open keeps describing what was really sent to
// stdout.
void term_write(const char *text) {
  if (terminal_silenced) return;
  std::fputs(text, stdout);
  note_last(text, std::strlen(text));
}

void term_write_bytes(const char *first, const char *end) {
  if (end > first && !terminal_silenced) {
    std::fwrite(first, 1, size_t(end - first), stdout);
    note_last(first, size_t(end - first));
  }
}

void term_putc(char c) {
  if (terminal_silenced) return;
  std::putchar(static_cast<unsigned char>(c));
  line_open = c != '\n';
}

void term_printf(const char *format, ...) {
  if (terminal_silenced) return;
  char text[512];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) return;
  // vsnprintf returns the full length without the terminating null: 511 still fits the 512 bytes,
  // while 512 has lost its last character and is formatted again below.
  if (size_t(length) < sizeof text) {
    term_write_bytes(text, text + length);
    return;
  }
  std::string longer(size_t(length) + 1, '\0');
  // The first vsnprintf has consumed args, so the list must be started afresh before it is read
  // again.
  va_start(args, format);
  std::vsnprintf(longer.data(), longer.size(), format, args);
  va_end(args);
  term_write_bytes(longer.data(), longer.data() + length);
}

void term_flush() {
  if (!terminal_silenced) std::fflush(stdout);
}
