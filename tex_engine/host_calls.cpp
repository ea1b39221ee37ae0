// The engine's host calls: the functions its module imports from `library`.
// They are Pascal's file operations over descriptors (reset and rewrite
// open a file and return a descriptor; get and put move elements between
// the file and the file's buffer variable in the engine's memory; eof, eoln
// and erstat report; inputln reads one line into TeX's line buffer), the
// terminal's printing, and the clock.
//
// Every address and length comes from the engine's memory and is checked
// against it before use: a call with a bad one does nothing (or reports end
// of file), so no document can make the host touch memory it does not own.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host.h"
#include "machine.h"

namespace fs = std::filesystem;

namespace {

// The terminal's output is kept up to this size.
constexpr size_t terminal_limit = 1 << 20;

enum class FileKind { terminal_in, terminal_out, reading, writing, failed };

struct HostFile {
  FileKind kind = FileKind::failed;
  std::vector<uint8_t> content;  // a file being read, whole
  size_t position = 0;           // the next element get reads
  size_t line_position = 0;      // where inputln reads its next line
  bool at_eof = false, at_eoln = false;
  std::FILE *out = nullptr;      // a file being written
};

}  // namespace

// What the engine has written of its DVI file. TeX keeps the file's bytes
// in a buffer of two halves: when the whole buffer is full it writes the
// first half and goes on filling it, when that is full it writes the second
// and fills it again, and so on (each half written byte by byte, a burst of
// calls; halves written one after the other make one burst). A fatal error
// ends the run without writing what the buffer still holds: the half after
// the last one written, whole, and what has been put over the last one
// written. Those bytes are taken from the memory afterwards; the buffer is
// where the file's preamble stands when its first byte is written.
struct DviWatch {
  uint32_t descriptor = UINT32_MAX;
  uint64_t last_call = 0;
  int64_t buffer = -1;  // where the buffer is in the engine's memory, once known
  std::vector<uint8_t> written;
  size_t burst = 0, shortest_burst = 0;  // the current burst's length; the shortest, a half
  void record(uint8_t byte, uint64_t call) {
    if (!written.empty() && call != last_call + 1) end_burst();
    last_call = call;
    written.push_back(byte);
    ++burst;
  }
  void end_burst() {
    if (burst > 0 && (shortest_burst == 0 || burst < shortest_burst)) shortest_burst = burst;
    burst = 0;
  }
};

struct Z_library_instance_t {
  const drux::tex_engine::MachineRun *run = nullptr;
  drux::tex_engine::MachineOutcome *outcome = nullptr;
  uint8_t *memory = nullptr;
  uint64_t memory_size = 0;
  std::vector<HostFile> files;
  uint64_t calls = 0;  // host calls so far
  DviWatch dvi;

  // Whether [address, address + length) lies in the engine's memory.
  bool fits(uint64_t address, uint64_t length) const {
    return memory != nullptr && address <= memory_size && length <= memory_size - address;
  }
  HostFile *file(uint32_t descriptor) {
    return descriptor < files.size() ? &files[descriptor] : nullptr;
  }
  // The file a print call writes to; nullptr for the terminal.
  void write(uint32_t descriptor, const void *bytes, size_t length) {
    // The engine passes -1 for its terminal.
    if (int32_t(descriptor) < 0) {
      to_terminal(bytes, length);
      return;
    }
    HostFile *f = file(descriptor);
    if (!f) return;
    if (f->kind == FileKind::terminal_out) to_terminal(bytes, length);
    else if (f->kind == FileKind::writing && f->out) std::fwrite(bytes, 1, length, f->out);
  }
  void to_terminal(const void *bytes, size_t length) {
    std::string &t = outcome->terminal;
    if (t.size() < terminal_limit) t.append(static_cast<const char *>(bytes), std::min(length, terminal_limit - t.size()));
  }
  uint32_t add(HostFile &&f) {
    files.push_back(std::move(f));
    return uint32_t(files.size() - 1);
  }
};

