// Byte patterns and offsets typed by the user, and the byte search on its own thread with progress,
// cancel and a single answer on a channel.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "hex/hex_view.hpp"
#include "platform/fs.hpp"

namespace penwright::hex {

inline constexpr std::uint64_t search_chunk_base = 4 * 1024 * 1024;  // a chunk reads this plus the pattern

// "<41 42>" and "0x4142" are hex digits (white space ignored); any other text is its own UTF-8
// bytes. An empty text gives an empty pattern.
std::expected<ByteBuffer, std::string> parse_hex_pattern(std::string_view text);

// "0x1F", "0X1F", "1Fh", "1FH", "31" and "+31"; none for anything else or a value past 2^64 - 1.
std::optional<std::uint64_t> parse_offset(std::string_view text);

// Asks the window for a frame; called from the search thread.
using RepaintRequest = std::function<void()>;

// What the search thread owns. It never touches the view: it reads its own copy of the bytes, or
// the viewer's file through a duplicate of the descriptor the viewer shows, so that a file renamed
// over the path meanwhile is not the one searched.
struct HexSearchJob {
  ByteBuffer pattern;
  std::variant<ByteBuffer, platform::File> data;
  std::uint64_t start = 0;
  platform::Sender<std::optional<std::uint64_t>> answer;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<std::atomic<std::uint64_t>> progress;
  RepaintRequest repaint;
};

// The thread's body: the first offset >= start where the pattern occurs, or none; sent once.
// File searches read chunk by chunk and stop before the next chunk once `cancel` is set.
void hex_search_job(HexSearchJob job);

// Starts a search from the byte after the caret, cancelling a running one; an empty pattern does
// nothing. Sets the status "Searching…", or says why the search could not start.
void spawn_hex_search(HexView& view, const ByteBuffer& pattern, RepaintRequest repaint);

// Once per frame while a search is set: progress, "No match after the cursor", or the caret on the
// match. An answer about bytes that changed since the search started is dropped.
void poll_hex_search(HexView& view);

}  // namespace penwright::hex
