// The SFTP client: packets are length-checked before anything is allocated, every request waits at
// most 10 s for its reply, and replies that come for other requests wait in order of number.
#include "client.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace penwright::remote::sftp {

namespace {

using namespace std::chrono_literals;

// Counted from the sending of a request, not from the start of the wait: one awaited 4 s after it
// was sent has 6 s left.
constexpr auto request_timeout = 10s;
// Compared with the length field, which does not count its own four bytes, so an accepted packet
// takes at most 262148 bytes on the stream.
constexpr std::uint64_t packet_limit = 262144;

std::unexpected<Failure> fail(FailureKind kind, std::string text = {}) {
  return std::unexpected(Failure{kind, 0, std::move(text)});
}
std::unexpected<Failure> unexpected_packet() { return fail(FailureKind::Unexpected); }

// A timeout drops the stream's text because its kind already says everything; an I/O failure
// carries the text on to failure_text and map_sftp_error.
Failure stream_failure(const StreamError& error) {
  return error.timeout ? Failure{FailureKind::Timeout, 0, {}} : Failure{FailureKind::Io, 0, error.text};
}

// A STATUS reply as a failure.
Failure status_failure(std::string_view body) {
  // The code is required but the message is optional. A body too short for the code comes back as
  // an Unexpected failure instead of a Status one, so callers must look at the kind before they
  // trust the code.
  Reader r(body);
  auto code = r.u32();
  if (!code) return code.error();
  auto message = r.text();
  return Failure{FailureKind::Status, *code, message ? std::string(*message) : std::string()};
}

}  // namespace

void put_u32(std::string& out, std::uint32_t value) {
  // Most significant byte first: 259 (0x103) is written as 00 00 01 03.
  const std::array<char, 4> b{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                              static_cast<char>(value >> 8), static_cast<char>(value)};
  out.append(b.data(), b.size());
}

void put_u64(std::string& out, std::uint64_t value) {
  put_u32(out, static_cast<std::uint32_t>(value >> 32));
  put_u32(out, static_cast<std::uint32_t>(value));
}

