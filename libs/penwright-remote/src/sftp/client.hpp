// An SFTP version 3 client on a byte stream: packets, request numbers, replies matched by number,
// a time-out per request, the server's limits, and the failures with their texts.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "penwright-remote/backend.hpp"
#include "stream.hpp"

namespace penwright::remote::sftp {

enum class FailureKind : std::uint8_t { Status, Io, Timeout, Limit, Unexpected, Behaviour };

struct Failure {
  FailureKind kind = FailureKind::Behaviour;
  std::uint32_t code = 0;  // of a status
  std::string message;     // the server's, or the text of the other kinds
};
template <class T>
using Result = std::expected<T, Failure>;

// "No such file: {message}", "I/O: {text}", "Timeout", "Limit exceeded: {text}", …
std::string failure_text(const Failure& failure);

enum class Fallback : std::uint8_t { Listing, Transfer, Protocol };
RemoteError map_sftp_error(const Failure& failure, std::string_view path, Fallback fallback);

enum PacketType : std::uint8_t {
  fxp_init = 1, fxp_version = 2, fxp_open = 3, fxp_close = 4, fxp_read = 5, fxp_write = 6, fxp_lstat = 7,
  fxp_setstat = 9, fxp_opendir = 11, fxp_readdir = 12, fxp_remove = 13, fxp_mkdir = 14, fxp_rmdir = 15,
  fxp_realpath = 16, fxp_stat = 17, fxp_rename = 18, fxp_readlink = 19, fxp_status = 101, fxp_handle = 102,
  fxp_data = 103, fxp_name = 104, fxp_attrs = 105, fxp_extended = 200, fxp_extended_reply = 201,
};

inline constexpr std::uint32_t status_eof = 1;
inline constexpr std::uint32_t attr_size = 0x1, attr_permissions = 0x4, attr_times = 0x8;
inline constexpr std::uint32_t open_read = 0x1, open_write = 0x2, open_create = 0x8, open_truncate = 0x10;

struct Attributes {
  std::optional<std::uint64_t> size;
  std::optional<std::uint32_t> permissions;
  std::optional<std::uint32_t> modified;
};

struct Name {
  std::string name;
  Attributes attributes;
};

// A packet's body after its type and request number.
class Reader {
public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  Result<std::uint32_t> u32();
  Result<std::uint64_t> u64();
  Result<std::string_view> text();
  Result<Attributes> attributes();
  std::string_view rest() const { return rest_; }

private:
  std::string_view rest_;
};

struct Reply {
  std::uint8_t type = 0;
  std::string body;  // after the request number
};

class Client {
public:
  // INIT 3, VERSION, and the limits request when the server offers "limits@openssh.com" "1".
  static Result<std::unique_ptr<Client>> start(std::unique_ptr<ByteStream> stream);

  // Ends the session's use of its stream.
  void end() { stream_->shut(); }

  // Sends a request; its number is returned. `body` follows the number.
  Result<std::uint32_t> send(std::uint8_t type, std::string_view body, std::string_view tail = {});
  // The reply to request `id`, within 10 s of its sending; replies to other requests wait.
  Result<Reply> await(std::uint32_t id);
  // The reply to READ request `id`. A DATA reply of at most `max` bytes goes onto the end of `into`
  // straight from the stream and nothing is returned; any other reply is returned as by `await`.
  Result<std::optional<Reply>> await_data(std::uint32_t id, std::string& into, std::uint32_t max);
  // The reply to `id` is dropped when it comes.
  void abandon(std::uint32_t id);

  Result<void> status_ok(std::uint32_t id);  // a STATUS of 0
  Result<std::string> handle(std::uint32_t id);
  Result<std::vector<Name>> names(std::uint32_t id);
  Result<Attributes> attrs(std::uint32_t id);

  Result<std::string> realpath(std::string_view path) { return first_name(fxp_realpath, path); }
  Result<Attributes> stat(std::string_view path, bool follow = true);
  Result<std::string> readlink(std::string_view path) { return first_name(fxp_readlink, path); }
  Result<void> simple(std::uint8_t type, std::string_view path, std::string_view tail = {});
  Result<std::vector<Name>> read_dir(std::string_view path);
  Result<std::string> open(std::string_view path, std::uint32_t flags, std::optional<std::uint32_t> mode);
  Result<void> close_handle(const std::string& handle);
  // CLOSE without waiting for its answer.
  void drop_handle(const std::string& handle);

  std::uint32_t read_cap() const;
  std::uint32_t write_cap(std::size_t handle_size) const;

private:
  explicit Client(std::unique_ptr<ByteStream> stream) : stream_(std::move(stream)) {}
  Result<void> write_packet(std::string_view head, std::string_view tail, Clock::time_point deadline);
  Result<void> read_exact(std::span<char> into, Clock::time_point deadline);
  // `n` bytes onto the end of `into`, which is left as it was on a failure.
  Result<void> read_onto(std::string& into, std::size_t n, Clock::time_point deadline);
  // A packet's length, checked before anything is allocated, and its first up to 9 bytes: type,
  // request number and a DATA reply's data length. Reads never go past the packet being read.
  struct Head {
    std::uint32_t length = 0;
    std::array<char, 9> bytes{};
    std::size_t size = 0;
  };
  Result<Head> read_head(Clock::time_point deadline);
  // The packet of `head`: type, request number and body.
  Result<std::string> read_rest(const Head& head, Clock::time_point deadline);
  Result<std::string> read_packet(Clock::time_point deadline);
  // A reply read while waiting for another: kept for its request, or dropped when abandoned.
  Result<void> keep(std::string packet);
  // The reply to `id` if it has come, which ends the request.
  std::optional<Reply> take(std::uint32_t id);
  // 10 s after the sending of `id`.
  Result<Clock::time_point> deadline_of(std::uint32_t id) const;
  // The first name of a NAME reply; none is the failure "no file".
  Result<std::string> first_name(std::uint8_t type, std::string_view path);
  Result<std::string> open_handle(std::uint8_t type, std::string_view body, const char* limit_text);

  std::unique_ptr<ByteStream> stream_;
  std::uint32_t next_id_ = 1;
  std::map<std::uint32_t, Clock::time_point> sent_;
  std::map<std::uint32_t, Reply> arrived_;
  std::set<std::uint32_t> abandoned_;
  std::uint64_t max_packet_ = 262144;
  std::uint64_t max_read_ = 0, max_write_ = 0, max_handles_ = 0;
  std::uint64_t open_handles_ = 0;
};

// Appends the SFTP wire forms.
void put_u32(std::string& out, std::uint32_t value);
void put_u64(std::string& out, std::uint64_t value);
void put_text(std::string& out, std::string_view text);

}  // namespace penwright::remote::sftp
