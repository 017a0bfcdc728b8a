// Parsing byte patterns and offsets, and the background byte search.
#include "hex/hex_search.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>
#include <penwright-text/chars.hpp>

#include "hex/hex_text.hpp"

namespace penwright::hex {

// Reads the patterns and offsets a user types and searches for a pattern on a separate thread.
// spawn_hex_search gives the thread a HexSearchJob with its own data, either a copy of the bytes
// or a duplicated file descriptor, so the thread does not touch the HexView. The two sides share a
// cancel flag, a progress counter and a channel for the one answer. poll_hex_search shows the
// progress until the answer arrives, then moves the caret to the match. Starting another search
// cancels the earlier one.
std::expected<ByteBuffer, std::string> parse_hex_pattern(std::string_view text) {
  const std::string_view trimmed = text::trim_white_space(text);
  std::optional<std::string_view> digits;
  // The length test also keeps front and back from being called on empty text.
  if (trimmed.size() > 1 && trimmed.front() == '<' && trimmed.back() == '>')
    digits = trimmed.substr(1, trimmed.size() - 2);
  else if (trimmed.starts_with("0x"))
    digits = trimmed.substr(2);
  // Text without angle brackets or 0x is searched for as its own bytes.
  if (!digits) return ByteBuffer(trimmed.begin(), trimmed.end());
  std::string packed;
  // Joining the pieces first allows a space anywhere: <D EAD> gives DE AD.
  for (std::string_view piece : split_white_space(*digits)) packed += piece;
  auto bytes = parse_hex_digits(packed);
  if (!bytes) return std::unexpected(std::string("Hex patterns need pairs of hex digits"));
  return *bytes;
}

// 16, 0x10 and 10h all give 16. A plus sign may stand before the digits, after any 0x. Empty text,
// a digit outside the base and a value beyond 64 bits give none.
std::optional<std::uint64_t> parse_offset(std::string_view text) {
  text = text::trim_white_space(text);
  if (text.empty()) return std::nullopt;
  unsigned base = 10;
  if (text.size() >= 2 && (text.starts_with("0x") || text.starts_with("0X"))) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.back() == 'h' || text.back() == 'H') {
    base = 16;
    text.remove_suffix(1);
  }
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const auto digit = hex_digit_value(c);
    if (!digit || *digit >= base) return std::nullopt;
    // Tests for overflow before multiplying. After 1844674407370955161 a further 5 just fits in 64
    // bits, while a 6 is refused.
    if (value > (UINT64_MAX - *digit) / base) return std::nullopt;
    value = value * base + *digit;
  }
  return value;
}

namespace {

// The answer is relative to data, so each caller adds the offset its data starts at.
std::optional<std::uint64_t> find_in(const std::uint8_t* data, std::uint64_t n, const ByteBuffer& pattern) {
  if (n < pattern.size()) return std::nullopt;
  const void* hit = ::memmem(data, n, pattern.data(), pattern.size());
  if (!hit) return std::nullopt;
  return static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - data);
}

std::optional<std::uint64_t> search_memory(const ByteBuffer& bytes, const HexSearchJob& job) {
  // The start is one past the caret and can lie at or beyond the end, where the subtraction below
  // would wrap.
  if (job.start >= bytes.size()) return std::nullopt;
  auto found = find_in(bytes.data() + job.start, bytes.size() - job.start, job.pattern);
  if (!found) return std::nullopt;
  return job.start + *found;
}

// Reads overlapping chunks until a match, a cancel or the end. With a 4-byte pattern and 1000
// bytes read, pos goes up by 997 and the last 3 bytes are read again. pread is given its position,
// so the file position that duplicated descriptors share does not matter.
std::optional<std::uint64_t> search_file(const platform::File& file, const HexSearchJob& job) {
  // Adding the pattern's length makes room for at least one whole match, however long the pattern
  // is.
  const std::uint64_t chunk = job.pattern.size() + search_chunk_base;
  ByteBuffer buffer(chunk);
  std::uint64_t pos = job.start;
  for (;;) {
    if (job.cancel->load(std::memory_order_relaxed)) return std::nullopt;
    ssize_t n;
    // A read interrupted by a signal is simply repeated.
    do n = ::pread(file.fd(), buffer.data(), chunk, static_cast<off_t>(pos));
    while (n < 0 && errno == EINTR);
    if (n < 0) return std::nullopt;
    const auto got = static_cast<std::uint64_t>(n);
    // Too few bytes for a match. This also ends the loop, and it keeps the subtraction below from
    // wrapping.
    if (got < job.pattern.size()) return std::nullopt;
    if (auto found = find_in(buffer.data(), got, job.pattern)) return pos + *found;
    // The next chunk repeats the last pattern length - 1 bytes, so a match across the seam is found once.
    pos += got - job.pattern.size() + 1;
    job.progress->store(pos, std::memory_order_relaxed);
    if (job.repaint) job.repaint();
  }
}

}  // namespace

