// Content-Length framing over file descriptors.
#include "transport.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lang_server {

namespace {

bool equal_ignoring_case(const std::string &a, const char *b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The value of a header line "Name: value", trimmed; false for a line
// without a colon.
bool split_header(const std::string &line, std::string &name, std::string &value) {
  size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  name = line.substr(0, colon);
  size_t start = colon + 1;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) start++;
  size_t end = line.size();
  while (end > start && (line[end - 1] == ' ' || line[end - 1] == '\t')) end--;
  value = line.substr(start, end - start);
  return true;
}

}  // namespace

bool transport::fill() {
  if (pos_ > 0 && pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
  } else if (pos_ > (1 << 20)) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  char block[1 << 16];
  for (;;) {
    ssize_t got = ::read(in_fd_, block, sizeof block);
    if (got > 0) {
      buffer_.append(block, size_t(got));
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

transport::read_result transport::read_message(std::string &body) {
  // The header block: lines ended by CRLF (a bare LF is taken too), up to
  // an empty line.
  long long length = -1;
  bool usable = true;
  bool any_line = false;
  for (;;) {
    size_t eol = buffer_.find('\n', pos_);
    while (eol == std::string::npos) {
      if (buffer_.size() - pos_ > 65536) {
        // A header line this long is no header: dropped.
        pos_ = buffer_.size();
        return bad_header;
      }
      if (!fill()) return end_of_input;
      eol = buffer_.find('\n', pos_);
    }
    std::string line = buffer_.substr(pos_, eol - pos_);
    pos_ = eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      if (!any_line) continue;  // blank lines between messages
      break;
    }
    any_line = true;
    std::string name, value;
    if (!split_header(line, name, value)) {
      usable = false;
      continue;
    }
    if (equal_ignoring_case(name, "Content-Length")) {
      if (value.empty() || value.size() > 12 || value.find_first_not_of("0123456789") != std::string::npos) {
        usable = false;
      } else {
        length = std::stoll(value);
      }
    }
  }
  if (!usable || length < 0 || size_t(length) > max_body) return bad_header;
  while (buffer_.size() - pos_ < size_t(length)) {
    if (!fill()) return end_of_input;
  }
  body.assign(buffer_, pos_, size_t(length));
  pos_ += size_t(length);
  return message_read;
}

void transport::write_message(const std::string &body) {
  std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  const char *p = message.data();
  size_t left = message.size();
  while (left > 0) {
    ssize_t wrote = ::write(out_fd_, p, left);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;  // the client has gone; the next read ends the loop
    p += wrote;
    left -= size_t(wrote);
  }
}

}  // namespace lang_server
