// Small helpers the command dispatcher calls while it runs one command: the position for the
// navigation history, the facts View As needs, re-decoding in a chosen encoding, and the count of
// characters a target encoding cannot hold. UI thread; none keeps anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <penwright-io/encoding.hpp>

#include "doc/document.hpp"
#include "editor/tab.hpp"

namespace penwright::app {

// An entry of the back and forward navigation lists.
struct Position {
  std::uint64_t document_id = 0;
  std::uint64_t offset = 0;  // char index
  friend bool operator==(const Position&, const Position&) = default;
};

// The tab's document and the head of its active pane's primary selection.
Position current_position(const editor::Tab& tab);

struct RereadFacts {
  std::optional<std::filesystem::path> path;  // none for an unnamed document
  bool modified = false;
};
RereadFacts reread_facts(const doc::Document& doc);

// The bytes decoded in the row; the message "{name} is not available: {reason}" when the row
// cannot be used now. Bytes invalid in the encoding are replaced and flagged, never refused.
std::expected<io::Decoded, std::string> decode_in_encoding(const io::EncodingDef& row, io::Bytes bytes);

// How many characters the target encoding cannot hold; takes the list and frees it.
std::size_t unencodable_count(std::vector<std::size_t>&& unencodable);

}  // namespace penwright::app
