// The byte stream under the SFTP client: an SSH channel or a pair of descriptors.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct ssh_channel_struct;

namespace penwright::remote::sftp {

using Clock = std::chrono::steady_clock;

// A stream failure: `timeout` when the deadline passed, else the text of what broke.
struct StreamError {
  bool timeout = false;
  std::string text;
};

class ByteStream {
public:
  virtual ~ByteStream() = default;
  virtual std::expected<void, StreamError> write_all(std::string_view bytes, Clock::time_point deadline) = 0;
  // At least one byte, unless the deadline passes or the peer has ended the stream.
  virtual std::expected<std::size_t, StreamError> read_some(std::span<char> buffer, Clock::time_point deadline) = 0;
  // Ends the stream; later reads and writes fail.
  virtual void shut() = 0;
};

std::unique_ptr<ByteStream> descriptor_stream(int read_fd, int write_fd);
// The stream owns the channel and closes it when destroyed.
std::unique_ptr<ByteStream> channel_stream(ssh_channel_struct* channel);

}  // namespace penwright::remote::sftp
