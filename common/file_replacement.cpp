// Outputs written beside their targets and put in place whole.
#include "file_replacement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// Only a regular file has bytes that writing it would lose: a device, a
// pipe or a terminal that is both read and written is no clash.
file_identity identity_of(const struct stat &status) {
  file_identity id;
  if (!S_ISREG(status.st_mode)) return id;
  id.device = status.st_dev;
  id.inode = status.st_ino;
  id.known = true;
  return id;
}

// The temporaries, newest first.  A node is linked in whole with one store
// and taken out before it is freed, so that a signal handler walking the
// list meets only complete nodes.
struct temporary_node {
  char *name;
  temporary_node *next;
};
temporary_node *volatile temporaries = nullptr;

// The signals that end a run and remove its temporaries.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_temporaries_and_die(int signal_number) {
  for (temporary_node *node = temporaries; node != nullptr; node = node->next) unlink(node->name);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// The directory part of a path, with its slash ("" for none).
std::string directory_of(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Compares two files byte for byte.
bool same_contents(const char *first, const char *second) {
  struct stat a, b;
  if (stat(first, &a) != 0 || stat(second, &b) != 0 || a.st_size != b.st_size) return false;
  std::FILE *one = std::fopen(first, "rb");
  if (one == nullptr) return false;
  std::FILE *two = std::fopen(second, "rb");
  if (two == nullptr) {
    std::fclose(one);
    return false;
  }
  static char block_one[1 << 15], block_two[1 << 15];
  bool same = true;
  while (same) {
    size_t got = std::fread(block_one, 1, sizeof block_one, one);
    if (std::fread(block_two, 1, sizeof block_two, two) != got || std::memcmp(block_one, block_two, got) != 0) {
      same = false;
    }
    if (got < sizeof block_one) {
      same = same && !std::ferror(one) && !std::ferror(two);
      break;
    }
  }
  std::fclose(one);
  std::fclose(two);
  return same;
}

}  // namespace

file_identity identify_file(const char *name) {
  struct stat status;
  if (stat(name, &status) != 0) return {};
  return identity_of(status);
}

file_identity identify_stream(std::FILE *stream) {
  int descriptor = fileno(stream);
  struct stat status;
  if (descriptor < 0 || fstat(descriptor, &status) != 0) return {};
  return identity_of(status);
}

std::FILE *open_replacement(const char *name, replacement_plan &plan,
                            std::FILE *(*opener)(const char *name, const char *mode)) {
  plan.target = name;
  plan.temporary.clear();
  struct stat status;
  bool exists = lstat(name, &status) == 0;
  if (exists && S_ISLNK(status.st_mode)) {
    // The link stays; the file it names is replaced.  A dangling link
    // names a file still to be made.
    char resolved[PATH_MAX];
    if (realpath(name, resolved) != nullptr) {
      plan.target = resolved;
      exists = stat(resolved, &status) == 0;
    } else {
      exists = false;
    }
  }
  if (exists && !S_ISREG(status.st_mode)) return opener(plan.target.c_str(), "w");
  // A file that may not be written is not replaced behind its owner's back.
  if (exists && access(plan.target.c_str(), W_OK) != 0) return nullptr;
  std::string directory = directory_of(plan.target);
  std::string base = plan.target.substr(directory.size());
  if (base.empty()) return opener(plan.target.c_str(), "w");  // a directory's name: fails as before
  for (int attempt = 0; attempt < 100; attempt++) {
    plan.temporary = directory + "." + base + ".drux" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    // A signal that comes while the temporary is made waits until it is
    // registered, so that the handler finds it.  (Registering it first
    // would let the handler remove a file of that name made by another.)
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int signal_number : ending_signals) sigaddset(&ending, signal_number);
    sigprocmask(SIG_BLOCK, &ending, &before);
    std::FILE *file = opener(plan.temporary.c_str(), "wx");
    int error = errno;
    if (file != nullptr) register_temporary(plan.temporary.c_str());
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (file != nullptr) {
      int descriptor = fileno(file);
      if (exists && descriptor >= 0) (void)fchmod(descriptor, status.st_mode & 07777);
      return file;
    }
    if (error != EEXIST) {
      errno = error;
      break;
    }
  }
  plan.temporary.clear();
  return nullptr;
}

bool put_in_place(const replacement_plan &plan) {
  if (plan.temporary.empty()) return true;
  const char *temporary = plan.temporary.c_str();
  bool placed;
  if (same_contents(temporary, plan.target.c_str())) {
    placed = true;
    unlink(temporary);
  } else {
    placed = std::rename(temporary, plan.target.c_str()) == 0;
    if (!placed) unlink(temporary);
  }
  unregister_temporary(temporary);
  return placed;
}

void discard_replacement(const replacement_plan &plan) {
  if (plan.temporary.empty()) return;
  unlink(plan.temporary.c_str());
  unregister_temporary(plan.temporary.c_str());
}

void register_temporary(const char *name) {
  size_t length = std::strlen(name);
  auto *node = new temporary_node{new char[length + 1], temporaries};
  std::memcpy(node->name, name, length + 1);
  temporaries = node;
}

void unregister_temporary(const char *name) {
  for (temporary_node *volatile *link = &temporaries; *link != nullptr; link = &(*link)->next) {
    temporary_node *node = *link;
    if (std::strcmp(node->name, name) == 0) {
      *link = node->next;
      delete[] node->name;
      delete node;
      return;
    }
  }
}

void remove_temporaries_on_signals() {
  for (int signal_number : ending_signals) std::signal(signal_number, remove_temporaries_and_die);
}

replacement_outcome replace_whole_file(const char *name, std::string_view bytes) {
  replacement_plan plan;
  std::FILE *out = open_replacement(name, plan, std::fopen);
  if (!out) return replacement_outcome::not_opened;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  written = std::fflush(out) == 0 && written;
  written = std::fclose(out) == 0 && written;
  if (!written) discard_replacement(plan);
  return written && put_in_place(plan) ? replacement_outcome::written : replacement_outcome::not_written;
}
