// Running the tools on a document inside the server: the files they open
// are served from the editor's texts (or read from disk once), what they
// would write goes nowhere, and their diagnostic records are collected.
#include "analysis.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "code_tool.h"
#include "driver.h"
#include "name_table.h"
#include "output_file.h"
#include "run_frame.h"
#include "source_reader.h"
#include "cross_references.h"

namespace lang_server {

namespace {

// Short names for the source and the change file, mapped back to the real
// files here: given to the tools instead of a path that they would take
// otherwise (with the classic limits, which refuse names of more than 55
// characters, or a path whose last part has no extension, to which the
// tools would add one).
constexpr const char source_alias[] = ".druxls-source.q";
constexpr const char change_alias[] = ".druxls-change.ch";

// The name a tool is given for the file at `path`: the path itself, unless
// an alias must stand for it.
std::string tool_file_name(const std::string &path, const char *alias) {
  const char *capacity_value = std::getenv("DRUXCAPACITY");
  size_t base = path.rfind('/');
  bool has_extension = path.find('.', base == std::string::npos ? 0 : base) != std::string::npos;
  if (!has_extension || value_sets_classic_limits(capacity_value)) return alias;
  return path;
}

// The largest file read from disk.
constexpr size_t max_file_size = size_t(1) << 26;

// The tools' state belongs to one run at a time: held around each run.
std::mutex tools_in_use;

// What a run is serving: set around each run.
struct run_context {
  analysis *serving = nullptr;
  open_texts *texts = nullptr;
  const std::atomic<bool> *abandon = nullptr;
  std::string directory;  // of the source: relative names are taken from here
  std::string *captured = nullptr;  // where written bytes go, when wanted
  size_t capture_limit = 0;
};
run_context context;

struct raw_record {
  diagnostic_severity severity;
  std::string message;
  bool echoed;
  diagnostic_location where;
  std::string subject;  // the full text of the section name it is about
  bool placed;
  std::vector<diagnostic_related> related;
  std::string suggestion;
};
std::vector<raw_record> *records = nullptr;

// The full text of a section name; no name is longer than the name memory
// in use.
std::string section_name_text(name_index p) {
  static std::string buffer;
  if (buffer.size() < size_t(byte_next) + 1) buffer.resize(size_t(byte_next) + 1);
  return std::string(buffer.data(), size_t(copy_section_name(buffer.data(), p)));
}

void collect_record(const diagnostic_record &record) {
  if (records == nullptr) return;
  raw_record raw{record.severity, record.message + record.note, record.echoed, record.where, {}, record.placed, record.related,
                 record.suggestion};
  if (record.subject > 0 && name_index(record.subject) < name_next) raw.subject = section_name_text(name_index(record.subject));
  records->push_back(std::move(raw));
}

// A text read through a stream of the C library.
struct memory_reader {
  const std::string *text;
  size_t pos;
};

ssize_t read_memory(void *cookie, char *buffer, size_t size) {
  auto *reader = static_cast<memory_reader *>(cookie);
  // An abandoned run finds the end of every file.
  if (context.abandon != nullptr && context.abandon->load(std::memory_order_relaxed)) return 0;
  size_t left = reader->text->size() - reader->pos;
  size_t n = size < left ? size : left;
  std::memcpy(buffer, reader->text->data() + reader->pos, n);
  reader->pos += n;
  return ssize_t(n);
}

int close_memory(void *cookie) {
  delete static_cast<memory_reader *>(cookie);
  return 0;
}

// The map the code tool's run records, when one is wanted.
tangle_map *recording = nullptr;

ssize_t write_nowhere(void *, const char *data, size_t size) {
  if (recording != nullptr && !recording->outputs.empty()) recording->outputs.back().text.append(data, size);
  if (context.captured != nullptr && context.captured->size() < context.capture_limit) {
    size_t room = context.capture_limit - context.captured->size();
    context.captured->append(data, size < room ? size : room);
  }
  return ssize_t(size);
}

std::string resolve_name(const char *name) {
  if (std::strcmp(name, source_alias) == 0) return context.serving->input.source_path;
  if (std::strcmp(name, change_alias) == 0) return context.serving->input.change_path;
  if (name[0] == '/') return normal_path(name);
  return normal_path(context.directory + "/" + name);
}

FILE *open_for_run(const char *name, const char *mode) {
  if (mode[0] != 'r') {
    if (recording != nullptr) {
      // The main output is about as long as the source: room for it at once.
      recording->outputs.push_back({name, {}, {}});
      if (recording->outputs.size() == 1) recording->outputs.back().text.reserve(context.serving->files[0]->text.size());
    }
    cookie_io_functions_t io{nullptr, write_nowhere, nullptr, nullptr};
    return fopencookie(nullptr, "w", io);
  }
  if (std::strcmp(name, null_device_name) == 0) return std::fopen(name, mode);
  int f = context.serving->load(resolve_name(name), context.texts);
  if (f < 0) {
    errno = ENOENT;
    return nullptr;
  }
  context.serving->opened_names[name] = f;
  cookie_io_functions_t io{read_memory, nullptr, nullptr, close_memory};
  FILE *file = fopencookie(new memory_reader{&context.serving->files[size_t(f)]->text, 0}, "r", io);
  return file;
}

void throw_run_ended(int status) { throw run_ended{status}; }

// The file of the line the code tool reads, cached by the name it was
// opened under.
int file_being_read() {
  static const analysis *cached_for = nullptr;
  static std::string cached_name;
  static int cached_file = -1;
  const std::string &name = reading_change ? change_name : input_names[include_level];
  if (cached_for != context.serving || cached_name != name) {
    auto opened = context.serving->opened_names.find(name);
    cached_for = context.serving;
    cached_name = name;
    cached_file = opened == context.serving->opened_names.end() ? -1 : opened->second;
  }
  return cached_file;
}

void note_token_read(uint32_t token, int t) {
  const char *start = code_tool::token_start;
  if (recording == nullptr || context.serving == nullptr || start < line_buf || start > line_end + 1) return;
  int file = file_being_read();
  if (file < 0) return;
  int line = (reading_change ? change_line_number : line_numbers[include_level]) - 1;
  int length = scan_pos > start && scan_pos <= line_end + 1 ? int(scan_pos - start) : 1;
  recording->read(token, file, line, int(start - line_buf), length,
                  t == code_tool::ctl_section_name || t == code_tool::ctl_output_macros);
}

void note_token_written(uint32_t token) {
  if (recording != nullptr && !recording->outputs.empty()) recording->written(token, recording->outputs.back().text.size() + c_file.fill);
}

// Sets the process up for runs inside it, once: quiet, records collected,
// files through open_for_run, the end of a run thrown.
void prepare_process() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  // The tools' stores are large blocks mapped apart from the heap, touched
  // only as far as a run needs them, and kept from one run to the next
  // (cleared as far as they were touched), since a fault on every page a
  // run touches costs more than the clearing.  What the analyses build
  // comes from the heap, whose freed memory the next run takes up again
  // rather than fresh pages.
  keep_released_blocks = true;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  terminal_silenced = true;
  remove_diagnostic_consumer(print_diagnostic);
  add_diagnostic_consumer(collect_record);
  file_open_hook = open_for_run;
  run_exit_hook = throw_run_ended;
}

std::string directory_of(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// The context of one run on an analysis, cleared when the run is over:
// nothing keeps pointing at the analysis or the texts it read (a hover's
// replay and its texts are locals).
class serving_scope {
 public:
  serving_scope(analysis &a, open_texts *texts, const std::atomic<bool> *abandon) {
    context = run_context{&a, texts, abandon, directory_of(a.input.source_path), nullptr, 0};
  }
  ~serving_scope() { context = run_context{}; }
  serving_scope(const serving_scope &) = delete;
  serving_scope &operator=(const serving_scope &) = delete;
};

// Texts from which on the memory a run leaves behind goes back to the
// system: tens of megabytes, against a few milliseconds of page faults for
// the next run, which takes hundreds.
constexpr size_t large_texts = size_t(2) << 20;

// Before a run: on large texts the stores down to 64 KB are mapped blocks,
// whose pages go back after the run; on others only the large ones are, and
// the smaller stores stay warm in the heap for the next run.
void size_stores_for(size_t text_bytes) {
  mapped_block_size = text_bytes >= large_texts ? size_t(64) << 10 : default_mapped_block_size;
}

// One run of a tool with the document's names, its records collected.
// The documentation tool keeps its index's cross-references (option x)
// for the identifiers; the code tool has no index.
template <typename Run>
void run_tool(analysis &a, open_texts *texts, const std::atomic<bool> *abandon, std::vector<raw_record> *into,
              Run run_passes, bool with_index = false) {
  prepare_process();
  size_stores_for(a.text_bytes());
  serving_scope serving(a, texts, abandon);
  std::string source = tool_file_name(a.input.source_path, source_alias);
  std::string change = a.input.change_path.empty() ? "-" : tool_file_name(a.input.change_path, change_alias);
  std::string options = with_index ? "-bhp" : "-bhpx";
  char *argv[] = {const_cast<char *>("druxls"), options.data(), source.data(), change.data(), nullptr};
  records = into;
  try {
    run_passes(4, argv);
  } catch (const run_ended &) {
  }
  records = nullptr;
  // The tools leave their input streams open at the end of a run; they read
  // texts that may not outlive it (a hover's replay), so close them now.
  reset_source_reader();
}

// "\n! Message" -> "Message".
std::string plain_message(const std::string &message) {
  size_t start = message.find_first_not_of("\n ");
  if (start == std::string::npos) return "";
  if (message.compare(start, 2, "! ") == 0) start += 2;
  std::string text = message.substr(start);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  return text;
}

// The documentation tool's section names and their cross-references, read
// from the name table while its run's tables are still there.
void read_section_names(std::vector<section_name_info> &names) {
  std::vector<name_index> stack;
  if (section_root() != 0) stack.push_back(section_root());
  while (!stack.empty()) {
    name_index p = stack.back();
    stack.pop_back();
    if (p == 0 || p >= name_next) continue;
    section_name_info info;
    info.text = section_name_text(p);
    info.abbreviated = name_abbreviated(p);
    int guard = 0;
    for (int r = doc_tool::refs_of(p); r != 0 && r <= doc_tool::ref_next && guard < int(capacity[setting_cross_reference]); r = doc_tool::ref_memory[r].next, guard++) {
      int n = doc_tool::ref_memory[r].number;
      if (n >= doc_tool::ref_output_file) continue;
      if (n >= doc_tool::ref_defined) {
        info.defined.push_back(n - doc_tool::ref_defined);
      } else if (n >= doc_tool::ref_cited) {
        info.cited.push_back(n - doc_tool::ref_cited);
      } else {
        info.used.push_back(n);
      }
    }
    for (auto *list : {&info.defined, &info.used, &info.cited}) std::sort(list->begin(), list->end());
    names.push_back(std::move(info));
    stack.push_back(name_dir[p].right);
    stack.push_back(name_dir[p].chain);
  }
}

// The identifiers of the documentation tool's name table and their index
// entries, read while its run's tables are still there.  Index entries
// ("@^", "@.", "@:") have kinds of their own and are left out.
void read_identifiers(std::vector<identifier_info> &identifiers) {
  for (int h = 0; h < hash_size; h++) {
    int guard = 0;
    for (name_index p = hash_heads[h]; p != 0 && p < name_next && guard < int(name_next); p = name_dir[p].chain, guard++) {
      int kind = doc_tool::kind_of(p);
      if (kind == doc_tool::kind_roman || kind == doc_tool::kind_wildcard || kind == doc_tool::kind_typewriter) continue;
      identifier_info info;
      info.text.assign(name_chars(p), size_t(name_length(p)));
      info.keyword = kind > doc_tool::kind_custom;
      info.reserved = info.keyword && p < doc_tool::reserved_words_end;
      int records = 0;
      for (int r = doc_tool::refs_of(p); r > 0 && r <= doc_tool::ref_next && records < int(capacity[setting_cross_reference]);
           r = doc_tool::ref_memory[r].next, records++) {
        int n = doc_tool::ref_memory[r].number;
        if (n >= doc_tool::ref_output_file || n < 0) continue;
        (n >= doc_tool::ref_defined ? info.defined : info.used).push_back(n >= doc_tool::ref_defined ? n - doc_tool::ref_defined : n);
      }
      for (auto *list : {&info.defined, &info.used}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
      }
      identifiers.push_back(std::move(info));
    }
  }
}

// Where the change entries matched, while the walk over the input runs.
void note_change_match(const char *file, int line, int change_line) {
  analysis *walked = context.serving;
  if (walked == nullptr) return;
  auto opened = walked->opened_names.find(file);
  if (opened == walked->opened_names.end()) return;
  walked->change_matches.push_back({change_line - 1, opened->second, line - 1});
}

}  // namespace

std::string normal_path(const std::string &path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(i, slash - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = slash + 1;
  }
  std::string result;
  for (const std::string &part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

void give_back_memory(size_t text_bytes) {
  if (text_bytes >= large_texts) malloc_trim(0);
}

void give_back_store_pages(size_t text_bytes) {
  if (text_bytes >= large_texts) drop_store_pages();
}

size_t analysis::text_bytes() const {
  size_t bytes = 0;
  for (const auto &file : files) bytes += file->text.size();
  return bytes;
}

int analysis::file_of(const std::string &path) const {
  for (size_t i = 0; i < files.size(); i++) {
    if (files[i]->path == path) return int(i);
  }
  return -1;
}

std::shared_ptr<source_file> make_source_file(std::string path, std::string text) {
  auto file = std::make_shared<source_file>();
  file->path = std::move(path);
  file->text = std::move(text);
  file->lines = line_index(file->text);
  return file;
}

int analysis::load(const std::string &path, open_texts *texts) {
  int known = file_of(path);
  if (known >= 0) return known;
  auto open = texts == nullptr ? open_texts::iterator() : texts->find(path);
  if (texts != nullptr && open != texts->end() && open->second != nullptr) {
    // The editor's text, shared as it is: a second opening finds it among files.
    files.push_back(open->second);
    return int(files.size()) - 1;
  }
  // Only regular files: a directory or a device would never end.
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || size_t(status.st_size) > max_file_size) return -1;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return -1;
  std::string text;
  char block[1 << 16];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, f)) > 0 && text.size() < max_file_size) text.append(block, got);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return -1;
  files.push_back(make_source_file(path, std::move(text)));
  return int(files.size()) - 1;
}

