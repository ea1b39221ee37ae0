// The C compiler's knowledge through clangd: the tangled program of each
// analysed document is kept in a private temporary directory and handed to
// a clangd process; its diagnostics and answers are mapped back onto the
// literate source through the analysis's tangle map.  Without clangd the
// server works without them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "analysis.h"
#include "protocol.h"

namespace lang_server {

struct clangd_settings {
  bool enabled = true;
  std::string program = "clangd";  // a path, or a name looked for in PATH
  std::string compile_commands;    // a compile_commands.json, or a directory holding one
  std::optional<std::vector<std::string>> compile_flags;
};

// Reads the initialization options "clangd", "compileCommands" and
// "compileFlags"; absent ones keep their defaults.
clangd_settings decode_clangd_settings(const json &options);

// A change of the literate source: the span's text replaced.
struct source_edit {
  text_span span;
  std::string text;
};

// A fix the compiler offers, each of whose edits falls on one piece of the
// literate source.
struct compiler_fix {
  std::string title;
  bool preferred = false;
  std::vector<source_edit> edits;
};

// A note of the compiler's ("declared here"): at a place of the source, or
// at a location outside it (a header).
struct compiler_note {
  std::optional<text_span> span;
  json location;
  std::string message;
};

// A compiler diagnostic placed in the literate source.
struct compiler_diagnostic {
  text_span span;
  int severity;  // as the protocol counts: 1 error, 2 warning, 3 information, 4 hint
  std::string message;
  std::string code;
  std::vector<compiler_note> notes;
  std::vector<compiler_fix> fixes;
};

// The diagnostic as published to the client.
json compiler_diagnostic_item(const analysis &a, const compiler_diagnostic &d, position_encoding encoding);

// The stretch of a file's text that a new text replaces: the file's text
// with the longest common start and end of the two left out, and where that
// stretch begins and ends in the file's lines.
struct replaced_stretch {
  size_t start = 0, end = 0;  // byte offsets in the file's text
  size_t new_end = 0;         // where the stretch that replaces it ends in the new text
  size_t start_line = 0, start_column = 0, end_line = 0, end_column = 0;
};

// FNV-1a, 64 bits: whether a text is the one sent, without keeping it.  A
// text read in pieces is hashed by passing each piece the hash so far.
uint64_t text_hash(std::string_view text, uint64_t h = 14695981039346656037ull);
// The stretch of the file's text that `text` (whose lines are `lines`)
// replaces; nothing when the file does not hold a text of this size and hash.
std::optional<replaced_stretch> stretch_replaced(const std::string &path, size_t size, uint64_t hash, const std::string &text,
                                                 const line_index &lines);

class clangd_bridge {
 public:
  clangd_bridge();
  ~clangd_bridge();
  clangd_bridge(const clangd_bridge &) = delete;
  clangd_bridge &operator=(const clangd_bridge &) = delete;

  void configure(clangd_settings settings) { settings_ = std::move(settings); }
  // Readable when clangd has sent something for the server.
  int wake_fd() const { return wake_read_; }

  // A new analysis of a document: its tangled program goes to clangd.
  void update(const std::string &root, const std::shared_ptr<const analysis> &a);
  // A document no longer analysed.
  void forget(const std::string &root);
  // Takes what clangd sent; true when compiler diagnostics changed.
  bool take_news();
  // A message for the client's log, once, if there is one.
  std::optional<std::string> take_log();
  // The compiler's diagnostics for a file of the analysis (when they are
  // of that analysis's program).
  const std::vector<compiler_diagnostic> *diagnostics_of(const analysis &a) const;

  // A request at a place of the analysis's file, asked of clangd at the
  // place's first copy in the tangled program; its result, or nothing when
  // clangd is not there, the place is not C code, or no answer came in
  // time.  Places in the result's "range" are mapped back.
  std::optional<json> at_place(const analysis &a, const std::string &method, const request_place &at,
                               const json &extra, position_encoding encoding);
  // The compiler's inlay hints (parameter names, deduced types) in lines
  // first_line to last_line of a file of the analysis, each once; none while
  // clangd is still compiling the program it was last sent.
  json inlay_hints(const analysis &a, int file, int first_line, int last_line, position_encoding encoding);
  // Whether hints were withheld while clangd compiled, and clangd has since
  // compiled a program: the client may ask again.  Cleared as it is read.
  bool take_hints_ready();
  bool running() const { return child_ > 0 && !dead_; }
  // Whether the C features are on, or may be once clangd is started: off
  // when it is turned off, cannot be found, could not be started or has
  // ended.
  bool wanted() const;

