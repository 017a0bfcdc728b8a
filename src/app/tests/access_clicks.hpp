// Frame tests find a widget by what it tells assistive technology and click its middle as a user
// does: the pointer moves there, then the press and the release come in frames of their own.
#pragma once

#include <string_view>
#include <vector>

#include <brisa-ui/ui.hpp>

namespace penwright::app::testing {

inline const brisa::ui::AccessNode* access_node(const brisa::ui::Ui& ui, std::string_view role, std::string_view label) {
  for (const brisa::ui::AccessNode& n : ui.access_nodes())
    if (n.role == role && n.label == label) return &n;
  return nullptr;
}

// `frame` runs one frame with the events given.
template <class Frame>
void click_middle(const brisa::ui::AccessNode& n, Frame&& frame) {
  const float x = (n.rect.x0 + n.rect.x1) / 2, y = (n.rect.y0 + n.rect.y1) / 2;
  frame(std::vector<brisa::ui::Event>{brisa::ui::PointerMoved{x, y}});
  frame(std::vector<brisa::ui::Event>{brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}}});
  frame(std::vector<brisa::ui::Event>{brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, false, {}}});
  frame(std::vector<brisa::ui::Event>{});
}

// The middle of the widget recorded with that role and label; false when there is none.
template <class Frame>
bool click_labelled(const brisa::ui::Ui& ui, std::string_view role, std::string_view label, Frame&& frame) {
  const brisa::ui::AccessNode* n = access_node(ui, role, label);
  if (n != nullptr) click_middle(*n, frame);
  return n != nullptr;
}

}  // namespace penwright::app::testing