std::unique_ptr<analysis> analysis::run(const analysis_input &input, open_texts &texts,
                                        const std::atomic<bool> *abandon) {
  std::lock_guard<std::mutex> tools(tools_in_use);
  auto a = std::make_unique<analysis>();
  a->input = input;
  a->load(input.source_path, &texts);
  if (a->files.empty()) {
    // The source itself cannot be read: an empty file stands for it.
    auto empty = std::make_shared<source_file>();
    empty->path = input.source_path;
    a->files.push_back(std::move(empty));
  }
  std::vector<raw_record> found;
  {
    // The code tool's run records the map of what it writes, when it is wanted.
    auto map = input.map_tangled ? std::make_shared<tangle_map>() : nullptr;
    if (map != nullptr) map->expect(a->files[0]->text.size());
    recording = map.get();
    if (map != nullptr) {
      code_tool::token_read_hook = note_token_read;
      code_tool::token_written_hook = note_token_written;
    }
    run_tool(*a, &texts, abandon, &found, [](int argc, char **argv) { code_tool::run_code_passes(argc, argv, 2); });
    code_tool::token_read_hook = nullptr;
    code_tool::token_written_hook = nullptr;
    recording = nullptr;
    if (map != nullptr) {
      map->finish();
      a->tangled = std::move(map);
    }
  }
  // Nothing of the code tool's run is read again: its stores' pages, and
  // what it freed, are not kept while the documentation tool runs.
  give_back_store_pages(a->text_bytes());
  give_back_memory(a->text_bytes());
  int passes = input.doc_passes;
  run_tool(
      *a, &texts, abandon, &found,
      [&a, passes](int argc, char **argv) {
        try {
          doc_tool::run_doc_passes(argc, argv, passes);
        } catch (const run_ended &) {
          read_section_names(a->names);
          read_identifiers(a->identifiers);
          throw;
        }
        read_section_names(a->names);
        read_identifiers(a->identifiers);
      },
      true);
  a->index_names();
  give_back_memory(a->text_bytes());  // what the documentation tool's run freed
  auto change = a->input.change_path.empty() ? a->opened_names.end()
                                             : a->opened_names.find(tool_file_name(a->input.change_path, change_alias));
  if (change != a->opened_names.end()) a->change_file = change->second;
  // The walk over the merged lines that finds the sections and the places
  // of the names; the documentation tool's names and settings are still set.
  {
    serving_scope serving(*a, &texts, abandon);
    change_match_hook = note_change_match;
    try {
      reset_source_reader();
      open_sources();
      a->scan_sections();
    } catch (const run_ended &) {
    }
    // No stream stays open on this analysis's texts once the walk is done.
    reset_source_reader();
    change_match_hook = nullptr;
  }

  // The span of a record's own place, when it gives what it is about: from
  // where that begins to where the reader stood.
  auto placed_span = [&a](const diagnostic_location &where, bool placed) -> std::optional<text_span> {
    auto opened = a->opened_names.find(where.file);
    if (!placed || where.start < 0 || where.line <= 0 || where.origin == origin_none || opened == a->opened_names.end()) {
      return std::nullopt;
    }
    int length = int(where.echo.size());
    if (length > 0 && where.echo.back() == '|') length--;
    int last = std::clamp(where.mark, 0, length);
    int first = std::min(where.start, last);
    return text_span{opened->second, where.line - 1, first, last};
  };
  // A name that is never defined: the code tool's error says it; the
  // documentation tool's warning about the same name would say it again.
  std::vector<std::string> not_present;
  for (raw_record &r : found) {
    std::string message = plain_message(r.message);
    if (message.empty()) continue;
    if (!r.subject.empty()) {
      if (message.starts_with("Not present: ")) not_present.push_back(r.subject);
      if (message.starts_with("Never defined: ") &&
          std::find(not_present.begin(), not_present.end(), r.subject) != not_present.end()) {
        continue;
      }
    }
    std::vector<text_span> places;
    // A record that gives what it is about (a use of a name, the start of
    // an unterminated name) stands there, with its notes at their places.
    std::optional<text_span> own = placed_span(r.where, r.placed);
    if (own) {
      places.push_back(*own);
    } else if (!r.subject.empty()) {
      int name = a->resolve(r.subject, false);
      for (const name_occurrence &o : a->occurrences) {
        if (o.name == name && name >= 0) places.push_back(o.span);
      }
    }
    if (places.empty()) {
      text_span span;
      auto opened = a->opened_names.find(r.where.file);
      if (r.where.origin != origin_none && opened != a->opened_names.end()) {
        span.file = opened->second;
        span.line = r.where.line > 0 ? r.where.line - 1 : 0;
        int length = int(r.where.echo.size());
        if (length > 0 && r.where.echo.back() == '|') length--;
        int mark = std::min(r.where.mark, length);
        if (mark == 0 || !r.echoed) {
          span.first = 0;
          span.last = length;
        } else {
          // The word just read when the message came.
          int first = mark - 1;
          while (first > 0 && r.where.echo[size_t(first) - 1] != ' ' && r.where.echo[size_t(first) - 1] != '\t') first--;
          span.first = first;
          span.last = mark;
        }
      }
      places.push_back(span);
    }
    for (const text_span &span : places) {
      bool seen = false;
      for (const found_diagnostic &d : a->diagnostics) {
        if (d.span.file == span.file && d.span.line == span.line && d.span.first == span.first && d.message == message) seen = true;
      }
      if (seen) continue;
      found_diagnostic d{span, r.severity, message, {}, {}};
      for (const diagnostic_related &note : r.related) {
        if (std::optional<text_span> at = placed_span(note.where, true)) d.related.push_back({*at, note.message});
      }
      if (own) d.suggestion = r.suggestion;
      a->diagnostics.push_back(std::move(d));
    }
  }
  give_back_store_pages(a->text_bytes());
  return a;
}