void hex_search_job(HexSearchJob job) {
  std::optional<std::uint64_t> answer;
  if (!job.pattern.empty()) {
    if (const auto* bytes = std::get_if<ByteBuffer>(&job.data))
      answer = search_memory(*bytes, job);
    else
      answer = search_file(std::get<platform::File>(job.data), job);
  }
  // An answer is sent even for an empty pattern or a cancelled search. The repaint comes after it,
  // so the frame it brings about can find the answer.
  job.answer.send(answer);
  if (job.repaint) job.repaint();
}

void spawn_hex_search(HexView& view, const ByteBuffer& pattern, RepaintRequest repaint) {
  if (pattern.empty()) return;
  // The earlier thread is not waited for; a file search sees the flag before its next chunk.
  if (view.search) view.search->cancel->store(true);
  std::variant<ByteBuffer, platform::File> data;
  if (const auto* bytes = std::get_if<ByteBuffer>(&view.source)) {
    // The copy lets the user go on editing while the thread reads.
    data = *bytes;
  } else {
    // With a descriptor of its own, the thread can go on reading even if the view closes its file.
    const int fd = ::fcntl(std::get<PageCache>(view.source).file.fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      view.search.reset();
      view.status = fmt::format("Could not start the search: {}", platform::os_error_text(errno));
      return;
    }
    data = platform::File(fd);
  }
  auto [sender, receiver] = platform::make_channel<std::optional<std::uint64_t>>();
  // Starting past the caret lets a repeated search move on, since poll_hex_search leaves the caret
  // on the match.
  const std::uint64_t start = view.caret + 1;
  HexSearchJob job{pattern, std::move(data), start, std::move(sender), std::make_shared<std::atomic<bool>>(false),
                   std::make_shared<std::atomic<std::uint64_t>>(start), std::move(repaint)};
  // Copies the shared pointers before the job that holds them is moved into the thread.
  HexSearch search{std::move(receiver), job.cancel, job.progress, view.revision};
  try {
    std::thread(hex_search_job, std::move(job)).detach();
  } catch (const std::system_error& error) {
    // The earlier search was cancelled above, so it must not be polled any longer.
    view.search.reset();
    view.status = fmt::format("Could not start the search: {}", error.code().message());
    return;
  }
  view.search = std::move(search);
  view.status = "Searching…";
}

void poll_hex_search(HexView& view) {
  if (!view.search) return;
  auto answer = view.search->results.try_receive();
  const std::uint64_t size = view_size(view);
  if (!answer) {
    const std::uint64_t progress = view.search->progress->load(std::memory_order_relaxed);
    // Multiplied in 128 bits because progress * 100 can exceed 64. Progress is cut to the size to
    // stay within 100%, and size 0 is handled apart to avoid dividing by it.
    const auto percent = size == 0 ? 100 : std::min<unsigned __int128>(progress, size) * 100 / size;
    view.status = fmt::format("Searching… {}%", static_cast<unsigned>(percent));
    return;
  }
  // Read first, because the reset destroys the search that holds it.
  const std::uint64_t revision = view.search->revision;
  view.search.reset();
  if (!*answer) {
    view.status = "No match after the cursor";
    return;
  }
  // After an edit the offset may no longer point to the bytes that matched.
  if (revision != view.revision) {
    view.status = "The bytes changed during the search; search again";
    return;
  }
  const std::uint64_t p = **answer;
  hex_go_to_offset(view, p);
  view.anchor = view.caret;  // clamped by Go To
  view.status = fmt::format("Found at 0x{:X}", p);
}

}  // namespace penwright::hex
