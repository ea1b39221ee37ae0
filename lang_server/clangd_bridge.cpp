// The bridge to clangd: a child process on a pair of pipes, a thread that
// reads what it sends, and the mapping of places between the literate
// source and the tangled program.
#include "clangd_bridge.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lang_server {

namespace {

// A missing key, or a value that is no object, gives a shared null, so calls can be nested:
// field(field(d, "range"), "start") ends in null instead of throwing. The reference points into
// the object given, which has to outlive it.
const json &field(const json &object, const char *key) {
  static const json missing;
  if (!object.is_object()) return missing;
  auto found = object.find(key);
  return found == object.end() ? missing : *found;
}

// The program's path: as given when it holds a slash, else the first
// executable of that name along PATH.
std::string find_program(const std::string &name) {
  // With a slash in it the name is not searched for, only checked for being executable. An empty
  // result means not found, and start() and wanted() test for that.
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
  const char *path = std::getenv("PATH");
  std::string dirs = path == nullptr ? "/usr/bin:/bin" : path;
  size_t i = 0;
  // The bound is inclusive so that an empty last entry counts: in "/usr/bin:" the second round
  // starts at 9, the size, and yields an empty name, which stands for the current directory.
  while (i <= dirs.size()) {
    size_t colon = dirs.find(':', i);
    if (colon == std::string::npos) colon = dirs.size();
    std::string dir = dirs.substr(i, colon - i);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    struct stat status;
    // Directories pass the X_OK test too, so the candidate must also be a regular file.
    if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    i = colon + 1;
  }
  return "";
}

// "/w/foo.w" gives "/w"; "/foo.w" and a path without a slash both give "/".
std::string directory_of(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_white_space_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The byte offset of a position in an output, when it is in the text.
std::optional<size_t> offset_in(const tangled_output &out, const json &position) {
  // Lines and columns count from 0 and columns are bytes, as agreed with clangd in start(). A
  // column equal to the line's length is accepted, since the end of a range may stand there; one
  // further on is refused.
  const json &line = field(position, "line");
  const json &character = field(position, "character");
  if (!line.is_number_integer() || !character.is_number_integer()) return std::nullopt;
  long long l = line.get<long long>(), c = character.get<long long>();
  if (l < 0 || l >= out.lines.line_count() || c < 0 || size_t(c) > out.lines.line(out.text, int(l)).size()) return std::nullopt;
  return out.lines.line_start(int(l)) + size_t(c);
}

bool extension_is_cpp(const std::string &path) { return !path.ends_with(".c") && !path.ends_with(".h"); }

// The stream is closed before it is tested, so that an error in the last flush is reported as
// well. The result becomes the "written" mark of an output in update().
bool write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return bool(out);
}

constexpr uint64_t hash_prime = 1099511628211ull;

}  // namespace

// The second argument carries the hash on from an earlier piece, so hashing a file block by block
// gives the same value as hashing its text at once. stretch_replaced() depends on this.
uint64_t text_hash(std::string_view text, uint64_t h) {
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * hash_prime;
  return h;
}

// Compares the file on disk, which should hold the text clangd was last sent, with the new text,
// and returns the one stretch that differs. For "int a;" becoming "int ab;" start and end are both
// 5 and new_end is 6: a "b" put in at 5. Size and hash are those of the text sent before; if the
// file does not match them the result is empty and send_text() sends the whole text.
std::optional<replaced_stretch> stretch_replaced(const std::string &path, size_t size, uint64_t hash, const std::string &text,
                                                 const line_index &lines) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // One pass over the file: its hash, the first byte that differs from the
  // new text, and the last one that differs from the new text's byte as far
  // from its end.
  const long long shift = (long long)text.size() - (long long)size;
  // Hashing nothing gives the starting value, which the blocks then carry on from.
  uint64_t h = text_hash({});
  size_t read_bytes = 0, first_different = std::string::npos;
  long long last_different = -1;
  unsigned char first_different_byte = 0;
  char block[1 << 16];
  ssize_t got = 0;
  // An interrupted read comes round again with got at -1, which the checks inside the loop pass
  // over.
  while ((got = ::read(fd, block, sizeof block)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) h = text_hash(std::string_view(block, size_t(got)), h);
    for (ssize_t i = 0; i < got; i++) {
      unsigned char c = static_cast<unsigned char>(block[i]);
      size_t at = read_bytes + size_t(i);
      if (first_different == std::string::npos && (at >= text.size() || static_cast<unsigned char>(text[at]) != c)) {
        first_different = at;
        first_different_byte = c;
      }
      // The same byte counted from the end: with the new text one byte longer, byte 4 of the file
      // is held against byte 5 of the new text. The last mismatch found this way bounds the common
      // tail.
      long long there = (long long)at + shift;
      if (there < 0 || static_cast<unsigned char>(text[size_t(there)]) != c) last_different = (long long)at;
    }
    if (got > 0) read_bytes += size_t(got);
  }
  // The positions worked out below are sent as places in clangd's copy, so they hold only if the
  // file is byte for byte what clangd was sent.
  if (got < 0 || read_bytes != size || h != hash) {
    ::close(fd);
    return std::nullopt;
  }
  size_t shorter = std::min(size, text.size());
  replaced_stretch r;
  // No difference means that the new text begins with the whole file, so the stretch starts at the
  // file's end.
  r.start = first_different == std::string::npos ? size : first_different;
  size_t common_end = size - size_t(last_different + 1);
  // The common start and the common end must not overlap. For "aa" becoming "aaa" both are 2 bytes
  // long; the tail is cut to 0, which leaves an insertion of one "a" at 2.
  common_end = std::min(common_end, shorter - std::min(r.start, shorter));
  // Whole characters of UTF-8 on both sides; the bytes before the stretch
  // and after it are the new text's too.
  auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  // If the first differing byte is inside a character, the stretch moves back to that character's
  // first byte. When C3 A9 becomes C3 A8 the difference is at the second byte, but the stretch
  // starts at the first.
  if (r.start < size && continuation(first_different_byte)) {
    r.start--;
    while (r.start > 0 && continuation(static_cast<unsigned char>(text[r.start]))) r.start--;
  }
  while (common_end > 0 && continuation(static_cast<unsigned char>(text[text.size() - common_end]))) common_end--;
  // The same tail is taken off both texts, so end counts in the old text and new_end in the new
  // one, while start serves for both.
  r.end = size - common_end;
  r.new_end = text.size() - common_end;
  // Lines: up to the start from the new text's index; within the stretch
  // from the file, read again (usually a few bytes).
  r.start_line = size_t(lines.line_of(r.start));
  // Before the start both texts are the same, so the new text's line index is right for the old
  // text too. Past it only the old bytes tell where lines end, hence the second read below.
  size_t line_start = lines.line_start(int(r.start_line));
  r.start_column = r.start - line_start;
  r.end_line = r.start_line;
  size_t end_line_start = line_start;
  // Counts the line breaks that are being replaced. The end of the range has to be given in the
  // old text's lines, and deleting two lines moves end_line two past start_line.
  for (size_t at = r.start; at < r.end;) {
    ssize_t n = ::pread(fd, block, std::min(sizeof block, r.end - at), off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return std::nullopt;
    }
    for (ssize_t i = 0; i < n; i++) {
      if (block[i] == '\n') {
        r.end_line++;
        // The byte after the line break starts the next line; the last such place is what
        // end_column is measured from.
        end_line_start = at + size_t(i) + 1;
      }
    }
    at += size_t(n);
  }
  r.end_column = r.end - end_line_start;
  ::close(fd);
  return r;
}

