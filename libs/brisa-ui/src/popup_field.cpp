// The drop-down field and its popup.
#include "brisa-ui/popup_field.hpp"

#include "brisa-ui/font_install.hpp"
#include "brisa-ui/ui.hpp"
#include "utf8.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace brisa::ui {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

// The frame in which a click on the field opened or closed its popup.
struct ToggledAt {
  std::uint64_t pass = 0;
};

// A footer's height as last measured, and the list's; how many frames in a row were laid out again.
struct FooterHeight {
  float points = 0;
};
struct ListHeight {
  float points = 0;
};
struct Remeasure {
  int count = 0;
};

ImVec2 point(const Rect& r, Align x, Align y) {
  const auto at = [](float a, float b, Align al) { return al == Align::Start ? a : al == Align::End ? b : (a + b) / 2; };
  return {at(r.x0, r.x1, x), at(r.y0, r.y1, y)};
}

float pivot(Align a) { return static_cast<float>(static_cast<int>(a)) / 2; }

Rect to_rect(const ImRect& r) { return {r.Min.x, r.Min.y, r.Max.x, r.Max.y}; }

// The free height on the popup's side of the field, less the popup frame's margins and border.
float max_popup_height(const SideChoice& side, const Rect& field, const ImGuiStyle& style, float height) {
  const Rect screen = screen_rect();
  float room = screen.height();
  if (side.remembered) {
    const Placement& p = side.placement;
    if (p.parent_y == Align::Start && p.child_y == Align::End) room = field.y0 - screen.y0;
    else if (p.parent_y == Align::End && p.child_y == Align::Start) room = screen.y1 - field.y1;
  }
  room -= style.WindowPadding.y * 2 + style.PopupBorderSize * 2;
  const float limit = std::isnan(room) ? height : std::min(height, room);
  return std::max(limit, 0.0f);
}

// A click closes as the behaviour says, and Escape. (Dear ImGui's popup also closes by itself on a press
// outside it, and on Escape where its keyboard navigation runs.) The click ends where Dear ImGui's
// release comes, which is a frame after the press when both came in one frame: the entry under it
// takes it first.
bool closes(PopupCloseBehavior behavior, Ui& ui, const Rect& popup, const Rect& field, bool field_clicked) {
  if (ui.consume_key(ToolkitKey::Escape)) return true;
  if (field_clicked || !ImGui::IsMouseReleased(ImGuiMouseButton_Left)) return false;
  const auto p = ui.pointer();
  const bool inside = p && (popup.contains(p->first, p->second) || field.contains(p->first, p->second));
  return behavior == PopupCloseBehavior::CloseOnClick || (behavior == PopupCloseBehavior::CloseOnClickOutside && !inside);
}

// The popup slot and Dear ImGui's popup stack agree: a popup Dear ImGui closed since the last frame (a
// press outside, Escape, a chosen entry) leaves the slot; one the slot no longer holds leaves the stack.
void follow_imgui_popup(Ui& ui, WidgetId popup_id) {
  const PopupArea* area = ui.memory().get<PopupArea>(popup_id);
  const bool shown_before = area != nullptr && area->pass + 1 == ui.pass();
  const bool imgui_open = ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None);
  if (ui.is_popup_open(popup_id) && shown_before && !imgui_open) ui.close_popup();
  if (!ui.is_popup_open(popup_id) && imgui_open) ImGui::ClosePopupToLevel(ImGui::GetCurrentContext()->BeginPopupStack.Size, true);
}

// The list scrolls in the room the footer left the frame before. A footer whose height changed is
// remembered and the popup laid out again in the next frame, at most twice in a row, so that a footer
// whose height depends on its own room cannot repaint for ever.
void list_above_footer(Ui& ui, WidgetId field_id, const PopupField& field, float max_height, ListCallback list) {
  Memory& memory = ui.memory();
  const WidgetId height_id = combine_id(field_id, "brisa-footer-height");
  const WidgetId remeasure_id = combine_id(field_id, "brisa-remeasure");
  const WidgetId list_id = combine_id(field_id, "list");
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const FooterHeight* stored = memory.get<FooterHeight>(height_id);
  const bool remembered = stored != nullptr;
  const float footer_height = remembered ? stored->points : 0.0f;
  const float room = std::max(max_height - (remembered ? footer_height + spacing : 0.0f), 1.0f);
  const ListHeight* content = memory.get<ListHeight>(list_id);
  ImGui::BeginChild(list_id, ImVec2(0, content ? std::min(content->points, room) : room));
  list(ui);
  const ImGuiWindow* child = ImGui::GetCurrentWindow();
  memory.insert(list_id, ListHeight{child->DC.CursorMaxPos.y - child->DC.CursorStartPos.y});
  ImGui::EndChild();
  ImGui::BeginGroup();
  field.footer(ui);
  ImGui::EndGroup();
  const float measured = ImGui::GetItemRectSize().y;
  if (remembered && std::abs(measured - footer_height) <= 0.5f) {
    memory.remove<Remeasure>(remeasure_id);
    return;
  }
  memory.insert(height_id, FooterHeight{measured});
  Remeasure& remeasure = memory.get_or_insert<Remeasure>(remeasure_id);
  if (remeasure.count > 1) return;
  ++remeasure.count;
  ui.repaint().request_repaint();
}