void put_text(std::string& out, std::string_view text) {
  // The prefix counts bytes and there is no terminator: "abc" becomes 00 00 00 03 followed by the
  // three letters.
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

std::string failure_text(const Failure& failure) {
  static constexpr std::array<const char*, 9> codes{"Ok",          "Eof",           "No such file",
                                                    "Permission denied", "Failure", "Bad message",
                                                    "No connection", "Connection lost", "Operation unsupported"};
  switch (failure.kind) {
  case FailureKind::Status: {
    // Codes index the table directly, 0 to 8; a server's code 9 falls outside it and reads "Status
    // 9".
    const std::string code = failure.code < codes.size() ? codes[failure.code] : fmt::format("Status {}", failure.code);
    // OpenSSH's sftp-server repeats the code's text as its message: "Failure: Failure" says nothing more.
    if (failure.message.empty() || failure.message == code) return code;
    return fmt::format("{}: {}", code, failure.message);
  }
  case FailureKind::Io: return "I/O: " + failure.message;
  case FailureKind::Timeout: return "Timeout";
  case FailureKind::Limit: return "Limit exceeded: " + failure.message;
  case FailureKind::Unexpected: return "Unexpected packet";
  case FailureKind::Behaviour: return failure.message;
  }
  return failure.message;
}

// Failures that mean a missing file or a dead connection are sorted out first, whatever the
// fallback; the caller's fallback decides only the type of the rest. For example, status 3 with an
// empty message on "/a" under Fallback::Listing gives a Listing error with the text "/a:
// Permission denied".
RemoteError map_sftp_error(const Failure& failure, std::string_view path, Fallback fallback) {
  if (failure.kind == FailureKind::Status && failure.code == 2) return RemoteError::NotFound{std::string(path)};
  if (failure.kind == FailureKind::Status && (failure.code == 6 || failure.code == 7))
    return RemoteError::ConnectionLost{failure.message};
  if (failure.kind == FailureKind::Io) return RemoteError::ConnectionLost{failure.message};
  if (failure.kind == FailureKind::Timeout) return RemoteError::ConnectionLost{"the server stopped answering"};
  std::string text = fmt::format("{}: {}", path, failure_text(failure));
  switch (fallback) {
  case Fallback::Listing: return RemoteError::Listing{std::move(text)};
  case Fallback::Transfer: return RemoteError::Transfer{std::move(text)};
  case Fallback::Protocol: break;
  }
  return RemoteError::Protocol{std::move(text)};
}

Result<std::uint32_t> Reader::u32() {
  // Checked before anything is consumed, so a failed read leaves the remaining bytes as they were.
  if (rest_.size() < 4) return unexpected_packet();
  std::uint32_t v = 0;
  // The cast to unsigned char matters: where char is signed, a byte such as 0xFF would widen to -1
  // and set all the higher bits of the result.
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(rest_[i]);
  rest_.remove_prefix(4);
  return v;
}

// Reads the high half first. If only the low half is missing, the high half has already been
// consumed, so a Reader should not be used further after a failure.
Result<std::uint64_t> Reader::u64() {
  auto high = u32();
  if (!high) return std::unexpected(high.error());
  auto low = u32();
  if (!low) return std::unexpected(low.error());
  return (std::uint64_t{*high} << 32) | *low;
}

Result<std::string_view> Reader::text() {
  auto size = u32();
  if (!size) return std::unexpected(size.error());
  if (rest_.size() < *size) return unexpected_packet();
  // A view into the Reader's own bytes, not a copy: it is valid only while the packet or reply
  // behind it lives, and callers that keep the text make a string of it.
  const std::string_view t = rest_.substr(0, *size);
  rest_.remove_prefix(*size);
  return t;
}

Result<Attributes> Reader::attributes() {
  Attributes a;
  auto flags = u32();
  if (!flags) return std::unexpected(flags.error());
  // Reads a value only when its flag is set, since absent fields take no bytes on the wire. With
  // flags 0x5, eight bytes of size and four of permissions follow, and nothing else.
  auto field = [&](std::uint32_t flag, auto read, auto& into) -> Result<void> {
    if (!(*flags & flag)) return {};
    auto v = read();
    if (!v) return std::unexpected(v.error());
    into = *v;
    return {};
  };
  auto read32 = [&] { return u32(); };
  // One flag, 0x2, covers two values (user and group id). They are not kept, but must be read to
  // reach the fields behind them.
  std::uint32_t ignored = 0;
  std::optional<std::uint32_t> ignored_time;
  // The order is the wire order, and it holds because a braced list evaluates its elements from
  // left to right. All the reads run before the loop looks at the first result; the earliest error
  // is the one returned. Under attr_times the access time comes first and is discarded, then the
  // modification time.
  for (auto step : {field(attr_size, [&] { return u64(); }, a.size),
                    field(0x2, read32, ignored), field(0x2, read32, ignored),
                    field(attr_permissions, read32, a.permissions),
                    field(attr_times, read32, ignored_time), field(attr_times, read32, a.modified)})
    if (!step) return std::unexpected(step.error());
  // Extension pairs are skipped but must be consumed, because in a NAME reply the next entry
  // starts right after them. A huge count does no harm to the loop, which ends at the first text
  // the packet cannot supply.
  if (*flags & 0x80000000u) {
    auto count = u32();
    if (!count) return std::unexpected(count.error());
    for (std::uint32_t i = 0; i < *count; ++i)
      if (!text() || !text()) return unexpected_packet();
  }
  return a;
}

Result<void> Client::write_packet(std::string_view head, std::string_view tail, Clock::time_point deadline) {
  std::string packet;
  packet.reserve(4 + head.size() + (tail.empty() ? 0 : 4 + tail.size()));
  // The length leaves out its own four bytes: a 5-byte head with a 10-byte tail gives a length of
  // 19 and 23 bytes on the stream. An empty tail adds nothing at all, not even a zero length
  // prefix.
  put_u32(packet, static_cast<std::uint32_t>(head.size() + (tail.empty() ? 0 : 4 + tail.size())));
  packet.append(head);
  if (!tail.empty()) put_text(packet, tail);
  if (auto done = stream_->write_all(packet, deadline); !done) return std::unexpected(stream_failure(done.error()));
  return {};
}

Result<void> Client::read_exact(std::span<char> into, Clock::time_point deadline) {
  while (!into.empty()) {
    // One read may bring fewer bytes than asked for, so the span shrinks until it is full. The
    // deadline is a fixed point in time and is not renewed by partial progress.
    auto n = stream_->read_some(into, deadline);
    if (!n) return std::unexpected(stream_failure(n.error()));
    if (*n == 0) return fail(FailureKind::Io, "the server closed the connection");
    into = into.subspan(*n);
  }
  return {};
}

Result<void> Client::read_onto(std::string& into, std::size_t n, Clock::time_point deadline) {
  const std::size_t had = into.size();
  Result<void> done;
  // Filled by the read, not zeroed first: a download's bytes are written once.
  into.resize_and_overwrite(had + n, [&](char* bytes, std::size_t) {
    done = read_exact({bytes + had, n}, deadline);
    // The returned value becomes the string's length, so returning the old size cuts off whatever
    // a failed read had put there.
    return done ? had + n : had;
  });
  return done;
}

Result<Client::Head> Client::read_head(Clock::time_point deadline) {
  std::array<char, 4> size;
  if (auto got = read_exact(size, deadline); !got) return std::unexpected(got.error());
  Head head;
  // Needs no check: the array holds exactly the four bytes that u32 asks for.
  head.length = *Reader({size.data(), size.size()}).u32();
  if (head.length > packet_limit) return fail(FailureKind::Limit, "packet too long");
  // A packet without even a type byte is refused here, which lets keep() skip and index the first
  // byte without testing for an empty string.
  if (head.length == 0) return unexpected_packet();
  // A packet shorter than nine bytes is read only to its own end: a length of 5 reads 5 bytes, and
  // the next packet's length field stays in the stream.
  head.size = std::min<std::size_t>(head.length, head.bytes.size());
  if (auto got = read_exact(std::span(head.bytes).first(head.size), deadline); !got) return std::unexpected(got.error());
  return head;
}

Result<std::string> Client::read_rest(const Head& head, Clock::time_point deadline) {
  std::string packet;
  packet.reserve(head.length);
  packet.append(head.bytes.data(), head.size);
  // The head never holds more than the packet's length, so the subtraction cannot wrap; for a
  // packet of nine bytes or fewer it gives 0 and the stream is not touched.
  if (auto got = read_onto(packet, head.length - head.size, deadline); !got) return std::unexpected(got.error());
  return packet;
}

Result<std::string> Client::read_packet(Clock::time_point deadline) {
  auto head = read_head(deadline);
  if (!head) return std::unexpected(head.error());
  return read_rest(*head, deadline);
}

Result<std::unique_ptr<Client>> Client::start(std::unique_ptr<ByteStream> stream) {
  std::unique_ptr<Client> client(new Client(std::move(stream)));
  const auto deadline = Clock::now() + request_timeout;
  // INIT and VERSION carry no request number, so this exchange bypasses send() and await(), and a
  // single deadline covers both directions.
  std::string init(1, static_cast<char>(fxp_init));
  put_u32(init, 3);
  if (auto sent = client->write_packet(init, {}, deadline); !sent) return std::unexpected(sent.error());
  auto version = client->read_packet(deadline);
  if (!version) return std::unexpected(version.error());
  if (version->empty() || static_cast<std::uint8_t>((*version)[0]) != fxp_version) return unexpected_packet();
  Reader r(std::string_view(*version).substr(1));
  if (!r.u32()) return unexpected_packet();
  bool limits = false;
  // The rest of VERSION is name and data pairs up to the end of the packet; a name without its
  // data fails the start.
  while (!r.rest().empty()) {
    auto name = r.text();
    auto data = r.text();
    if (!name || !data) return unexpected_packet();
    if (*name == "limits@openssh.com" && *data == "1") limits = true;
  }
  // Without the extension the read, write and handle limits stay 0, which read_cap, write_cap and
  // open_handle take as "no limit stated".
  if (!limits) return client;
  std::string body;
  put_text(body, "limits@openssh.com");
  auto id = client->send(fxp_extended, body);
  if (!id) return std::unexpected(id.error());
  auto reply = client->await(*id);
  if (!reply) return std::unexpected(reply.error());
  if (reply->type == fxp_status) return std::unexpected(status_failure(reply->body));
  if (reply->type != fxp_extended_reply) return unexpected_packet();
  Reader values(reply->body);
  // The declarators are initialised from left to right, which matches the order of the four values
  // in the reply.
  auto packet = values.u64(), read = values.u64(), write = values.u64(), handles = values.u64();
  if (!packet || !read || !write || !handles) return unexpected_packet();
  // The server can only lower the packet size, never raise it above the initial 262144; a 0 leaves
  // it unchanged.
  if (*packet != 0 && *packet < client->max_packet_) client->max_packet_ = *packet;
  client->max_read_ = *read;
  client->max_write_ = *write;
  client->max_handles_ = *handles;
  return client;
}

Result<std::uint32_t> Client::send(std::uint8_t type, std::string_view body, std::string_view tail) {
  const std::uint32_t id = next_id_++;
  std::string head(1, static_cast<char>(type));
  put_u32(head, id);
  head.append(body);
  // Taken before the write, so sending and waiting for the reply share the same ten seconds.
  const auto now = Clock::now();
  if (auto sent = write_packet(head, tail, now + request_timeout); !sent) return std::unexpected(sent.error());
  // Recorded only once the write has succeeded. The number of a failed write is used up but
  // unknown to deadline_of and keep.
  sent_[id] = now;
  return id;
}

Result<void> Client::keep(std::string packet) {
  auto number = Reader(std::string_view(packet).substr(1)).u32();
  // Only numbers still in sent_ are accepted. Since take() removes them, a further reply to a
  // request already taken is refused.
  if (!number || !sent_.contains(*number)) return unexpected_packet();
  if (abandoned_.erase(*number)) {
    sent_.erase(*number);
    return {};
  }
  const auto type = static_cast<std::uint8_t>(packet[0]);
  // Drops the type byte and the four bytes of the number; the successful u32 above proves that
  // they are there.
  packet.erase(0, 5);
  arrived_[*number] = Reply{type, std::move(packet)};
  return {};
}

std::optional<Reply> Client::take(std::uint32_t id) {
  const auto it = arrived_.find(id);
  if (it == arrived_.end()) return std::nullopt;
  Reply reply = std::move(it->second);
  arrived_.erase(it);
  // Both maps are cleared together: from here on the number is finished, and awaiting it again
  // fails with "no such request".
  sent_.erase(id);
  return reply;
}

Result<Clock::time_point> Client::deadline_of(std::uint32_t id) const {
  const auto sent = sent_.find(id);
  if (sent == sent_.end()) return fail(FailureKind::Behaviour, "no such request");
  return sent->second + request_timeout;
}

Result<Reply> Client::await(std::uint32_t id) {
  const auto deadline = deadline_of(id);
  if (!deadline) return std::unexpected(deadline.error());
  for (;;) {
    // Looked up before each read, so a reply that has already arrived is handed out even after its
    // deadline. When 7 is awaited and 5 comes first, keep() stores 5 and the next pass reads on
    // for 7.
    if (auto reply = take(id)) return std::move(*reply);
    auto packet = read_packet(*deadline);
    if (!packet) return std::unexpected(packet.error());
    if (auto kept = keep(std::move(*packet)); !kept) return std::unexpected(kept.error());
  }
}

Result<std::optional<Reply>> Client::await_data(std::uint32_t id, std::string& into, std::uint32_t max) {
  const auto deadline = deadline_of(id);
  if (!deadline) return std::unexpected(deadline.error());
  for (;;) {
    // An answer that came before the one being read: out of order, and copied once more.
    if (auto reply = take(id)) {
      // A DATA reply that is malformed or longer than `max` is not appended but returned whole,
      // for the caller to judge.
      if (reply->type == fxp_data)
        if (auto data = Reader(reply->body).text(); data && data->size() <= max) {
          into.append(*data);
          return std::nullopt;
        }
      return reply;
    }
    auto head = read_head(*deadline);
    if (!head) return std::unexpected(head.error());
    // Only a full nine-byte head contains both the number and the data length, so the two u32
    // reads below cannot fail.
    if (head->size == head->bytes.size() && static_cast<std::uint8_t>(head->bytes[0]) == fxp_data) {
      Reader r({head->bytes.data() + 1, head->bytes.size() - 1});
      const std::uint32_t number = *r.u32(), size = *r.u32();
      // The data must fill the packet exactly: a length of 1033 less the 9 head bytes must match a
      // data length of 1024. When any condition fails, only the head has been consumed, and
      // read_rest can still complete the packet for keep().
      if (number == id && size <= max && size == head->length - head->size) {
        if (auto got = read_onto(into, size, *deadline); !got) return std::unexpected(got.error());
        // This reply never passes through arrived_, so take() does not end the request and it has
        // to be done here.
        sent_.erase(id);
        return std::nullopt;
      }
    }
    auto packet = read_rest(*head, *deadline);
    if (!packet) return std::unexpected(packet.error());
    if (auto kept = keep(std::move(*packet)); !kept) return std::unexpected(kept.error());
  }
}

void Client::abandon(std::uint32_t id) {
  if (arrived_.erase(id)) {
    sent_.erase(id);
    return;
  }
  // The number stays in sent_ on purpose: keep() must still recognise the late reply in order to
  // discard it instead of reporting an unexpected packet.
  abandoned_.insert(id);
}

Result<void> Client::status_ok(std::uint32_t id) {
  auto reply = await(id);
  if (!reply) return std::unexpected(reply.error());
  if (reply->type != fxp_status) return unexpected_packet();
  Failure f = status_failure(reply->body);
  // The kind is tested too because a STATUS body that could not be read yields an Unexpected
  // failure whose code is also 0, and would otherwise pass for success.
  if (f.kind == FailureKind::Status && f.code == 0) return {};
  return std::unexpected(std::move(f));
}

Result<std::string> Client::handle(std::uint32_t id) {
  auto reply = await(id);
  if (!reply) return std::unexpected(reply.error());
  if (reply->type == fxp_status) return std::unexpected(status_failure(reply->body));
  if (reply->type != fxp_handle) return unexpected_packet();
  auto h = Reader(reply->body).text();
  if (!h) return std::unexpected(h.error());
  return std::string(*h);
}

Result<std::vector<Name>> Client::names(std::uint32_t id) {
  auto reply = await(id);
  if (!reply) return std::unexpected(reply.error());
  if (reply->type == fxp_status) return std::unexpected(status_failure(reply->body));
  if (reply->type != fxp_name) return unexpected_packet();
  Reader r(reply->body);
  auto count = r.u32();
  if (!count) return std::unexpected(count.error());
  std::vector<Name> out;
  // Each name takes at least 12 bytes: a hostile count reserves nothing beyond the packet.
  out.reserve(std::min<std::size_t>(*count, reply->body.size() / 12));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto name = r.text();
    // The long form has to be read to reach the attributes, but only its presence is checked; it
    // is not kept.
    auto longname = r.text();
    if (!name || !longname) return unexpected_packet();
    auto attributes = r.attributes();
    if (!attributes) return std::unexpected(attributes.error());
    out.push_back(Name{std::string(*name), *attributes});
  }
  return out;
}