int analysis::identifier_named(std::string_view text) const {
  auto found = identifier_index_.find(text);
  return found == identifier_index_.end() ? -1 : found->second;
}

void analysis::index_names() {
  identifier_index_.reserve(identifiers.size());
  for (size_t i = 0; i < identifiers.size(); i++) identifier_index_.emplace(identifiers[i].text, int(i));
  sorted_names_.resize(names.size());
  for (size_t i = 0; i < names.size(); i++) sorted_names_[i] = int(i);
  std::sort(sorted_names_.begin(), sorted_names_.end(), [this](int x, int y) { return names[size_t(x)].text < names[size_t(y)].text; });
}

int analysis::resolve(const std::string &typed, bool abbreviated) const {
  auto at = std::lower_bound(sorted_names_.begin(), sorted_names_.end(), typed,
                             [this](int n, const std::string &t) { return names[size_t(n)].text < t; });
  if (at != sorted_names_.end()) {
    const section_name_info &found = names[size_t(*at)];
    if (found.text == typed || (abbreviated && found.text.starts_with(typed))) return *at;
  }
  // A name stored only as an abbreviation that the typed text extends.
  for (size_t i = 0; i < names.size(); i++) {
    if (names[i].abbreviated && typed.starts_with(names[i].text)) return int(i);
  }
  return -1;
}