// Shows the popup at the chosen placement as a Dear ImGui popup, so that the keyboard moves and chooses
// in it as in a combo's list; true when the list callback ran.
bool show_popup(Ui& ui, WidgetId field_id, const SidePopup& side, const SideChoice& choice, const PopupField& field,
                float width, float height, ListCallback list, bool field_clicked) {
  ImGuiStyle style = ImGui::GetStyle();
  if (field.popup_style) (*field.popup_style)(style);
  const float max_height = max_popup_height(choice, side.anchor_rect, style, height);
  const float frame = style.WindowPadding.y * 2 + style.PopupBorderSize * 2;
  const Placement& p = choice.placement;
  const WidgetId id = side.popup.id;
  if (!ImGui::IsPopupOpen(id, ImGuiPopupFlags_None)) ImGui::OpenPopupEx(id, ImGuiPopupFlags_None);
  ImGui::SetNextWindowPos(point(side.anchor_rect, p.parent_x, p.parent_y), ImGuiCond_Always,
                          ImVec2(pivot(p.child_x), pivot(p.child_y)));
  // At least as wide as the field, wider for a longer entry.
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(FLT_MAX, max_height + frame));
  const ImGuiStyle saved = ImGui::GetStyle();
  if (field.popup_style) ImGui::GetStyle() = style;
  const bool begun = ImGui::BeginPopupEx(id, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                                 ImGuiWindowFlags_AlwaysAutoResize);
  if (!begun) {  // fully clipped: Dear ImGui ended it
    if (field.popup_style) ImGui::GetStyle() = saved;
    return false;
  }
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::PushItemWidth(-FLT_MIN);  // rows as wide as the popup
  if (field.footer) list_above_footer(ui, field_id, field, max_height, list);
  else list(ui);
  ImGui::PopItemWidth();
  const float content = window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y;
  const Rect rect = to_rect(window->Rect());
  const bool close = closes(side.popup.close_behavior, ui, rect, side.anchor_rect, field_clicked);
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  if (field.popup_style) ImGui::GetStyle() = saved;

  ui.memory().insert(id, PopupArea{std::min(content, max_height) + frame, ui.pass()});
  ui.note_widget(id, rect);
  ui.describe({id, "list", field.selected_text, {}, true, rect});
  if (close || !ImGui::IsPopupOpen(id, ImGuiPopupFlags_None)) ui.close_popup();
  return true;
}

}  // namespace

PopupField::PopupField(std::uint64_t salt, std::optional<std::string> label_text)
    : label(std::move(label_text)), id_salt(salt) {
  tag_combo_ui(tags, kComboTag, true);
}

void tag_combo_ui(std::vector<std::string>& tags, std::string_view tag, bool add) {
  if (const auto it = std::ranges::find(tags, tag); it != tags.end()) tags.erase(it);
  if (add) tags.emplace_back(tag);
}

void draw_combo_arrow(ImDrawList& painter, Rect icon, const WidgetVisuals& visuals) {
  const float cx = (icon.x0 + icon.x1) / 2, cy = (icon.y0 + icon.y1) / 2;
  const float half_w = icon.width() * 0.7f / 2, half_h = icon.height() * 0.45f / 2;
  painter.AddTriangleFilled(ImVec2(cx - half_w, cy - half_h), ImVec2(cx + half_w, cy - half_h), ImVec2(cx, cy + half_h),
                            visuals.fg_stroke);
}

FittedText truncate_text(const ImFont& font, float size, std::string_view text, float max_width) {
  const auto width = [&](std::string_view t) {
    return font.CalcTextSizeA(size, FLT_MAX, 0, t.data(), t.data() + t.size()).x;
  };
  if (width(text) <= max_width) return {std::string(text), false};
  // The ellipsis character when the font has it, else three dots.
  const std::string_view ellipsis = font.FindGlyphNoFallback(U'\u2026') != nullptr ? kEllipsis : "...";
  const float room = max_width - width(ellipsis);
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t next = end;
    next_code_point(text, next);
    if (width(text.substr(0, next)) > room) break;
    end = next;
  }
  return {std::string(text.substr(0, end)) + std::string(ellipsis), true};
}