Result<Attributes> Client::attrs(std::uint32_t id) {
  auto reply = await(id);
  if (!reply) return std::unexpected(reply.error());
  if (reply->type == fxp_status) return std::unexpected(status_failure(reply->body));
  if (reply->type != fxp_attrs) return unexpected_packet();
  return Reader(reply->body).attributes();
}

Result<std::string> Client::first_name(std::uint8_t type, std::string_view path) {
  std::string body;
  put_text(body, path);
  auto id = send(type, body);
  if (!id) return std::unexpected(id.error());
  auto found = names(*id);
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return fail(FailureKind::Behaviour, "no file");
  return std::move(found->front().name);
}

Result<Attributes> Client::stat(std::string_view path, bool follow) {
  std::string body;
  put_text(body, path);
  auto id = send(follow ? fxp_stat : fxp_lstat, body);
  if (!id) return std::unexpected(id.error());
  return attrs(*id);
}

Result<void> Client::simple(std::uint8_t type, std::string_view path, std::string_view tail) {
  std::string body;
  put_text(body, path);
  // Raw bytes, already in wire form. This differs from the tail of send(), which gets a length
  // prefix.
  body.append(tail);
  auto id = send(type, body);
  if (!id) return std::unexpected(id.error());
  return status_ok(*id);
}