 private:
  struct sent_output {
    std::string name;  // as the code tool named it
    size_t size = 0;
    uint64_t hash = 0;     // of the text
    bool written = false;  // whether its file holds the text
  };
  struct program_state {
    int number = 0;  // its directory under the temporary one
    std::string directory;
    std::string main_path;
    long long version = 0;  // of every file clangd has of it
    std::shared_ptr<const analysis> sent;  // the analysis whose program clangd has
    // By output of sent: the file clangd has it as, empty for one it has not.
    std::vector<std::string> paths;
    // By output of sent: what clangd has of it, which its file holds too.
    // The texts themselves are not kept: the next program is compared with
    // the files (the analysis sent may have let go of its texts since).
    std::vector<sent_output> outputs;
    // The analysis that diagnostics were last mapped through.  Not kept
    // alive: once a newer one is sent, an older one is of no more use, and
    // on a large program it is the size of a whole analysis.
    std::weak_ptr<const analysis> diagnosed;
    // By output: the diagnostics mapped, and the version they were of.
    std::vector<json> received;  // as clangd sent them
    std::vector<std::vector<compiler_diagnostic>> by_output;
    std::vector<long long> mapped_version;
    std::vector<compiler_diagnostic> diagnostics;  // of every output of the current version
  };
  // Whether clangd has diagnosed, and so compiled, the output of the
  // program it was last sent.
  static bool compiled(const program_state &p, size_t output);
  bool start();
  void stop();
  void send(const json &message);
  json call(const std::string &method, json params, int timeout_ms);
  void read_loop();
  void write_compile_commands(program_state &p, const std::string &root);
  void map_diagnostics(program_state &p, int output, const json &list);
  // The diagnostics of the outputs as one list; remapped first through the
  // map of the analysis sent, when asked.
  void merge_diagnostics(program_state &p, bool remap);
  void map_list(const program_state &p, int output, const json &list, std::vector<compiler_diagnostic> &mapped) const;
  bool reports_own_output(const analysis &a, const program_state &p, int output, const json &d) const;
  // An output's text to clangd: opened, or (when it has the file open) the
  // stretch replaced, found in the file before it was written anew, or else
  // the whole text.
  void send_text(const std::string &path, bool opened, const std::optional<replaced_stretch> &stretch, const tangled_output &now,
                 long long version);
  void hints_of(const analysis &a, int output, const std::string &path, int file, int first_line, int last_line,
                position_encoding encoding, json &hints);
  // The source place of a tangled one; an end is the place after the
  // source place of the byte before it.
  std::optional<source_place> source_of(const analysis &a, int output, const json &position, bool end = false) const;
  json mapped_location(const json &location, const analysis &a, position_encoding encoding) const;
  // The compiler's edit of the tangled program as one of the source, when
  // the text it replaces is one piece of the source, as written there.
  std::optional<source_edit> mapped_edit(const analysis &a, int output, const json &edit) const;
  // The fixes of a diagnostic whose every edit maps.
  std::vector<compiler_fix> mapped_fixes(const analysis &a, int output, const std::string &uri, const json &actions) const;

  clangd_settings settings_;
  bool tried_ = false;
  bool standard_hints_ = true;  // clangd answers textDocument/inlayHint; else its own clangd/inlayHints
  bool hints_withheld_ = false;  // since clangd last compiled a program
  bool hints_ready_ = false;     // and clangd has compiled one since
  bool dead_ = false;
  std::optional<std::string> log_;
  std::string temp_;  // the private temporary directory
  int child_ = -1;
  int to_child_ = -1, from_child_ = -1;
  int wake_read_ = -1, wake_write_ = -1;
  std::thread reader_;
  std::mutex mutex_;  // guards what follows, shared with the reader
  std::condition_variable answered_;
  std::map<long long, json> responses_;
  std::vector<json> notifications_;
  bool ended_ = false;
  std::mutex write_mutex_;
  long long next_id_ = 1;
  int programs_made_ = 0;
  std::map<std::string, program_state> programs_;  // by the analysed document's path
};

}  // namespace lang_server