PopupFieldResult popup_field(PopupField field, Ui& ui, ListCallback list) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiStyle& style = ImGui::GetStyle();
  const WidgetId field_id = combine_id(current_parent_id(), field.id_salt);
  const WidgetId popup_id = combine_id(field_id, "popup");
  follow_imgui_popup(ui, popup_id);
  const bool open = ui.is_popup_open(popup_id);
  tag_combo_ui(field.tags, kOpenTag, open);

  const float width = field.width.value_or(ImGui::CalcItemWidth());
  const float height = field.height.value_or(combo_popup_height());
  const TextWrapMode wrap = field.wrap_mode.value_or(TextWrapMode::Extend);
  const PopupCloseBehavior close = field.close_behavior.value_or(PopupCloseBehavior::CloseOnClick);
  const Response* previous = ui.memory().get<Response>(field_id);
  const WidgetVisuals visuals = widget_visuals(open ? VisualState::Open : visual_state(previous ? *previous : Response{}));

  // Text, then the icon slot (a square of the font's size) at the end, inside the button padding.
  const ImFont& font = *ImGui::GetFont();
  const float font_size = ImGui::GetFontSize();
  const float icon = font_size;
  const ImVec2 pad = style.FramePadding;
  const float text_room = std::max(width - pad.x * 2 - style.ItemInnerSpacing.x - icon, 0.0f);
  FittedText shown{field.selected_text, false};
  float wrap_width = 0;
  if (wrap == TextWrapMode::Truncate) shown = truncate_text(font, font_size, field.selected_text, text_room);
  if (wrap == TextWrapMode::Wrap) wrap_width = std::max(text_room, 1.0f);
  const ImVec2 text_size = font.CalcTextSizeA(font_size, FLT_MAX, wrap_width, shown.text.data(),
                                              shown.text.data() + shown.text.size());
  const ImVec2 at = window->DC.CursorPos;
  const float w = std::max(width, text_size.x + pad.x * 2 + style.ItemInnerSpacing.x + icon);
  const float h = std::max(text_size.y, icon) + pad.y * 2;
  const ImRect bb(at, ImVec2(at.x + w, at.y + h));
  ImGui::ItemSize(bb, pad.y);
  Response r{field_id, to_rect(bb)};
  r.enabled = (ImGui::GetItemFlags() & ImGuiItemFlags_Disabled) == 0;
  if (ImGui::ItemAdd(bb, field_id)) {
    r.clicked = ImGui::ButtonBehavior(bb, field_id, &r.hovered, &r.pressed);
    ImDrawList& painter = *window->DrawList;
    painter.AddRectFilled(bb.Min, bb.Max, visuals.bg_fill, visuals.rounding);
    if (style.FrameBorderSize > 0) painter.AddRect(bb.Min, bb.Max, visuals.bg_stroke, visuals.rounding);
    note_missing_glyphs(shown.text, &font);
    painter.AddText(&font, font_size, ImVec2(at.x + pad.x, at.y + pad.y), visuals.fg_stroke, shown.text.data(),
                    shown.text.data() + shown.text.size(), wrap_width);
    const float ix = bb.Max.x - pad.x - icon, iy = (bb.Min.y + bb.Max.y - icon) / 2;
    const Rect icon_rect{ix - visuals.expansion, iy - visuals.expansion, ix + icon + visuals.expansion,
                         iy + icon + visuals.expansion};
    if (field.icon) (*field.icon)(ui, painter, icon_rect, visuals, open);
    else draw_combo_arrow(painter, icon_rect, visuals);
  }
  r.focused = ui.has_focus(field_id);
  ui.note_widget(field_id, r.rect);
  if (r.hovered && shown.cut && field.hover_full_text) ImGui::SetTooltip("%s", field.selected_text.c_str());

  AccessNode node{field_id, "combo-box", field.selected_text, {}, r.enabled, r.rect};
  node.tags = field.tags;
  Response result = r;
  if (field.label) {
    ImGui::SameLine(0, style.ItemInnerSpacing.x);
    const WidgetId label_id = combine_id(field_id, "label");
    ImGui::TextUnformatted(field.label->c_str());
    Response label{label_id, to_rect(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()))};
    label.hovered = ImGui::IsItemHovered();
    label.clicked = ImGui::IsItemClicked();
    result = r | label;
    if (!field.label->empty()) {
      node.labelled_by = label_id;
      ui.describe({label_id, "label", *field.label, {}, true, label.rect});
    }
  }
  ui.describe(std::move(node));
  ui.memory().insert(field_id, r);

  if (r.clicked) {
    ui.toggle_popup(popup_id);
    ui.memory().insert(popup_id, ToggledAt{ui.pass()});
  }
  // The click that opened the popup does not close it, in any field sharing its id.
  const ToggledAt* toggled = ui.memory().get<ToggledAt>(popup_id);
  const bool toggled_now = toggled != nullptr && toggled->pass == ui.pass();
  PopupDesc desc;
  desc.id = popup_id;
  desc.width = w;
  desc.close_behavior = close;
  const SidePopup side = new_side_popup(std::move(desc), ui, r);
  const SideChoice choice = choose_popup_side(side);
  bool opened = false;
  if (ui.is_popup_open(popup_id)) opened = show_popup(ui, field_id, side, choice, field, w, height, list, toggled_now);
  return {result, opened};
}

}  // namespace brisa::ui