namespace {

// A shell-like command line split into words: blanks separate, quotes and
// backslashes group.
std::vector<std::string> split_command(const std::string &command) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from the word's text so that an empty pair of quotes still makes a word, though an
  // empty one.
  bool in_word = false;
  char quote = 0;
  for (size_t i = 0; i < command.size(); i++) {
    char c = command[i];
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else if (c == '\\' && quote == '"' && i + 1 < command.size()) {
        // Between double quotes a backslash gives way to the character after it; between single
        // quotes it is an ordinary character.
        word += command[++i];
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == '\\' && i + 1 < command.size()) {
      word += command[++i];
      in_word = true;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// The project's compile_commands.json: the one named, or the first found
// in the source's directory or above, or in a "build" directory there.
std::string find_compile_commands(const std::string &given, const std::string &source_directory) {
  namespace fs = std::filesystem;
  // Given to the file system calls so that an unreadable or missing path counts as "not there"
  // instead of throwing.
  std::error_code error;
  // A path given by the user is final: if it names no file the result is empty, and the
  // directories above are not searched. A relative one is taken from the source's directory, and a
  // directory stands for the compile_commands.json in it.
  if (!given.empty()) {
    fs::path named = given[0] == '/' ? fs::path(given) : fs::path(source_directory) / given;
    if (fs::is_directory(named, error)) named /= "compile_commands.json";
    return fs::is_regular_file(named, error) ? named.string() : "";
  }
  for (fs::path dir = source_directory;; dir = dir.parent_path()) {
    for (const fs::path &candidate : {dir / "compile_commands.json", dir / "build" / "compile_commands.json"}) {
      if (fs::is_regular_file(candidate, error)) return candidate.string();
    }
    // The root directory is its own parent, and a relative path ends up empty; either ends the
    // climb, after its own candidates have been tried.
    if (dir == dir.parent_path() || dir.empty()) break;
  }
  return "";
}

}  // namespace

// "clangd" may be a boolean, which switches the bridge on or off, or a string, which names the
// program; an empty string switches it off. Values of another type leave the settings' defaults,
// and flags that are not strings are dropped.
clangd_settings decode_clangd_settings(const json &options) {
  clangd_settings settings;
  const json &program = field(options, "clangd");
  if (program.is_boolean()) settings.enabled = program.get<bool>();
  if (program.is_string()) {
    settings.program = program.get<std::string>();
    settings.enabled = !settings.program.empty();
  }
  const json &commands = field(options, "compileCommands");
  if (commands.is_string()) settings.compile_commands = commands.get<std::string>();
  const json &flags = field(options, "compileFlags");
  if (flags.is_array()) {
    settings.compile_flags.emplace();
    for (const json &flag : flags) {
      if (flag.is_string()) settings.compile_flags->push_back(flag.get<std::string>());
    }
  }
  return settings;
}

clangd_bridge::clangd_bridge() {
  int fds[2];
  // The reader thread writes a byte here to wake the thread that calls take_news(). Reading must
  // not block, as take_news() reads until nothing is left; a write to a full pipe may fail, since
  // the pipe is readable already.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_ = fds[0];
    wake_write_ = fds[1];
  }
}

clangd_bridge::~clangd_bridge() {
  // This has to come first: the reader thread's last act is to write to the wake pipe, and stop()
  // waits for that thread.
  stop();
  if (wake_read_ >= 0) ::close(wake_read_);
  if (wake_write_ >= 0) ::close(wake_write_);
}

// Before the first start this only looks for the program and launches nothing; after it, the
// answer is whether clangd is running.
bool clangd_bridge::wanted() const {
  if (tried_) return running();
  return settings_.enabled && !find_program(settings_.program).empty();
}

bool clangd_bridge::start() {
  // Set before anything can fail, so that update() does not try to start clangd again after a
  // failure.
  tried_ = true;
  if (!settings_.enabled) {
    log_ = "druxls: the C features are off (clangd is turned off by the initialization option \"clangd\")";
    return false;
  }
  std::string program = find_program(settings_.program);
  if (program.empty()) {
    log_ = "druxls: the C features are off: no clangd found (\"" + settings_.program + "\")";
    return false;
  }
  // A relative TMPDIR is passed over, because the path goes into URIs and has to hold after the
  // child changes its directory.
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/druxls-XXXXXX";
  // mkdtemp replaces the X's in the string itself, so the pattern then holds the name of the
  // directory made.
  if (::mkdtemp(pattern.data()) == nullptr) {
    log_ = "druxls: the C features are off: no temporary directory could be made";
    return false;
  }
  // From here on stop() removes the directory, even if no child was ever started.
  temp_ = pattern;
  // "in" is clangd's standard input and "out" its standard output; the server keeps in[1] and
  // out[0]. The descriptors close on exec, while the copies dup2 makes in the child stay open.
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return false;
  }
  // A clangd that ends while it is written to must not end the server.
  ::signal(SIGPIPE, SIG_IGN);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    // What clangd logs on its standard error is discarded; its messages come over standard output
    // only.
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 2);
    // The child leaves with _exit, which neither runs the server's exit handlers nor flushes its
    // copied stream buffers a second time.
    if (::chdir(temp_.c_str()) != 0) _exit(127);
    const char *argv[] = {program.c_str(), "--log=error", "--background-index=false", "--pch-storage=memory", nullptr};
    ::execv(program.c_str(), const_cast<char *const *>(argv));
    _exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // The child's ends are closed before this test, so a failed fork leaves none open. The server
  // must not keep out[1]: while it held that end the reader would never see the end of clangd's
  // output.
  if (pid < 0) {
    ::close(in[1]);
    ::close(out[0]);
    return false;
  }
  child_ = pid;
  to_child_ = in[1];
  from_child_ = out[0];
  // The reader has to run before the first call(), which waits for an answer that only read_loop()
  // can deliver.
  reader_ = std::thread([this] { read_loop(); });
  // UTF-8 positions make columns plain byte counts, which offset_in() and stretch_replaced() build
  // on. The version in the diagnostics lets take_news() drop old ones, inline code actions bring
  // the fixes mapped_fixes() reads, and without snippets completions are plain text.
  json capabilities{
      {"offsetEncoding", {"utf-8"}},
      {"general", {{"positionEncodings", {"utf-8"}}}},
      {"textDocument",
       {{"publishDiagnostics", {{"versionSupport", true}, {"codeActionsInline", true}, {"relatedInformation", true}}},
        {"hover", {{"contentFormat", {"markdown", "plaintext"}}}},
        {"completion", {{"completionItem", {{"snippetSupport", false}}}}}}}};
  // Twenty seconds at most; a timeout and an early end of clangd both come back as an object
  // without "result".
  json init = call("initialize", json{{"processId", ::getpid()}, {"rootUri", uri_of_path(temp_)}, {"capabilities", capabilities}}, 20000);
  if (!init.contains("result")) {
    log_ = "druxls: the C features are off: clangd (" + program + ") did not answer";
    stop();
    dead_ = true;
    return false;
  }
  // The protocol wants this notification after the answer to "initialize" and before other
  // traffic, so no document is opened earlier.
  send(json{{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}});
  log_ = "druxls: the C features come from " + program;
  return true;
}

