// A document built from a file's bytes while they arrive, as a download brings them, so that its
// text is in the rope when the last byte is. No toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <rope/rope.hpp>

#include "files/file_load.hpp"

namespace penwright::files {

// Decides as `document_from_bytes` does. Valid UTF-8 without a byte-order mark or a NUL in the
// binary probe goes into the rope as it comes, and no other copy of the file is kept. From the first
// byte that shows another file (or at the end, for a file shorter than the probe or cut off inside
// a char) the bytes are kept whole and decoded at the end, so that both paths give one document.
class TextAssembler {
public:
  // Small pages: a remote open builds its rope once, on fresh memory, where a huge page's late
  // backing stalls the download that brings the text.
  explicit TextAssembler(std::size_t size_hint)
      : size_hint_(size_hint), text_(std::in_place, size_hint, rope::BlockPages::Small) {}

  // The next bytes of the file.
  void add(std::string_view piece);

  // The document of every byte added.
  LoadedText finish(const io::EncodingDef& fallback, io::LineEnding no_break_ending);

private:
  void add_text(std::string_view piece);
  // From here on the bytes are kept whole: the text so far, then `rest`.
  void keep_whole(std::string_view rest);

  enum class Stage : std::uint8_t { Head, Text, Whole };
  Stage stage_ = Stage::Head;
  std::size_t size_hint_;
  // The head until it is long enough to decide; then a char cut off by the end of a piece.
  std::string held_;
  std::optional<rope::RopeBuilder> text_;
  std::string whole_;
};

}  // namespace penwright::files
