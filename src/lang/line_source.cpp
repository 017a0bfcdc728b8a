// A line source over a document's rope that reads consecutive lines without a tree search each.
#include "lang/line_source.hpp"

#include <memory>
#include <optional>

namespace penwright::lang {
namespace {

// Remembers where the previous line ended, so the next line continues from there in the same chunk.
class RopeLines {
public:
  explicit RopeLines(const rope::Rope& text) : text_(text) {}

  std::string_view read(std::uint64_t index, std::string& scratch) {
    if (index != next_line_ || !cursor_) {
      std::size_t a = text_.line_to_byte(static_cast<std::size_t>(index));
      cursor_.emplace(text_, a);
      offset_ = cursor_->valid() ? a - cursor_->start() : 0;
    }
    next_line_ = index + 1;
    // The line's bytes run to the first CR or LF; a line inside one chunk is returned in place.
    bool copied = false;
    std::string_view line;
    while (cursor_->valid()) {
      std::string_view chunk = cursor_->view();
      std::size_t end = chunk.find_first_of("\r\n", offset_);
      std::string_view piece = chunk.substr(offset_, end == std::string_view::npos ? std::string_view::npos : end - offset_);
      if (end != std::string_view::npos && !copied) {
        line = piece;
      } else {
        if (!copied) scratch.clear();
        scratch.append(piece);
        copied = true;
      }
      if (end == std::string_view::npos) {
        advance();
        continue;
      }
      bool cr = chunk[end] == '\r';
      offset_ = end + 1;
      if (offset_ == chunk.size()) advance();
      if (cr && cursor_->valid() && cursor_->view()[offset_] == '\n') {
        ++offset_;
        if (offset_ == cursor_->view().size()) advance();
      }
      return copied ? std::string_view(scratch) : line;
    }
    return copied ? std::string_view(scratch) : std::string_view();
  }

private:
  void advance() {
    cursor_->next();
    offset_ = 0;
  }

  const rope::Rope& text_;
  std::optional<rope::Rope::ChunkCursor> cursor_;
  std::size_t offset_ = 0;  // in the cursor's chunk
  std::uint64_t next_line_ = 0;
};

}  // namespace

LineSource document_line_source(const doc::Document& document) {
  auto lines = std::make_shared<RopeLines>(document.text);
  return [lines](std::uint64_t index, std::string& scratch) { return lines->read(index, scratch); };
}

}  // namespace penwright::lang