Result<std::string> Client::open_handle(std::uint8_t type, std::string_view body, const char* limit_text) {
  // Checked before anything is sent, so reaching the limit costs no round trip. Only handles that
  // the server really granted are counted; close_handle and drop_handle count them down.
  if (max_handles_ != 0 && open_handles_ >= max_handles_) return fail(FailureKind::Limit, limit_text);
  auto id = send(type, body);
  if (!id) return std::unexpected(id.error());
  auto h = handle(*id);
  if (h) ++open_handles_;
  return h;
}

Result<std::vector<Name>> Client::read_dir(std::string_view path) {
  std::string body;
  put_text(body, path);
  auto h = open_handle(fxp_opendir, body, "Handle limit reached");
  if (!h) return std::unexpected(h.error());
  std::vector<Name> all;
  for (;;) {
    std::string request;
    put_text(request, *h);
    auto id = send(fxp_readdir, request);
    if (!id) {
      drop_handle(*h);
      return std::unexpected(id.error());
    }
    auto batch = names(*id);
    if (!batch) {
      // End of file is the normal end of a listing: READDIR is repeated on the same handle, each
      // reply bringing a batch, until this status comes. Any other failure discards the names
      // gathered so far and drops the handle without waiting.
      if (batch.error().kind == FailureKind::Status && batch.error().code == status_eof) break;
      drop_handle(*h);
      return std::unexpected(batch.error());
    }
    std::move(batch->begin(), batch->end(), std::back_inserter(all));
  }
  if (auto closed = close_handle(*h); !closed) return std::unexpected(closed.error());
  return all;
}

