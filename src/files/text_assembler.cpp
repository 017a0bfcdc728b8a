// Building a document's rope while its bytes arrive.
#include "files/text_assembler.hpp"

#include <algorithm>
#include <utility>

namespace penwright::files {

namespace {

io::Bytes bytes_of(std::string_view text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

}  // namespace

void TextAssembler::add(std::string_view piece) {
  if (stage_ == Stage::Whole) {
    whole_.append(piece);
    return;
  }
  if (stage_ == Stage::Head) {
    const std::size_t take = std::min(piece.size(), head_bytes - held_.size());
    held_.append(piece.substr(0, take));
    piece.remove_prefix(take);
    if (held_.size() < head_bytes) return;
    if (starts_with_mark(bytes_of(held_)) || io::looks_binary(bytes_of(held_))) return keep_whole(piece);
    stage_ = Stage::Text;
    const std::string head = std::exchange(held_, {});
    add_text(head);
    if (stage_ == Stage::Whole) return add(piece);
  }
  add_text(piece);
}

void TextAssembler::add_text(std::string_view piece) {
  // A char cut off by the last piece's end takes this one's bytes one at a time, so that its check
  // never reaches past it.
  while (!held_.empty()) {
    if (piece.empty()) return;
    held_ += piece.front();
    piece.remove_prefix(1);
    if (io::valid_utf8_prefix(bytes_of(held_)) == held_.size()) {
      text_->append(held_);
      held_.clear();
    } else if (held_.size() == 4) {
      return keep_whole(piece);
    }
  }
  const std::size_t valid = io::valid_utf8_prefix(bytes_of(piece));
  text_->append(piece.substr(0, valid));
  piece.remove_prefix(valid);
  // Only a char cut off by the end of the piece may continue in the next.
  if (piece.size() >= 4) return keep_whole(piece);
  held_.assign(piece);
}

void TextAssembler::keep_whole(std::string_view rest) {
  stage_ = Stage::Whole;
  whole_ = text_->finish().to_string();
  text_.reset();
  whole_.reserve(std::max(size_hint_, whole_.size() + held_.size() + rest.size()));
  whole_.append(held_);
  whole_.append(rest);
  held_.clear();
}

LoadedText TextAssembler::finish(const io::EncodingDef& fallback, io::LineEnding no_break_ending) {
  if (stage_ == Stage::Text && held_.empty()) return utf8_text(text_->finish(), no_break_ending);
  if (stage_ != Stage::Whole) keep_whole({});
  return document_from_bytes(std::move(whole_), fallback, no_break_ending);
}

}  // namespace penwright::files