namespace {

std::mutex machine_lock;

// A file name as the engine gives it: a Pascal array of characters, padded
// with blanks (or NULs), perhaps quoted or in braces, perhaps with one of
// the engine's own areas in front.
std::string file_name(Z_library_instance_t *host, uint32_t length, uint32_t pointer, bool *input_area = nullptr) {
  if (!host->fits(pointer, length)) return {};
  std::string name(reinterpret_cast<const char *>(host->memory + pointer), length);
  size_t nul = name.find('\0');
  if (nul != std::string::npos) name.resize(nul);
  if (!name.empty() && (name[0] == '{' || name[0] == '"')) {
    char close = name[0] == '{' ? '}' : '"';
    size_t end = name.find(close, 1);
    name = name.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (!name.empty() && name[0] == '*') name.erase(0, 1);
  for (std::string_view area : {"TeXinputs:", "TeXfonts:", "TeXformats:"}) {
    if (name.starts_with(area)) {
      if (input_area) *input_area = area == "TeXinputs:";
      name.erase(0, area.size());
      break;
    }
  }
  if (name == "TEX.POOL") name = "tex.pool";
  return name;
}

bool ends_with(std::string_view s, std::string_view tail) { return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail; }

// Reads a whole regular file; false when there is none.
bool read_whole(const fs::path &path, std::vector<uint8_t> &content) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  content.clear();
  uint8_t block[1 << 16];
  for (;;) {
    size_t n = std::fread(block, 1, sizeof block, f);
    content.insert(content.end(), block, block + n);
    if (n < sizeof block) break;
  }
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Where a file to be read is: a format or the pool in the format directory;
// anything else as named when absolute, else in the search directories.
bool find_and_read(const drux::tex_engine::MachineRun &run, const std::string &name, std::vector<uint8_t> &content) {
  if (name.empty()) return false;
  fs::path p(name);
  if (ends_with(name, ".fmt") || name == "tex.pool") {
    return p.is_relative() && name.find('/') == std::string::npos && read_whole(run.format_dir / p, content);
  }
  if (p.is_absolute()) return read_whole(p, content);
  for (const fs::path &dir : run.search) {
    if (read_whole(dir / p, content)) return true;
  }
  return false;
}

// Where a file is written: under the output directory, unless the name is
// absolute or climbs out with "..", in which case its last component is
// written there instead.
fs::path output_path(const drux::tex_engine::MachineRun &run, const std::string &name) {
  fs::path p(name);
  bool climbs = false;
  for (const fs::path &part : p) climbs = climbs || part == "..";
  if (p.is_absolute() || climbs) p = p.filename();
  return run.output_dir / p;
}

// The DVI bytes the engine's buffer still holds after the run, written to
// the file, when TeX did not finish the file itself (its last byte is then
// not the postamble's 223). What follows them in the buffer is what was
// there before: zeros of fresh memory, or the half written two bursts ago.
// Where the DVI file's preamble is in the engine's memory (pre, version 2,
// num 25400000, den 473628672), -1 when it is not there. Only the pages the
// engine has touched are read (most of its memory is never used, and
// reading it would cost more than typesetting).
int64_t find_dvi_preamble(const Z_library_instance_t *host) {
  static const uint8_t preamble[] = {247, 2, 0x01, 0x83, 0x92, 0xc0, 0x1c, 0x3b, 0x00, 0x00};
  if (!host->memory) return -1;
  const uint8_t *memory = host->memory, *end = memory + host->memory_size;
  auto search = [&](const uint8_t *from, const uint8_t *to) -> int64_t {
    if (from < memory) from = memory;
    if (to > end) to = end;
    if (to <= from) return -1;
    const void *at = memmem(from, size_t(to - from), preamble, sizeof preamble);
    return at ? static_cast<const uint8_t *>(at) - memory : -1;
  };
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t base = uintptr_t(memory) & ~(page - 1);
  const size_t pages = (uintptr_t(end) - base + page - 1) / page;
  std::vector<unsigned char> resident(pages);
  if (mincore(reinterpret_cast<void *>(base), uintptr_t(end) - base, resident.data()) != 0) return search(memory, end);
  for (size_t p = 0; p < pages;) {
    if (!(resident[p] & 1)) {
      ++p;
      continue;
    }
    size_t q = p;
    while (q < pages && (resident[q] & 1)) ++q;
    const uint8_t *from = reinterpret_cast<const uint8_t *>(base + p * page);
    // A preamble may end on the page after the run (in zeros).
    int64_t at = search(from, reinterpret_cast<const uint8_t *>(base + q * page) + sizeof preamble);
    if (at >= 0) return at;
    p = q;
  }
  return -1;
}

void write_buffered_dvi(Z_library_instance_t *host) {
  DviWatch &w = host->dvi;
  HostFile *f = host->file(w.descriptor);
  if (!f || !f->out || (!w.written.empty() && w.written.back() == 223)) return;
  w.end_burst();
  const uint8_t *memory = host->memory;
  const size_t size = host->memory_size, half = w.shortest_burst, total = w.written.size();
  if (total == 0) {
    // Nothing written yet: the buffer begins with the preamble, in fresh
    // memory, and ends where the zeros begin.
    int64_t at = find_dvi_preamble(host);
    if (at < 0) return;
    const uint8_t *start = memory + at;
    size_t n = 0, zeros = 0, limit = size - size_t(at);
    for (size_t i = 0; i < limit && zeros < 64; ++i) {
      zeros = start[i] == 0 ? zeros + 1 : 0;
      n = i + 1 - zeros;
    }
    std::fwrite(start, 1, n, f->out);
    return;
  }
  if (w.buffer < 0 || half < 16 || total % half != 0 || size_t(w.buffer) + 2 * half > size) return;
  const uint8_t *buffer = memory + w.buffer;
  const bool first_half_last = (total / half) % 2 == 1;
  const uint8_t *pending = first_half_last ? buffer + half : buffer;
  const uint8_t *last_at = first_half_last ? buffer : buffer + half;
  // What has been put over the half written last ends where the rest of it
  // agrees with what was written.
  const uint8_t *last = w.written.data() + total - half;
  size_t over = half;
  while (over > 0 && last_at[over - 1] == last[over - 1]) --over;
  std::fwrite(pending, 1, half, f->out);
  std::fwrite(last_at, 1, over, f->out);
}

}  // namespace

extern "C" {

void drux_tex_memory_ready(Z_library_instance_t *host, uint8_t *data, uint64_t size) {
  if (data == nullptr && host->memory != nullptr) write_buffered_dvi(host);
  host->memory = data;
  host->memory_size = size;
}

void Z_libraryZ_printString(Z_library_instance_t *host, uint32_t descriptor, uint32_t pointer) {
  ++host->calls;
  if (!host->fits(pointer, 1)) return;
  uint32_t length = host->memory[pointer];
  if (!host->fits(uint64_t(pointer) + 1, length)) return;
  host->write(descriptor, host->memory + pointer + 1, length);
}

void Z_libraryZ_printChar(Z_library_instance_t *host, uint32_t descriptor, uint32_t c) {
  ++host->calls;
  if (descriptor == host->dvi.descriptor) {
    if (host->dvi.written.empty()) host->dvi.buffer = find_dvi_preamble(host);
    host->dvi.record(uint8_t(c), host->calls);
  }
  char byte = char(c & 0xff);
  host->write(descriptor, &byte, 1);
}

void Z_libraryZ_printInteger(Z_library_instance_t *host, uint32_t descriptor, uint32_t value) {
  ++host->calls;
  char text[16];
  int n = std::snprintf(text, sizeof text, "%d", int32_t(value));
  host->write(descriptor, text, size_t(n));
}

void Z_libraryZ_printNewline(Z_library_instance_t *host, uint32_t descriptor) { host->write(descriptor, "\n", 1); }

uint32_t Z_libraryZ_reset(Z_library_instance_t *host, uint32_t length, uint32_t pointer) {
  ++host->calls;
  bool input_area = false;
  std::string name = file_name(host, length, pointer, &input_area);
  HostFile f;
  if (name == "TTY:") {
    f.kind = FileKind::terminal_in;
    f.content.assign(host->run->first_line.begin(), host->run->first_line.end());
    f.content.push_back('\n');
    return host->add(std::move(f));
  }
  // A file the engine is writing may be read back in the same run.
  for (HostFile &w : host->files) {
    if (w.out) std::fflush(w.out);
  }
  f.kind = find_and_read(*host->run, name, f.content) ? FileKind::reading : FileKind::failed;
  // \input looks for a file a second time in TeX's input area, which
  // \openin never does. A file that is not there either is read as empty:
  // in batch mode TeX would end the job. The run reports it.
  if (f.kind == FileKind::failed && input_area) {
    f.kind = FileKind::reading;
    host->outcome->missing_inputs.push_back(name);
  }
  return host->add(std::move(f));
}

uint32_t Z_libraryZ_rewrite(Z_library_instance_t *host, uint32_t length, uint32_t pointer) {
  ++host->calls;
  std::string name = file_name(host, length, pointer);
  HostFile f;
  if (name == "TTY:") {
    f.kind = FileKind::terminal_out;
  } else if (!name.empty()) {
    f.out = std::fopen(output_path(*host->run, name).c_str(), "wb");
    f.kind = f.out ? FileKind::writing : FileKind::failed;
  }
  bool dvi = f.out && ends_with(name, ".dvi");
  uint32_t descriptor = host->add(std::move(f));
  if (dvi) {
    host->dvi = DviWatch();
    host->dvi.descriptor = descriptor;
  }
  return descriptor;
}

void Z_libraryZ_close(Z_library_instance_t *host, uint32_t descriptor) {
  ++host->calls;
  HostFile *f = host->file(descriptor);
  if (!f || f->kind == FileKind::terminal_in || f->kind == FileKind::terminal_out) return;
  if (f->out) std::fclose(f->out);
  f->out = nullptr;
  std::vector<uint8_t>().swap(f->content);
  f->kind = FileKind::failed;
  f->at_eof = f->at_eoln = true;
}

uint32_t Z_libraryZ_eof(Z_library_instance_t *host, uint32_t descriptor) {
  ++host->calls;
  HostFile *f = host->file(descriptor);
  return !f || f->at_eof;
}

uint32_t Z_libraryZ_eoln(Z_library_instance_t *host, uint32_t descriptor) {
  ++host->calls;
  HostFile *f = host->file(descriptor);
  return !f || f->at_eoln;
}

uint32_t Z_libraryZ_erstat(Z_library_instance_t *host, uint32_t descriptor) {
  ++host->calls;
  HostFile *f = host->file(descriptor);
  return !f || f->kind == FileKind::failed;
}

// Reads the next element (length bytes) into the file's buffer variable.
void Z_libraryZ_get(Z_library_instance_t *host, uint32_t descriptor, uint32_t pointer, uint32_t length) {
  ++host->calls;
  HostFile *f = host->file(descriptor);
  if (!f) return;
  bool room = length > 0 && host->fits(pointer, length);
  if (f->kind == FileKind::terminal_in) {
    if (f->position >= f->content.size()) {
      if (room) host->memory[pointer] = '\r';
      f->at_eof = true;
      host->outcome->finished = true;
    } else if (room) {
      host->memory[pointer] = f->content[f->position];
    }
  } else {
    size_t available = f->kind == FileKind::reading && f->position < f->content.size() ? f->content.size() - f->position : 0;
    size_t n = std::min<size_t>(length, available);
    if (n == 0 || !room) {
      if (room) host->memory[pointer] = 0;
      f->at_eof = f->at_eoln = true;
      return;
    }
    std::memcpy(host->memory + pointer, f->content.data() + f->position, n);
  }
  f->at_eoln = room && (host->memory[pointer] == '\n' || host->memory[pointer] == '\r');
  f->position += length;
}

void Z_libraryZ_put(Z_library_instance_t *host, uint32_t descriptor, uint32_t pointer, uint32_t length) {
  ++host->calls;
  if (!host->fits(pointer, length)) return;
  host->write(descriptor, host->memory + pointer, length);
}

// TeX's input_ln: the next line of the file into buffer[first..last), its
// trailing blanks removed; false at the end of the file.
uint32_t Z_libraryZ_inputln(Z_library_instance_t *host, uint32_t descriptor, uint32_t bypass_eoln, uint32_t buffer,
                            uint32_t first_at, uint32_t last_at, uint32_t max_buf_stack_at, uint32_t buf_size) {
  ++host->calls;
  HostFile *f = host->file(descriptor);
  if (!f || !host->fits(first_at, 4) || !host->fits(last_at, 4) || !host->fits(max_buf_stack_at, 4) ||
      !host->fits(buffer, buf_size) || buf_size == 0) {
    return 0;
  }
  uint32_t first;
  std::memcpy(&first, host->memory + first_at, 4);
  uint32_t last = first;
  std::memcpy(host->memory + last_at, &last, 4);
  if (f->kind != FileKind::reading && f->kind != FileKind::terminal_in) {
    f->at_eof = true;
    return 0;
  }
  const std::vector<uint8_t> &text = f->content;
  if (bypass_eoln && !f->at_eof && f->at_eoln) ++f->line_position;
  if (f->line_position >= text.size()) {
    if (f->kind == FileKind::terminal_in) host->outcome->finished = true;
    f->at_eof = true;
    return 0;
  }
  const uint8_t *begin = text.data() + f->line_position;
  const uint8_t *newline = static_cast<const uint8_t *>(std::memchr(begin, '\n', text.size() - f->line_position));
  size_t line_length = newline ? size_t(newline - begin) : text.size() - f->line_position;
  f->line_position += line_length;
  f->at_eoln = true;
  // A line ended by CR LF ends at the CR.
  if (line_length > 0 && begin[line_length - 1] == '\r') --line_length;
  while (line_length > 0 && begin[line_length - 1] == ' ') --line_length;
  // TeX puts its end-of-line character at buffer[last]; a longer line is
  // cut to what fits.
  size_t room = first < buf_size ? buf_size - 1 - first : 0;
  size_t n = std::min(line_length, room);
  if (n > 0) std::memcpy(host->memory + buffer + first, begin, n);
  last = first + uint32_t(n);
  std::memcpy(host->memory + last_at, &last, 4);
  uint32_t max_buf_stack;
  std::memcpy(&max_buf_stack, host->memory + max_buf_stack_at, 4);
  if (last + 1 > max_buf_stack && last + 1 <= buf_size) {
    max_buf_stack = last + 1;
    std::memcpy(host->memory + max_buf_stack_at, &max_buf_stack, 4);
  }
  return 1;
}

namespace {

// The clock: the local time, or SOURCE_DATE_EPOCH (in UTC) when it is set,
// so that a build can make the same document twice.
std::tm now() {
  std::time_t t = std::time(nullptr);
  std::tm result{};
  if (const char *epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
    char *end = nullptr;
    long long v = std::strtoll(epoch, &end, 10);
    if (end && *end == '\0' && v >= 0) {
      t = std::time_t(v);
      gmtime_r(&t, &result);
      return result;
    }
  }
  localtime_r(&t, &result);
  return result;
}

}  // namespace

uint32_t Z_libraryZ_getCurrentMinutes(Z_library_instance_t *) {
  std::tm t = now();
  return uint32_t(60 * t.tm_hour + t.tm_min);
}
uint32_t Z_libraryZ_getCurrentDay(Z_library_instance_t *) { return uint32_t(now().tm_mday); }
uint32_t Z_libraryZ_getCurrentMonth(Z_library_instance_t *) { return uint32_t(now().tm_mon + 1); }
uint32_t Z_libraryZ_getCurrentYear(Z_library_instance_t *) { return uint32_t(now().tm_year + 1900); }

void Z_libraryZ_tex_final_end(Z_library_instance_t *host) { host->outcome->finished = true; }

}  // extern "C"

namespace drux::tex_engine {

MachineOutcome run_machine(const MachineRun &run) {
  std::lock_guard<std::mutex> hold(machine_lock);
  MachineOutcome outcome;
  Z_library_instance_t host;
  host.run = &run;
  host.outcome = &outcome;
  outcome.trap = drux_tex_machine_run(&host);
  if (outcome.trap != 0) outcome.trap_name = drux_tex_trap_name(outcome.trap);
  // Whatever the engine left open is finished: after a fatal error it does
  // not close its files itself.
  for (HostFile &f : host.files) {
    if (f.out) std::fclose(f.out);
    f.out = nullptr;
  }
  return outcome;
}

}  // namespace drux::tex_engine