Result<std::string> Client::open(std::string_view path, std::uint32_t flags, std::optional<std::uint32_t> mode) {
  std::string body;
  put_text(body, path);
  put_u32(body, flags);
  put_u32(body, mode ? attr_permissions : 0);
  // Only the permission, set-id and sticky bits are sent; file type bits are masked off, so
  // 0100644 goes out as 0644. Without a mode the attributes are just a zero flags word.
  if (mode) put_u32(body, *mode & 07777);
  return open_handle(fxp_open, body, "handle limit reached");
}

Result<void> Client::close_handle(const std::string& handle) {
  // Counted down before the request, so the slot is free again even if the CLOSE fails. The test
  // keeps the unsigned count from wrapping below 0.
  if (open_handles_ > 0) --open_handles_;
  std::string body;
  put_text(body, handle);
  auto id = send(fxp_close, body);
  if (!id) return std::unexpected(id.error());
  return status_ok(*id);
}

void Client::drop_handle(const std::string& handle) {
  if (open_handles_ > 0) --open_handles_;
  std::string body;
  put_text(body, handle);
  // A failed send is ignored, since callers are already returning an error of their own. On
  // success the answer is marked as abandoned, so a later await() discards it while reading.
  if (auto id = send(fxp_close, body)) abandon(*id);
}

std::uint32_t Client::read_cap() const {
  // Nine bytes of a DATA reply are not data: type, number and data length. With the initial packet
  // size that leaves 262135, which the next line cuts to 32768.
  const std::uint64_t cap = max_read_ != 0 ? max_read_ : max_packet_ - 9;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(cap, 32768));
}

std::uint32_t Client::write_cap(std::size_t handle_size) const {
  // A WRITE carries 21 bytes besides the handle and the data: type 1, number 4, handle length 4,
  // offset 8 and data length 4. With packets of 1000 and a 4-byte handle, 975 remain. If nothing
  // would remain the cap is 1, which avoids both a wrapped subtraction and a cap of 0.
  std::uint64_t cap = max_packet_ > handle_size + 21 ? max_packet_ - (handle_size + 21) : 1;
  if (max_write_ != 0) cap = std::min(cap, max_write_);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(cap, 32768));
}

}  // namespace penwright::remote::sftp
