// A popup anchored to a field that opens below or above it: the side is chosen once the popup's
// height is known (its second frame) and kept while it stays open, so it never jumps sides.
#pragma once

#include "brisa-ui/rect.hpp"
#include "brisa-ui/response.hpp"

#include <cstdint>
#include <vector>

namespace brisa::ui {

class Ui;

enum class Align : std::uint8_t { Start = 0, Center = 1, End = 2 };

// Which point of the anchor (parent) meets which point of the popup (child).
struct Placement {
  Align parent_x = Align::Start, parent_y = Align::End, child_x = Align::Start, child_y = Align::Start;
  friend bool operator==(const Placement&, const Placement&) = default;
};
inline constexpr Placement kBelowStart{Align::Start, Align::End, Align::Start, Align::Start};
inline constexpr Placement kBelowEnd{Align::End, Align::End, Align::End, Align::Start};
inline constexpr Placement kAboveStart{Align::Start, Align::Start, Align::Start, Align::End};
inline constexpr Placement kAboveEnd{Align::End, Align::Start, Align::End, Align::End};

enum class PopupCloseBehavior : std::uint8_t { CloseOnClick, CloseOnClickOutside, IgnoreClicks };
enum class PopupOpenRule : std::uint8_t { Always, Never, WhileFlag, PopupSlot };

// The popup as its user describes it.
struct PopupDesc {
  WidgetId id = 0;
  Rect anchor;
  PopupOpenRule open_rule = PopupOpenRule::PopupSlot;
  const bool* open_flag = nullptr;  // for WhileFlag
  Placement main = kBelowStart;
  std::vector<Placement> alternatives;
  float width = 0;
  PopupCloseBehavior close_behavior = PopupCloseBehavior::CloseOnClick;
};

// The popup's measured height, kept under its id for each frame it shows.
struct PopupArea {
  float height = 0;
  std::uint64_t pass = 0;
};

struct SidePopup {
  PopupDesc popup;
  Ui* context = nullptr;
  Rect anchor_rect;
  float combo_height = 0;
};

struct SideChoice {
  Placement placement;
  bool remembered = false;
};

// The popup's alternative becomes above the field, start-aligned, or end-aligned with `end_aligned`
// (which also makes the main placement below, end-aligned).
SidePopup new_side_popup(PopupDesc popup, Ui& parent, const Response& field, bool end_aligned = false);

// The placement for this frame; remembered under the popup id with "brisa-side" from the popup's
// second frame until it closes.
SideChoice choose_popup_side(const SidePopup& side);

// The screen the popups are placed on: Dear ImGui's main viewport.
Rect screen_rect();
// The height of eight rows of a regular combo list.
float combo_popup_height();

}  // namespace brisa::ui
