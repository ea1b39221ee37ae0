// Transport: messages framed by a "Content-Length" header on a pair of file
// descriptors, as the language server protocol carries JSON-RPC.  A body is
// handed on as valid UTF-8 JSON text: what an editor sent that is not
// (invalid bytes, lone surrogate escapes) becomes replacement characters.
#pragma once

#include <cstddef>
#include <string>

namespace lang_server {

class transport {
 public:
  transport(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

  enum read_result { message_read, bad_header, end_of_input, woken };
  // A descriptor that ends a wait for input when it becomes readable:
  // read_message then returns woken, the partial message kept for later.
  void watch(int fd) { wake_fd_ = fd; }
  // A second such descriptor.
  void watch_also(int fd) { also_fd_ = fd; }
  // Reads the next message's body.  A header block without a usable
  // Content-Length is reported as bad_header; the message is discarded and
  // reading resynchronises at the next "Content-Length:" that follows.
  read_result read_message(std::string &body);
  // Writes one body with its header.
  void write_message(const std::string &body);

  // The largest body accepted.
  static constexpr size_t max_body = size_t(1) << 28;
  // Messages above this size (a whole document's text) leave no spare room
  // behind once read.
  static constexpr size_t large_message = size_t(1) << 20;

 private:
  enum fill_result { filled, ended, interrupted };
  fill_result fill();  // more bytes into the buffer
  // Moves to the next "Content-Length:" after a bad header.
  fill_result resynchronise();
  int in_fd_, out_fd_;
  int wake_fd_ = -1;
  int also_fd_ = -1;
  std::string buffer_;
  size_t pos_ = 0;
  size_t message_start_ = 0;  // where the message being read starts: kept by fill
  bool lost_ = false;  // a bad header was read: the next message is looked for
};

// Makes a message body valid UTF-8 with no lone surrogate among its
// "\u" escapes: every byte that begins no valid sequence, and every
// unpaired surrogate escape, becomes U+FFFD.  The body is left alone (and
// not copied) when it is valid already.
void repair_encoding(std::string &body);

}  // namespace lang_server