std::optional<std::string> analysis::expand(int name, int max_lines) const {
  if (name < 0 || size_t(name) >= names.size()) return "";
  auto made = expanded_.find({name, max_lines});
  if (made != expanded_.end()) return made->second;
  std::unique_lock<std::mutex> tools(tools_in_use, std::try_to_lock);
  if (!tools.owns_lock()) return std::nullopt;
  std::string written;
  // The run reads the files this analysis read, as they were then: the
  // replay shares them, and reads any other from disk as this one did.
  analysis replay;
  replay.input = input;
  replay.files = files;
  const section_name_info &wanted = names[size_t(name)];
  run_tool(replay, nullptr, nullptr, nullptr, [&](int argc, char **argv) {
    code_tool::run_code_passes(argc, argv, 1);
    std::string text = wanted.text;
    if (text.empty()) return;
    name_index p = lookup_section_name(text.data(), text.data() + text.size() - 1, wanted.abbreviated);
    if (p == 0) return;
    context.captured = &written;
    context.capture_limit = size_t(max_lines) * 200 + 4096;
    source_open = false;
    code_tool::reset_code_output();
    try {
      if (open_output(c_file, "hover.c")) {
        code_tool::write_named_code(p);
        close_output(c_file);
      }
    } catch (const run_ended &) {
    }
    context.captured = nullptr;
  });
  give_back_store_pages(text_bytes());
  // Line directives point back into the source: not wanted here.
  std::string shown;
  int lines = 0;
  size_t i = 0;
  while (i < written.size() && lines < max_lines) {
    size_t end = written.find('\n', i);
    if (end == std::string::npos) end = written.size();
    std::string line = written.substr(i, end - i);
    if (line.compare(0, 6, "#line ") != 0) {
      shown += line + "\n";
      lines++;
    }
    i = end + 1;
  }
  while (!shown.empty() && shown[0] == '\n') shown.erase(0, 1);
  expanded_.emplace(std::make_pair(name, max_lines), shown);
  return shown;
}

}  // namespace lang_server
