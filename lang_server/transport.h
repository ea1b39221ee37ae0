// Transport: messages framed by a "Content-Length" header on a pair of file
// descriptors, as the language server protocol carries JSON-RPC.
#pragma once

#include <cstddef>
#include <string>

namespace lang_server {

class transport {
 public:
  transport(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

  enum read_result { message_read, bad_header, end_of_input };
  // Reads the next message's body.  A header block without a usable
  // Content-Length is consumed whole and reported as bad_header; reading
  // goes on with the next block.
  read_result read_message(std::string &body);
  // Writes one body with its header.
  void write_message(const std::string &body);

  // The largest body accepted.
  static constexpr size_t max_body = size_t(1) << 28;

 private:
  bool fill();  // more bytes into the buffer; false at the end of input
  int in_fd_, out_fd_;
  std::string buffer_;
  size_t pos_ = 0;
};

}  // namespace lang_server