// The order matters: clangd is asked to leave and its input closed, then it is waited for or
// killed, and only then is the reader joined, as its read ends when clangd's side of the pipe
// closes. The pipe the reader uses is closed after the join. Each step resets its field, so a
// second call finds nothing left to do.
void clangd_bridge::stop() {
  if (child_ > 0) {
    if (to_child_ >= 0) {
      send(json{{"jsonrpc", "2.0"}, {"id", next_id_++}, {"method", "shutdown"}, {"params", nullptr}});
      send(json{{"jsonrpc", "2.0"}, {"method", "exit"}, {"params", nullptr}});
      ::close(to_child_);
      to_child_ = -1;
    }
    // A moment to end by itself, then ended.
    int status = 0;
    bool ended = false;
    // Fifty rounds of 10 ms: about half a second before it is killed.
    for (int i = 0; i < 50 && !ended; i++) {
      ended = ::waitpid(child_, &status, WNOHANG) == child_;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, &status, 0);
    }
    child_ = -1;
  }
  if (reader_.joinable()) reader_.join();
  if (from_child_ >= 0) ::close(from_child_);
  from_child_ = -1;
  if (!temp_.empty()) {
    std::error_code error;
    std::filesystem::remove_all(temp_, error);
    temp_.clear();
  }
}

void clangd_bridge::send(const json &message) {
  // The caller's thread and the reader thread, which answers clangd's requests, both send. The
  // lock covers the whole message, so that two of them cannot mix on the pipe.
  std::lock_guard<std::mutex> lock(write_mutex_);
  if (to_child_ < 0) return;
  // Bytes that are not valid UTF-8 are replaced; by default dump() would throw on them.
  std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
  std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  size_t done = 0;
  // A pipe may take only part of a message, so the rest is written in further rounds. With SIGPIPE
  // ignored, a clangd that has gone shows up as a failed write.
  while (done < framed.size()) {
    ssize_t n = ::write(to_child_, framed.data() + done, framed.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      dead_ = true;
      return;
    }
    done += size_t(n);
  }
}

