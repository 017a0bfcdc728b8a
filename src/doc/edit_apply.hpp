// One EditOp seen through views, so that undo can apply an inverse without copying its texts.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "doc/document.hpp"

namespace penwright::doc {

struct EditView {
  std::string_view removed;
  std::string_view inserted;
  std::uint64_t position = 0;

  explicit EditView(const EditOp& op) : removed(op.removed), inserted(op.inserted), position(op.position) {}
  EditView inverse() const {
    EditView v = *this;
    std::swap(v.removed, v.inserted);
    return v;
  }
};

void apply_edit_to_rope(Document& doc, const EditView& op);
void shift_bookmarks(Document& doc, const EditView& op, std::uint64_t line_count_before);

}  // namespace penwright::doc
