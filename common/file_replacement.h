// Replacing files whole: an output is written to a temporary file beside its
// target and takes the target's place only when the run has finished it, so
// that a run which stops half-way (a fatal error, a signal) leaves the last
// good output as it was.  An output whose bytes equal the file already there
// leaves that file untouched, modification time included, so that a build
// redoes only what really changed.  Files are told apart by device and
// inode, so that no output is ever written over a file the run reads.
//
// This layer knows nothing of diagnostics: callers report what fails.  All
// three programs that write files (druxcode, druxdoc, druxhtml) use it.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

// The identity of a file of the system, for telling whether two names (or
// a name and an open stream) are one file.
struct file_identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;  // false: no such file, or no regular file of the system
  bool operator==(const file_identity &other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
};
file_identity identify_file(const char *name);    // follows symbolic links
file_identity identify_stream(std::FILE *stream);  // unknown for a stream that is no regular file

// Where an output goes.  A target that is a symbolic link is resolved, so
// that the file it points to is replaced and the link kept; a target that
// exists but is no regular file (a terminal, a pipe, a device) is written in
// place, as it cannot be replaced.
struct replacement_plan {
  std::string target;     // the file that the finished output replaces
  std::string temporary;  // written first, beside the target; empty: write the target in place
};

// Opens the output for `name` with `opener` (fopen's signature), creating a
// temporary beside the target with exclusive creation.  The temporary takes
// the mode of a target that exists.  Null when no file can be created (or
// when an existing target may not be written), with errno set.
std::FILE *open_replacement(const char *name, replacement_plan &plan,
                            std::FILE *(*opener)(const char *name, const char *mode));

// Puts a closed temporary in place of its target: removes it when the target
// already holds the same bytes, renames it over the target otherwise.  False
// when that fails (the temporary is then removed).
bool put_in_place(const replacement_plan &plan);

// Removes a temporary that is not to be put in place.
void discard_replacement(const replacement_plan &plan);

// Replaces the file `name` whole with `bytes`, through a temporary as above.
enum class replacement_outcome { written, not_opened, not_written };
replacement_outcome replace_whole_file(const char *name, std::string_view bytes);

// The temporaries of the process, removed when SIGINT, SIGTERM or SIGHUP
// ends it.  Each name registered must stay valid until it is unregistered.
void register_temporary(const char *name);
void unregister_temporary(const char *name);
// Installs the handlers; a program that writes files calls this once.
void remove_temporaries_on_signals();
