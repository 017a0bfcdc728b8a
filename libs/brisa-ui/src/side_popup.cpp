// Choosing and remembering the side of a field's popup.
#include "brisa-ui/side_popup.hpp"

#include "brisa-ui/ui.hpp"

#include <imgui.h>

namespace brisa::ui {
namespace {

bool is_open(const PopupDesc& p, const Ui& ui) {
  switch (p.open_rule) {
    case PopupOpenRule::Always: return true;
    case PopupOpenRule::Never: return false;
    // A missing flag counts as closed.
    case PopupOpenRule::WhileFlag: return p.open_flag != nullptr && *p.open_flag;
    case PopupOpenRule::PopupSlot: return ui.is_popup_open(p.id);
  }
  return false;
}

// The popup's bottom edge meets the field's top edge; below() is the reverse.
bool above(const Placement& p) { return p.parent_y == Align::Start && p.child_y == Align::End; }
bool below(const Placement& p) { return p.parent_y == Align::End && p.child_y == Align::Start; }

float room(const Placement& p, const Rect& anchor, const Rect& screen) {
  if (above(p)) return anchor.y0 - screen.y0;
  if (below(p)) return screen.y1 - anchor.y1;
  // A placement that is neither above nor below gets the full height. Its mirror image is neither
  // as well, so it is never flipped.
  return screen.height();
}

// Relies on Start and End being 0 and 2: the subtraction swaps them and leaves 1 in place.
Align mirrored(Align a) { return static_cast<Align>(2 - static_cast<int>(a)); }

}  // namespace

Rect screen_rect() {
  const ImGuiViewport* v = ImGui::GetMainViewport();
  return {v->Pos.x, v->Pos.y, v->Pos.x + v->Size.x, v->Pos.y + v->Size.y};
}

float combo_popup_height() {
  const ImGuiStyle& s = ImGui::GetStyle();
  constexpr int kRows = 8;  // what Dear ImGui gives a regular combo
  // The last row has no gap after it: font size 13 and spacing 4 give 17 * 8 - 4 = 132.
  return (ImGui::GetFontSize() + s.ItemSpacing.y) * kRows - s.ItemSpacing.y;
}

// The result points to parent, so it must not outlive it.
SidePopup new_side_popup(PopupDesc popup, Ui& parent, const Response& field, bool end_aligned) {
  popup.main = end_aligned ? kBelowEnd : kBelowStart;
  popup.alternatives = {end_aligned ? kAboveEnd : kAboveStart};
  popup.anchor = field.rect;
  return {std::move(popup), &parent, field.rect, combo_popup_height()};
}

// The side is chosen once per opening, as soon as an earlier pass has recorded the popup's area,
// and then kept in memory. The flag returned is false until that choice is made.
SideChoice choose_popup_side(const SidePopup& side) {
  Ui& ui = *side.context;
  const WidgetId side_id = combine_id(side.popup.id, "brisa-side");
  // Dear ImGui has no rule of its own among placements: the main one is its best.
  const Placement best = side.popup.main;
  const PopupArea* area = ui.memory().get<PopupArea>(side.popup.id);
  // Only an area from the pass just before counts: recorded in pass 7, it is used in pass 8. An
  // older one belongs to an earlier opening.
  const bool shown_before = area != nullptr && area->pass + 1 == ui.pass();
  if (!is_open(side.popup, ui) || !shown_before) {
    ui.memory().remove<Placement>(side_id);
    return {best, false};
  }
  if (const Placement* kept = ui.memory().get<Placement>(side_id)) return {*kept, true};

  Placement chosen = best;
  const Rect screen = screen_rect();
  if (area->height > 0) {
    const float best_room = room(best, side.anchor_rect, screen);
    if (area->height > best_room) {
      const Placement flipped{best.parent_x, mirrored(best.parent_y), best.child_x, mirrored(best.child_y)};
      // Flips only for more room: a popup 132 high with 100 below moves up if 300 are free there,
      // but stays if only 80 are.
      if (room(flipped, side.anchor_rect, screen) > best_room) chosen = flipped;
    }
  }
  // Kept while the popup is open, so a later change of its height does not make it jump across the
  // field.
  ui.memory().insert(side_id, chosen);
  return {chosen, true};
}

}  // namespace brisa::ui