// Sends a request and blocks until the reader thread has filed the answer under its id, clangd has
// ended or the time is up. In the last two cases the result is an empty object, so callers test
// for "result".
json clangd_bridge::call(const std::string &method, json params, int timeout_ms) {
  long long id;
  {
    // The lock is let go before sending. A write may block on a full pipe, and the reader needs
    // this mutex to keep taking clangd's output meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    id = next_id_++;
  }
  send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
  std::unique_lock<std::mutex> lock(mutex_);
  // One deadline for the whole wait: wake-ups for other requests' answers do not extend it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (responses_.count(id) == 0 && !ended_) {
    if (answered_.wait_until(lock, deadline) == std::cv_status::timeout) break;
  }
  // Looked up again even after a timeout, so an answer that came in at the last moment is still
  // used.
  auto found = responses_.find(id);
  if (found == responses_.end()) {
    // Too late: clangd is told to drop it, and its answer is not kept.
    lock.unlock();
    send(json{{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", id}}}});
    return json::object();
  }
  json response = std::move(found->second);
  responses_.erase(found);
  return response;
}

// Runs on the reader thread. Answers go to responses_ for call(), diagnostics to notifications_
// for take_news(), and clangd's own requests are answered on the spot; other notifications are
// dropped. The programs are not touched here, so they need no lock.
void clangd_bridge::read_loop() {
  std::string buffer;
  char block[1 << 16];
  auto wake = [this] {
    char signal = 1;
    while (::write(wake_write_, &signal, 1) < 0 && errno == EINTR) {
    }
  };
  for (;;) {
    // Whole messages in the buffer first.
    size_t header_end;
    while ((header_end = buffer.find("\r\n\r\n")) != std::string::npos) {
      // A header block without a length cannot be framed; it is dropped up to its blank line and
      // the search goes on behind it.
      size_t length_at = buffer.find("Content-Length:");
      if (length_at == std::string::npos || length_at > header_end) {
        buffer.erase(0, header_end + 4);
        continue;
      }
      // 15 is the length of "Content-Length:"; strtoull skips the blank after it.
      size_t length = std::strtoull(buffer.c_str() + length_at + 15, nullptr, 10);
      // The body is not all here yet. The header stays in the buffer and is read again once more
      // bytes have come.
      if (buffer.size() < header_end + 4 + length) break;
      // Parsing does not throw: a broken body gives a value that is not an object and is skipped,
      // while the framing stays in step because the length was already known.
      json message = json::parse(buffer.substr(header_end + 4, length), nullptr, false);
      buffer.erase(0, header_end + 4 + length);
      if (!message.is_object()) continue;
      bool has_method = message.contains("method");
      if (message.contains("id") && !has_method) {
        const json &id = message["id"];
        if (!id.is_number_integer()) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        responses_[id.get<long long>()] = std::move(message);
        // All waiters are woken, and each looks for its own id.
        answered_.notify_all();
      } else if (has_method && message.contains("id")) {
        // A request of clangd's (progress, registrations): agreed to.
        send(json{{"jsonrpc", "2.0"}, {"id", message["id"]}, {"result", nullptr}});
      } else if (has_method && message["method"] == "textDocument/publishDiagnostics") {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          notifications_.push_back(std::move(message));
        }
        // The message is filed before the wake byte is written, so whoever wakes up finds it.
        wake();
      }
    }
    ssize_t n = ::read(from_child_, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of clangd's output, less than zero a failed read; both end the thread's
    // work.
    if (n <= 0) break;
    buffer.append(block, size_t(n));
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Releases calls still waiting, which would otherwise sit out their timeouts. The wake after
    // it lets take_news() notice the end.
    ended_ = true;
    answered_.notify_all();
  }
  wake();
}

// Writes a compile_commands.json with a single entry into the program's private directory, where
// clangd looks for it beside the main file. The options come from the project's own entry for the
// C file if there is one, else from the settings.
void clangd_bridge::write_compile_commands(program_state &p, const std::string &root) {
  std::string source_directory = directory_of(root);
  std::string directory = source_directory;
  std::vector<std::string> arguments;
  std::string commands = find_compile_commands(settings_.compile_commands, source_directory);
  std::string wanted = base_of(p.main_path);
  if (!commands.empty()) {
    std::ifstream in(commands);
    std::stringstream text;
    text << in.rdbuf();
    // A file that does not parse gives no array, and the options then come from the settings.
    json entries = json::parse(text.str(), nullptr, false);
    const json *best = nullptr;
    if (entries.is_array()) {
      for (const json &entry : entries) {
        const json &file = field(entry, "file");
        if (!file.is_string() || base_of(file.get<std::string>()) != wanted) continue;
        std::string full = file.get<std::string>();
        // The first entry with the right file name is taken for now, and one whose path is exactly
        // the C file beside the literate source replaces it. With "/a/foo.c" listed before
        // "/w/foo.c" and the source in /w, the second wins.
        if (best == nullptr || full == source_directory + "/" + wanted) best = &entry;
      }
    }
    if (best != nullptr) {
      const json &dir = field(*best, "directory");
      // Relative paths among the options, such as "-Iinclude", count from the entry's directory,
      // so that is kept along with them.
      if (dir.is_string()) directory = dir.get<std::string>();
      const json &args = field(*best, "arguments");
      const json &command = field(*best, "command");
      std::vector<std::string> words;
      if (args.is_array()) {
        for (const json &a : args) {
          if (a.is_string()) words.push_back(a.get<std::string>());
        }
      } else if (command.is_string()) {
        words = split_command(command.get<std::string>());
      }
      // The compiler and its options, without the file and the output.
      for (size_t i = 0; i < words.size(); i++) {
        // These options take the next word as their value, so both are skipped: cc -O2 -c foo.c -o
        // foo.o leaves "cc" and "-O2".
        if (words[i] == "-o" || words[i] == "-MF" || words[i] == "-MT" || words[i] == "-MQ") {
          i++;
          continue;
        }
        // The project's own C file must go, because the tangled copy is added as the file to
        // compile further down.
        if (words[i] == "-c" || base_of(words[i]) == wanted) continue;
        arguments.push_back(words[i]);
      }
    }
  }
  // The flags from the settings count only here; options found in an entry are used without them.
  if (arguments.empty()) {
    arguments.push_back("cc");
    if (settings_.compile_flags) {
      for (const std::string &flag : *settings_.compile_flags) arguments.push_back(flag);
    }
  }
  // Headers beside the literate source are found as beside the C file.
  arguments.push_back("-I" + source_directory);
  arguments.push_back(p.main_path);
  json entry{{"directory", directory}, {"file", p.main_path}, {"arguments", arguments}};
  write_file(p.directory + "/compile_commands.json", json::array({entry}).dump(1));
}

// Brings clangd up to date with an analysis: starts it on first use, gives the program a
// directory, then sends the outputs that make it up. It does not wait for the diagnostics, which
// arrive through take_news().
void clangd_bridge::update(const std::string &root, const std::shared_ptr<const analysis> &a) {
  if (!tried_) start();
  if (!running() || a == nullptr || a->tangled == nullptr || a->tangled->outputs.empty()) return;
  auto [it, made] = programs_.try_emplace(root);
  program_state &p = it->second;
  const tangle_map &map = *a->tangled;
  if (made) {
    // The number keeps programs with the same base name apart, and it is not used again after
    // forget().
    p.number = ++programs_made_;
    p.directory = temp_ + "/" + std::to_string(p.number);
    std::filesystem::create_directories(p.directory);
    std::string base = base_of(root);
    size_t dot = base.rfind('.');
    // A name that only starts with a dot, like ".w", is kept whole.
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    std::string extension = map.outputs[0].name;
    size_t ext = extension.rfind('.');
    // The first output decides the extension: root "/w/foo.w" with output "foo.c" becomes "foo.c"
    // in the private directory. An output name without a dot gives ".c".
    extension = ext == std::string::npos ? ".c" : extension.substr(ext);
    p.main_path = p.directory + "/" + base + extension;
    // Done only when the program is new, so a later change of the project's compile commands is
    // taken up after forget() and another update.
    write_compile_commands(p, root);
  }
  // A program written the same (an edit of the commentary, of a blank): clangd
  // is not asked again; its diagnostics are placed through the new map.
  std::vector<sent_output> outputs(map.outputs.size());
  for (size_t i = 0; i < map.outputs.size(); i++) {
    outputs[i] = {map.outputs[i].name, map.outputs[i].text.size(), text_hash(map.outputs[i].text), false};
  }
  // Name, size and hash stand in for the texts themselves, and the order of the outputs counts as
  // well.
  bool same = p.sent != nullptr && p.outputs.size() == outputs.size();
  for (size_t i = 0; same && i < outputs.size(); i++) {
    same = p.outputs[i].name == outputs[i].name && p.outputs[i].size == outputs[i].size && p.outputs[i].hash == outputs[i].hash;
  }
  if (same) {
    // True if clangd has already reported on this text. It must be worked out before p.sent
    // changes. If it is false, map_diagnostics() will place the report through the new analysis
    // when it comes.
    bool mapped = p.diagnosed.lock() == p.sent;
    p.sent = a;
    if (mapped) {
      p.diagnosed = a;
      merge_diagnostics(p, true);
    }
    return;
  }
  // Every output is an open document of clangd's: the main file and the
  // "@(" files, written beside it too, where its "#include"s find them.
  p.version++;
  // Runs parallel to the outputs; an empty path marks an output that clangd does not have open.
  std::vector<std::string> paths(map.outputs.size());
  for (size_t i = 0; i < map.outputs.size(); i++) {
    const std::string &name = map.outputs[i].name;
    if (i == 0) {
      paths[i] = p.main_path;
    } else if (!name.empty() && name[0] != '/' && name.find("..") == std::string::npos) {
      paths[i] = (std::filesystem::path(p.directory) / name).string();
    }
    // The place in the list is kept, empty, so that paths[i] goes on belonging to outputs[i]. Of
    // two outputs with the same path the first is used.
    if (paths[i].empty() || std::find(paths.begin(), paths.begin() + long(i), paths[i]) != paths.begin() + long(i)) {
      paths[i].clear();
      continue;
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(paths[i]).parent_path(), error);
    // What clangd has of this file: the same output of the program sent before.
    const sent_output *before = nullptr;
    // Matched by path and not by index, since the outputs may have changed their order or number.
    for (size_t k = 0; k < p.paths.size() && k < p.outputs.size(); k++) {
      if (p.paths[k] == paths[i]) before = &p.outputs[k];
    }
    std::optional<replaced_stretch> stretch;
    // The old file is compared before write_file() replaces it. If the last write failed, the file
    // is no record of what clangd has.
    if (before != nullptr && before->written) {
      stretch = stretch_replaced(paths[i], before->size, before->hash, map.outputs[i].text, map.outputs[i].lines);
    }
    outputs[i].written = write_file(paths[i], map.outputs[i].text);
    send_text(paths[i], before != nullptr, stretch, map.outputs[i], p.version);
  }
  for (const std::string &path : p.paths) {
    // Files the program no longer writes are closed.
    if (path.empty() || std::find(paths.begin(), paths.end(), path) != paths.end()) continue;
    json params;
    params["textDocument"]["uri"] = uri_of_path(path);
    send(json{{"jsonrpc", "2.0"}, {"method", "textDocument/didClose"}, {"params", params}});
  }
  p.paths = std::move(paths);
  p.outputs = std::move(outputs);
  // The lists of the version before are emptied. With mapped_version at 0 an output does not count
  // as compiled until diagnostics of the new version arrive.
  p.by_output.assign(p.paths.size(), {});
  p.received.assign(p.paths.size(), json());
  p.mapped_version.assign(p.paths.size(), 0);
  p.sent = a;
}

// Opens the document with its full text the first time and sends changes after that. The URI and
// the version go with either, and clangd's diagnostics carry the version back.
void clangd_bridge::send_text(const std::string &path, bool opened, const std::optional<replaced_stretch> &stretch,
                              const tangled_output &now, long long version) {
  json document{{"uri", uri_of_path(path)}, {"version", version}};
  json params;
  if (!opened) {
    document["languageId"] = extension_is_cpp(path) && !path.ends_with(".h") ? "cpp" : "c";
    document["text"] = now.text;
    params["textDocument"] = document;
    send(json{{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"}, {"params", params}});
    return;
  }
  json change;
  if (stretch) {
    // Only the stretch that differs: clangd is spared reading the rest.
    change["range"] = {{"start", {{"line", stretch->start_line}, {"character", stretch->start_column}}},
                       {"end", {{"line", stretch->end_line}, {"character", stretch->end_column}}}};
    // The range above is in the old text, this replacement is cut from the new one. From "int a;"
    // to "int ab;" it is "b", for the range from column 5 to 5.
    change["text"] = now.text.substr(stretch->start, stretch->new_end - stretch->start);
  } else {
    // The file does not hold what clangd has (it could not be written, or
    // was changed): the whole text.
    change["text"] = now.text;
  }
  params["textDocument"] = document;
  params["contentChanges"] = json::array({std::move(change)});
  send(json{{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"}, {"params", params}});
}

// Closes the program's documents and drops its state. Its files stay in the temporary directory
// until stop() removes the whole of it.
void clangd_bridge::forget(const std::string &root) {
  auto found = programs_.find(root);
  if (found == programs_.end()) return;
  for (const std::string &path : found->second.paths) {
    if (!running() || path.empty()) continue;
    json params;
    params["textDocument"]["uri"] = uri_of_path(path);
    send(json{{"jsonrpc", "2.0"}, {"method", "textDocument/didClose"}, {"params", params}});
  }
  programs_.erase(found);
}

std::optional<std::string> clangd_bridge::take_log() {
  std::optional<std::string> log = std::move(log_);
  // An optional that was moved from still holds a value, so it is cleared here to hand out each
  // message once.
  log_.reset();
  return log;
}

// To be called when the wake pipe can be read. Takes over what the reader thread has filed and
// returns whether diagnostics have changed.
bool clangd_bridge::take_news() {
  char drained[256];
  // Drained before the list is taken: a message filed after this leaves a new byte in the pipe and
  // so causes another call. The other way round its wake-up could be lost.
  while (wake_read_ >= 0 && ::read(wake_read_, drained, sizeof drained) > 0) {
  }
  std::vector<json> taken;
  bool ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapped out so that the lock is held only briefly and the mapping below does not hold up the
    // reader.
    taken.swap(notifications_);
    ended = ended_;
  }
  bool changed = false;
  for (const json &message : taken) {
    const json &params = field(message, "params");
    const json &uri = field(params, "uri");
    const json &version = field(params, "version");
    for (auto &[root, p] : programs_) {
      for (size_t k = 0; k < p.paths.size(); k++) {
        if (!uri.is_string() || p.paths[k].empty() || uri.get<std::string>() != uri_of_path(p.paths[k])) continue;
        // Diagnostics of an older text than clangd has now: the next ones come.
        if (version.is_number_integer() && version.get<long long>() != p.version) continue;
        // Diagnostics sent without a version get here too; only a version that differs from the
        // program's is turned away.
        map_diagnostics(p, int(k), field(params, "diagnostics"));
        changed = true;
        hints_ready_ = true;
      }
    }
  }
  // With dead_ set the end is reported once, and child_ is no longer positive after a regular
  // stop(). Diagnostics already shown are withdrawn, as nothing will update them.
  if (ended && child_ > 0 && !dead_) {
    dead_ = true;
    log_ = "druxls: clangd has ended; the C features are off";
    for (auto &[root, p] : programs_) {
      if (!p.diagnostics.empty()) changed = true;
      p.diagnostics.clear();
      p.diagnosed.reset();
    }
  }
  return changed;
}

// Null means that clangd has not reported on this very analysis; an empty list means that it has
// and found nothing. The pointer is into the program's state, so it lasts no longer than that.
const std::vector<compiler_diagnostic> *clangd_bridge::diagnostics_of(const analysis &a) const {
  for (const auto &[root, p] : programs_) {
    if (p.diagnosed.lock().get() == &a) return &p.diagnostics;
  }
  return nullptr;
}

// Takes a place in an output back to the literate source; the result is empty for a malformed
// position or a place with no source. "end" marks the exclusive end of a range, which is mapped
// through the byte before it.
std::optional<source_place> clangd_bridge::source_of(const analysis &a, int output, const json &position, bool end) const {
  const json &line = field(position, "line");
  const json &character = field(position, "character");
  if (!line.is_number_integer() || !character.is_number_integer() || a.tangled == nullptr) return std::nullopt;
  if (output < 0 || size_t(output) >= a.tangled->outputs.size()) return std::nullopt;
  const tangled_output &main = a.tangled->outputs[size_t(output)];
  long long l = line.get<long long>(), c = character.get<long long>();
  if (l < 0 || l >= main.lines.line_count() || c < 0) return std::nullopt;
  size_t offset = main.lines.line_start(int(l));
  size_t length = main.lines.line(main.text, int(l)).size();
  // A column past the end of the line is moved to its end.
  offset += std::min(size_t(c), length);
  // A place just after a token (where a missing ";" goes) is after that
  // token in the source, not at the token written next.
  bool after_token = offset > 0 && (offset == main.text.size() || is_white_space_byte(main.text[offset])) &&
                     !is_white_space_byte(main.text[offset - 1]);
  // An end at tangled column 7 is looked up as column 6 and moved one to the right, so it stays
  // with its token even if column 7 comes from another piece of the source. At column 0 the byte
  // before is the last line's break, so the place itself is mapped.
  if ((!end && !after_token) || c == 0) return a.tangled->to_source({output, offset});
  std::optional<source_place> before = a.tangled->to_source({output, offset - 1});
  if (before) before->column++;
  return before;
}

void clangd_bridge::map_diagnostics(program_state &p, int output, const json &list) {
  std::vector<compiler_diagnostic> &mapped = p.by_output[size_t(output)];
  mapped.clear();
  // The list is also kept as clangd sent it, so that update() can place it anew when only the
  // commentary has changed.
  p.received[size_t(output)] = list;
  // This is what makes compiled() true for the output.
  p.mapped_version[size_t(output)] = p.version;
  p.diagnosed = p.sent;
  if (p.sent != nullptr && list.is_array()) map_list(p, output, list, mapped);
  merge_diagnostics(p, false);
}

// With remap the kept lists are placed through p.sent again first; without it the lists already
// placed are only put together.
void clangd_bridge::merge_diagnostics(program_state &p, bool remap) {
  // The diagnostics of every output of this version, a fragment written
  // twice reported once.
  p.diagnostics.clear();
  for (size_t k = 0; k < p.by_output.size(); k++) {
    // An output not yet reported on in this version has nothing to add.
    if (p.mapped_version[k] != p.version) continue;
    if (remap) {
      p.by_output[k].clear();
      if (p.received[k].is_array()) map_list(p, int(k), p.received[k], p.by_output[k]);
    }
    for (const compiler_diagnostic &found : p.by_output[k]) {
      bool seen = false;
      for (const compiler_diagnostic &other : p.diagnostics) {
        seen = seen || (other.span.file == found.span.file && other.span.line == found.span.line &&
                        other.span.first == found.span.first && other.message == found.message);
      }
      if (!seen) p.diagnostics.push_back(found);
    }
  }
}

// Tells whether a diagnostic only repeats, at an "#include", an error in one of the program's own
// files. Without this the error would show twice: there and in the file itself.
bool clangd_bridge::reports_own_output(const analysis &a, const program_state &p, int output, const json &d) const {
  // clangd repeats an included file's errors at the "#include"; for a file
  // of the program's own, which it has open, they stand in that file.
  const json &message = field(d, "message");
  if (!message.is_string() || !message.get<std::string>().starts_with("In included file: ")) return false;
  const tangled_output &out = a.tangled->outputs[size_t(output)];
  std::optional<size_t> start = offset_in(out, field(field(d, "range"), "start"));
  std::optional<size_t> end = offset_in(out, field(field(d, "range"), "end"));
  // The range takes in the quotes, so at least three bytes are needed. For "a.h" with its quotes
  // that is 5, and the 3 between them are compared with the output names.
  if (!start || !end || *end <= *start + 2) return false;
  std::string included = out.text.substr(*start + 1, *end - *start - 2);  // between its quotes
  for (size_t k = 0; k < p.paths.size(); k++) {
    if (!p.paths[k].empty() && a.tangled->outputs[k].name == included) return true;
  }
  return false;
}

void clangd_bridge::map_list(const program_state &p, int output, const json &list, std::vector<compiler_diagnostic> &mapped) const {
  const analysis &a = *p.sent;
  // Gives a span on one line of the source, or nothing if the start has no place there. An end
  // that is missing, on another line or not after the start is replaced by the end of the word.
  auto span_of = [this, &a](int output, const json &range) -> std::optional<text_span> {
    std::optional<source_place> start = source_of(a, output, field(range, "start"));
    if (!start) return std::nullopt;
    std::optional<source_place> end = source_of(a, output, field(range, "end"), true);
    text_span span{start->file, start->line, start->column, start->column};
    if (end && end->file == start->file && end->line == start->line && end->column > start->column) {
      span.last = end->column;
    } else {
      // Across pieces of the source: the word at the start.
      std::string_view line = a.files[size_t(start->file)]->lines.line(a.files[size_t(start->file)]->text, start->line);
      int last = start->column;
      while (size_t(last) < line.size() && is_identifier_char(static_cast<unsigned char>(line[size_t(last)]))) last++;
      // Where no identifier stands, the span is one byte wide, or empty at the end of the line.
      span.last = last > start->column ? last : std::min(start->column + 1, int(line.size()));
    }
    return span;
  };
  std::string main_uri = uri_of_path(p.paths[size_t(output)]);
  for (const json &d : list) {
    if (reports_own_output(a, p, output, d)) continue;
    std::optional<text_span> span = span_of(output, field(d, "range"));
    // A diagnostic with no place in the source is left out.
    if (!span) continue;
    compiler_diagnostic found;
    found.span = *span;
    // Notes: in the program, at their place in the source; in a header,
    // where they are.  The "@(" files live only in the private directory.
    const json &notes = field(d, "relatedInformation");
    for (const json &note : notes.is_array() ? notes : json::array()) {
      const json &uri = field(field(note, "location"), "uri");
      const json &message = field(note, "message");
      if (!uri.is_string() || !message.is_string()) continue;
      compiler_note placed;
      placed.message = message.get<std::string>();
      int in = -1;
      for (size_t k = 0; k < p.paths.size(); k++) {
        if (!p.paths[k].empty() && uri == uri_of_path(p.paths[k])) in = int(k);
      }
      if (in >= 0) {
        // A note in one of the program's own files that cannot be placed is dropped, while the
        // diagnostic stays.
        placed.span = span_of(in, field(field(note, "location"), "range"));
        if (!placed.span) continue;
      } else if (uri.get<std::string>().starts_with(uri_of_path(temp_) + "/")) {
        continue;
      } else {
        placed.location = note["location"];
      }
      found.notes.push_back(std::move(placed));
    }
    const json &severity = field(d, "severity");
    // Without a severity the diagnostic counts as an error, which is 1 in the protocol.
    found.severity = severity.is_number_integer() ? severity.get<int>() : 1;
    const json &message = field(d, "message");
    found.message = message.is_string() ? message.get<std::string>() : "";
    const json &code = field(d, "code");
    if (code.is_string()) found.code = code.get<std::string>();
    found.fixes = mapped_fixes(a, output, main_uri, field(d, "codeActions"));
    // A fragment written twice is reported once.
    bool seen = false;
    for (const compiler_diagnostic &other : mapped) {
      seen = seen || (other.span.file == found.span.file && other.span.line == found.span.line &&
                      other.span.first == found.span.first && other.message == found.message);
    }
    if (!seen) mapped.push_back(std::move(found));
  }
}

// Turns an edit of the tangled text into one of the source, or gives nothing if the two do not
// agree byte for byte at that place. A fix must never overwrite source text that merely maps to
// nearby program text.
std::optional<source_edit> clangd_bridge::mapped_edit(const analysis &a, int output, const json &edit) const {
  const json &range = field(edit, "range");
  const json &text = field(edit, "newText");
  if (!text.is_string() || a.tangled == nullptr) return std::nullopt;
  const tangled_output &main = a.tangled->outputs[size_t(output)];
  std::optional<size_t> start = offset_in(main, field(range, "start")), end = offset_in(main, field(range, "end"));
  if (!start || !end || *end < *start) return std::nullopt;
  std::optional<source_place> at;
  if (*start == *end && *start > 0 && !is_white_space_byte(main.text[*start - 1])) {
    // An insertion after a token: after that token in the source.
    at = a.tangled->to_source({output, *start - 1});
    if (at) at->column++;
  } else {
    at = a.tangled->to_source({output, *start});
  }
  if (!at || at->file < 0 || size_t(at->file) >= a.files.size()) return std::nullopt;
  // What is replaced must stand in the source on one line, as it stands in
  // the tangled program.
  const source_file &f = *a.files[size_t(at->file)];
  if (at->line >= f.lines.line_count()) return std::nullopt;
  std::string_view line = f.lines.line(f.text, at->line);
  std::string_view replaced(main.text.data() + *start, *end - *start);
  // Text that tangling has changed fails here, as does a replacement that runs over a line break.
  if (size_t(at->column) > line.size() || line.substr(size_t(at->column), replaced.size()) != replaced ||
      replaced.find('\n') != std::string_view::npos) {
    return std::nullopt;
  }
  if (!replaced.empty()) {
    // The last byte must map to the same stretch as the first. For a name of 5 bytes at source
    // column 4 it has to be at column 8, as 8 - 4 + 1 is 5; another value means that the text
    // comes from several pieces.
    std::optional<source_place> last = a.tangled->to_source({output, *end - 1});
    if (!last || last->file != at->file || last->line != at->line || size_t(last->column - at->column) + 1 != replaced.size()) {
      return std::nullopt;
    }
  }
  return source_edit{text_span{at->file, at->line, at->column, at->column + int(replaced.size())}, text.get<std::string>()};
}

// Keeps only the fixes that can be carried out whole in the source. One edit in another file, or
// one that does not map, drops the fix, since half of it could leave the program broken.
std::vector<compiler_fix> clangd_bridge::mapped_fixes(const analysis &a, int output, const std::string &uri, const json &actions) const {
  std::vector<compiler_fix> fixes;
  if (!actions.is_array()) return fixes;
  for (const json &action : actions) {
    compiler_fix fix;
    const json &title = field(action, "title");
    fix.title = title.is_string() ? title.get<std::string>() : "Apply the compiler's fix";
    fix.preferred = field(action, "isPreferred") == true;
    const json &edit = field(action, "edit");
    // Edits of the tangled program only; every one must map.
    std::vector<const json *> edits;
    bool elsewhere = false;
    // Edits come in two forms, "changes" keyed by URI and "documentChanges" as a list; both are
    // gathered into one list of pointers into the actions.
    const json &changes = field(edit, "changes");
    if (changes.is_object()) {
      for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.key() != uri || !it.value().is_array()) {
          elsewhere = true;
          continue;
        }
        for (const json &e : it.value()) edits.push_back(&e);
      }
    }
    const json &document_changes = field(edit, "documentChanges");
    if (document_changes.is_array()) {
      for (const json &change : document_changes) {
        const json &target = field(field(change, "textDocument"), "uri");
        const json &list = field(change, "edits");
        // A file operation, such as a rename, has no "textDocument", so it compares unequal here
        // and rules the fix out.
        if (target != uri || !list.is_array()) {
          elsewhere = true;
          continue;
        }
        for (const json &e : list) edits.push_back(&e);
      }
    }
    // An action without edits, for example one that only runs a command, has nothing to apply.
    if (elsewhere || edits.empty()) continue;
    for (const json *e : edits) {
      std::optional<source_edit> mapped = mapped_edit(a, output, *e);
      if (!mapped) {
        elsewhere = true;
        break;
      }
      fix.edits.push_back(std::move(*mapped));
    }
    if (!elsewhere) fixes.push_back(std::move(fix));
  }
  return fixes;
}

// Builds the protocol's form of a diagnostic, with columns in the client's encoding. A
// text_changed thrown for the diagnostic's own span is left to the caller; one for a note costs
// only that note.
json compiler_diagnostic_item(const analysis &a, const compiler_diagnostic &d, position_encoding encoding) {
  json item{{"range", range_of(a, d.span, encoding)}, {"severity", d.severity}, {"source", "clangd"}, {"message", d.message}};
  if (!d.code.empty()) item["code"] = d.code;
  json related = json::array();
  for (const compiler_note &note : d.notes) {
    // Notes without a span stand in files outside the program, and their location goes out as
    // clangd gave it.
    if (!note.span) {
      related.push_back(json{{"location", note.location}, {"message", note.message}});
      continue;
    }
    try {
      related.push_back(json{{"location", location_of(a, *note.span, encoding)}, {"message", note.message}});
    } catch (const text_changed &) {
      // The note's place has been edited since: left out.
    }
  }
  if (!related.empty()) item["relatedInformation"] = std::move(related);
  return item;
}

json clangd_bridge::mapped_location(const json &location, const analysis &a, position_encoding encoding) const {
  // Location or LocationLink: a place in the tangled program becomes one in
  // the literate source; a header stays where it is.
  json mapped = location;
  // A LocationLink names its file "targetUri", a plain Location "uri"; the keys present are mapped
  // in the loop below.
  const char *uri_key = location.contains("targetUri") ? "targetUri" : "uri";
  const json &uri = field(location, uri_key);
  if (!uri.is_string()) return mapped;
  for (const auto &[root, p] : programs_) {
    // Only the program last sent from this very analysis will do, since clangd's places count in
    // that text.
    if (p.sent.get() != &a) continue;
    int output = -1;
    for (size_t k = 0; k < p.paths.size(); k++) {
      if (!p.paths[k].empty() && uri.get<std::string>() == uri_of_path(p.paths[k])) output = int(k);
    }
    if (output < 0) continue;
    for (const char *key : {"range", "targetRange", "targetSelectionRange"}) {
      if (!location.contains(key)) continue;
      const json &range = location[key];
      std::optional<source_place> start = source_of(a, output, field(range, "start"));
      // Null tells the caller that the place is in the program but has no source; at_place()
      // leaves such results out.
      if (!start) return json();
      std::optional<source_place> end = source_of(a, output, field(range, "end"), true);
      // An end on another line or before the start shrinks the range to its starting point.
      int last = end && end->file == start->file && end->line == start->line && end->column >= start->column ? end->column : start->column;
      mapped[key] = range_of(a, text_span{start->file, start->line, start->column, last}, encoding);
      mapped[uri_key] = uri_of_path(a.files[size_t(start->file)]->path);
    }
  }
  return mapped;
}

// Asks clangd one question about a place in the source and maps the answer back. Empty means that
// clangd has no say here: not running, another text sent, not compiled yet, or no answer in time.
std::optional<json> clangd_bridge::at_place(const analysis &a, const std::string &method, const request_place &at,
                                            const json &extra, position_encoding encoding) {
  if (!running() || a.tangled == nullptr || a.tangled->outputs.empty() || a.drift_of(at.file) != nullptr) return std::nullopt;
  const program_state *program = nullptr;
  for (const auto &[root, p] : programs_) {
    if (p.sent.get() == &a) program = &p;
  }
  if (program == nullptr) return std::nullopt;
  // The first copy answers for a fragment used twice: in the main file if it
  // is written there, else in the first "@(" file clangd has.
  std::vector<tangled_place> copies = a.tangled->to_tangled({at.file, at.line, at.column});
  const tangled_place *first = nullptr;
  for (const tangled_place &copy : copies) {
    bool open = size_t(copy.output) < program->paths.size() && !program->paths[size_t(copy.output)].empty();
    // The first open copy is taken, and a copy in output 0 replaces one from elsewhere. Copies in
    // outputs 2, 1 and 0 give the one in 0; with 2 and 1 only, the one in 2.
    if (open && (first == nullptr || (copy.output == 0 && first->output != 0))) first = &copy;
  }
  if (first == nullptr) return std::nullopt;
  // Until clangd has compiled the program it was last sent it would answer
  // only once done: the index answers alone.
  if (!compiled(*program, size_t(first->output))) return std::nullopt;
  const tangled_output &main = a.tangled->outputs[size_t(first->output)];
  std::string uri = uri_of_path(program->paths[size_t(first->output)]);
  int line = main.lines.line_of(first->offset);
  json params = extra.is_object() ? extra : json::object();
  params["textDocument"] = {{"uri", uri}};
  // A byte column, as agreed when clangd was started; the client's encoding matters only for what
  // is sent back.
  params["position"] = {{"line", line}, {"character", first->offset - main.lines.line_start(line)}};
  json response = call(method, std::move(params), 3000);
  if (!response.contains("result")) return std::nullopt;
  json result = std::move(response["result"]);
  // A hover brings the range it speaks of. It is kept only if it falls in the file asked about,
  // and otherwise removed while the rest of the answer stands.
  if (result.is_object() && result.contains("range")) {
    json mapped = mapped_location(json{{"uri", uri}, {"range", result["range"]}}, a, encoding);
    if (mapped.is_object() && mapped["uri"] == uri_of_path(a.files[size_t(at.file)]->path)) {
      result["range"] = mapped["range"];
    } else {
      result.erase("range");
    }
  }
  if (method == "textDocument/definition" || method == "textDocument/declaration" || method == "textDocument/references" ||
      method == "textDocument/documentHighlight") {
    json list = json::array();
    // A single location is treated as a list of one, and a null result as an empty list.
    for (const json &location : result.is_array() ? result : json::array({result})) {
      if (location.is_null()) continue;
      json mapped = method == "textDocument/documentHighlight"
                        ? mapped_location(json{{"uri", uri}, {"range", field(location, "range")}}, a, encoding)
                        : mapped_location(location, a, encoding);
      if (mapped.is_null()) continue;
      if (method == "textDocument/documentHighlight") {
        // Highlights of the document asked about only.
        if (mapped["uri"] != uri_of_path(a.files[size_t(at.file)]->path)) continue;
        // Copied whole so that the kind of highlight stays; only the range is replaced.
        json highlight = location;
        highlight["range"] = mapped["range"];
        mapped = highlight;
      }
      // Places in two copies of one fragment map to the same source, so the repeats are left out.
      if (std::find(list.begin(), list.end(), mapped) == list.end()) list.push_back(std::move(mapped));
    }
    result = std::move(list);
  }
  if (method == "textDocument/completion") {
    // The items' edits are in the tangled program's places: their new text
    // is inserted at the word being typed instead.
    json &items = result.is_object() ? result["items"] : result;
    if (items.is_array()) {
      for (json &item : items) {
        if (item.contains("textEdit")) {
          const json &edit = item["textEdit"];
          if (field(edit, "newText").is_string()) item["insertText"] = edit["newText"];
          item.erase("textEdit");
        }
        // Edits elsewhere in the tangled text have no mapping here, so the client must not be
        // given them.
        item.erase("additionalTextEdits");
      }
    }
  }
  return result;
}

// Collects the hints of all open outputs, since one source file may feed several. Line numbers are
// those of the source file, and last_line is included.
json clangd_bridge::inlay_hints(const analysis &a, int file, int first_line, int last_line, position_encoding encoding) {
  json hints = json::array();
  if (!running() || a.tangled == nullptr || a.tangled->outputs.empty() || a.drift_of(file) != nullptr) return hints;
  const program_state *program = nullptr;
  for (const auto &[root, p] : programs_) {
    if (p.sent.get() == &a) program = &p;
  }
  if (program == nullptr) return hints;
  for (size_t output = 0; output < program->paths.size(); output++) {
    if (program->paths[output].empty()) continue;
    if (!compiled(*program, output)) {
      // Asked again once clangd is done (take_hints_ready).
      hints_withheld_ = true;
      continue;
    }
    hints_of(a, int(output), program->paths[output], file, first_line, last_line, encoding, hints);
  }
  return hints;
}

// True once after hints were held back and diagnostics have since arrived. hints_ready_ is cleared
// in either case, so that news from before a later refusal does not count for it.
bool clangd_bridge::take_hints_ready() {
  bool ready = hints_withheld_ && hints_ready_;
  if (ready) hints_withheld_ = false;
  hints_ready_ = false;
  return ready;
}

// Diagnostics for the current version serve as the sign that clangd has finished compiling this
// output.
bool clangd_bridge::compiled(const program_state &p, size_t output) {
  return output < p.mapped_version.size() && p.mapped_version[output] == p.version;
}

void clangd_bridge::hints_of(const analysis &a, int output, const std::string &path, int file, int first_line, int last_line,
                             position_encoding encoding, json &hints) {
  const tangled_output &main = a.tangled->outputs[size_t(output)];
  json params;
  params["textDocument"]["uri"] = uri_of_path(path);
  params["range"]["start"] = json{{"line", 0}, {"character", 0}};
  // The whole output is asked for, because lines next to each other in the source may be far apart
  // in the program. The lines wanted are picked out after mapping.
  params["range"]["end"] = json{{"line", main.lines.line_count()}, {"character", 0}};
  json response = call(standard_hints_ ? "textDocument/inlayHint" : "clangd/inlayHints", params, 3000);
  // -32601 is JSON-RPC's "method not found". The outcome is remembered, so the standard name is
  // not tried again.
  if (standard_hints_ && field(field(response, "error"), "code") == -32601) {
    // clangd 14 has them under its own name only.
    standard_hints_ = false;
    response = call("clangd/inlayHints", params, 3000);
  }
  const json &result = field(response, "result");
  if (!result.is_array()) return;
  for (const json &hint : result) {
    std::optional<source_place> at = source_of(a, output, field(hint, "position"));
    if (!at || at->file != file || at->line < first_line || at->line > last_line) continue;
    json label = field(hint, "label");
    int kind = 0;
    const json &given = field(hint, "kind");
    // The kind comes as a number or, in clangd's own form, as a word; both end as the protocol's 1
    // for types and 2 for parameters, and 0 leaves it out.
    if (given.is_number_integer()) kind = given.get<int>();
    if (given == "type") kind = 1;
    if (given == "parameter") kind = 2;
    json item{{"position", range_of(a, text_span{at->file, at->line, at->column, at->column}, encoding)["start"]}, {"label", label}};
    if (kind != 0) item["kind"] = kind;
    if (kind == 2) item["paddingRight"] = false;
    // A fragment written twice gives its hints once.
    if (std::find(hints.begin(), hints.end(), item) == hints.end()) hints.push_back(std::move(item));
  }
}

}  // namespace lang_server
