// Content-Length framing over file descriptors.
#include "transport.h"

#include "positions.h"

#include <poll.h>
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

constexpr char length_header[] = "content-length:";
constexpr size_t length_header_size = sizeof length_header - 1;

// Where "Content-Length:" (in any case) starts in text from `from`, or npos.
size_t find_length_header(const std::string &text, size_t from) {
  for (size_t i = from; i + length_header_size <= text.size(); i++) {
    size_t k = 0;
    while (k < length_header_size && char(text[i + k] | 0x20) == length_header[k]) k++;
    if (k == length_header_size) return i;
  }
  return std::string::npos;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of four hex digits at text[i], or -1.
long hex4(const std::string &text, size_t i) {
  if (i + 4 > text.size()) return -1;
  long value = 0;
  for (size_t k = i; k < i + 4; k++) {
    int d = hex_digit(text[k]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

}  // namespace

void repair_encoding(std::string &body) {
  // One pass; the repaired copy is started at the first fault only.
  std::string repaired;
  bool copying = false;
  size_t copied = 0;  // body[copied..i) is still to be appended
  auto replace = [&](size_t i, size_t n, const char *with) {
    if (!copying) {
      repaired.reserve(body.size() + 16);
      copying = true;
    }
    repaired.append(body, copied, i - copied);
    repaired.append(with);
    copied = i + n;
  };
  bool in_string = false;
  for (size_t i = 0; i < body.size();) {
    unsigned char c = static_cast<unsigned char>(body[i]);
    if (c >= 0x80) {
      int n = sequence_length(body, i);
      if (n == 0) {
        replace(i, 1, "\xEF\xBF\xBD");
        i++;
      } else {
        i += size_t(n);
      }
      continue;
    }
    if (c == '"') {
      in_string = !in_string;
    } else if (c == '\\' && in_string && i + 1 < body.size()) {
      if (body[i + 1] == 'u') {
        long unit = hex4(body, i + 2);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          long low = i + 7 < body.size() && body[i + 6] == '\\' && body[i + 7] == 'u' ? hex4(body, i + 8) : -1;
          if (low >= 0xDC00 && low <= 0xDFFF) {
            i += 12;
            continue;
          }
          replace(i, 6, "\\uFFFD");
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
          replace(i, 6, "\\uFFFD");
        }
        i += 6;
        continue;
      }
      i += 2;
      continue;
    }
    i++;
  }
  if (!copying) return;
  repaired.append(body, copied, std::string::npos);
  body = std::move(repaired);
}

transport::fill_result transport::fill() {
  if (message_start_ > 0 && message_start_ == buffer_.size()) {
    // The room a large message took (a whole document) is given back.
    if (buffer_.capacity() > large_message) {
      std::string().swap(buffer_);
    } else {
      buffer_.clear();
    }
    pos_ = message_start_ = 0;
  } else if (message_start_ > (1 << 20)) {
    buffer_.erase(0, message_start_);
    if (buffer_.capacity() > large_message && buffer_.size() < large_message / 2) buffer_.shrink_to_fit();
    pos_ -= message_start_;
    message_start_ = 0;
  }
  if (wake_fd_ >= 0) {
    pollfd watched[3] = {{in_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {also_fd_, POLLIN, 0}};
    for (;;) {
      int ready = ::poll(watched, also_fd_ >= 0 ? 3 : 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return ended;
      if (watched[1].revents != 0 || (also_fd_ >= 0 && watched[2].revents != 0)) return interrupted;
      break;
    }
  }
  char block[1 << 16];
  for (;;) {
    ssize_t got = ::read(in_fd_, block, sizeof block);
    if (got > 0) {
      buffer_.append(block, size_t(got));
      return filled;
    }
    if (got < 0 && errno == EINTR) continue;
    return ended;
  }
}

transport::fill_result transport::resynchronise() {
  for (;;) {
    size_t found = find_length_header(buffer_, pos_);
    if (found != std::string::npos) {
      pos_ = message_start_ = found;
      lost_ = false;
      return filled;
    }
    // What cannot begin the header is dropped; its tail may.
    if (buffer_.size() - pos_ >= length_header_size) pos_ = buffer_.size() - (length_header_size - 1);
    message_start_ = pos_;
    fill_result more = fill();
    if (more != filled) return more;
  }
}

transport::read_result transport::read_message(std::string &body) {
  message_start_ = pos_;
  if (lost_) {
    fill_result found = resynchronise();
    if (found != filled) return found == ended ? end_of_input : woken;
  }
  // On a wake-up the message is read again from its start next time.
  auto more = [this]() -> read_result {
    fill_result got = fill();
    if (got == filled) return message_read;
    pos_ = message_start_;
    return got == ended ? end_of_input : woken;
  };
  // The header block: lines ended by CRLF (a bare LF is taken too), up to
  // an empty line.
  long long length = -1;
  bool usable = true;
  bool any_line = false;
  for (;;) {
    size_t eol = buffer_.find('\n', pos_);
    while (eol == std::string::npos) {
      if (buffer_.size() - pos_ > 65536) {
        // A header line this long is no header.
        pos_ = buffer_.size();
        lost_ = true;
        return bad_header;
      }
      read_result got = more();
      if (got != message_read) return got;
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
  if (!usable || length < 0 || size_t(length) > max_body) {
    // The body, whatever its length, is skipped up to the next header.
    lost_ = true;
    return bad_header;
  }
  while (buffer_.size() - pos_ < size_t(length)) {
    read_result got = more();
    if (got != message_read) return got;
  }
  body.assign(buffer_, pos_, size_t(length));
  pos_ += size_t(length);
  repair_encoding(body);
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
