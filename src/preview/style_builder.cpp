// The Style Builder's content: a grid of labelled controls, the CSS text in a code box, and the Copy
// and Insert buttons.
#include "preview/style_builder.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <brisa-ui/string_field.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::preview {

namespace {

// Set by open_style_builder: the next frame's Selector field takes the keyboard.
constexpr brisa::ui::WidgetId focus_request_key = brisa::ui::stable_id("style-builder-focus");
// A colour gets this value when its box is ticked, and the disabled button shows it while the box
// is unticked, so ticking does not make the button jump to another colour.
constexpr Rgb starting_colour{0x33, 0x33, 0x33};
// The wrap width of the text alone. css_box adds its margin on both sides, so the box is 420 + 2 *
// 8 = 436 wide.
constexpr float css_width = 420;

// State that the field helpers share during one frame. The first text field drawn consumes
// take_focus, and any text field can set entered, which is read once the whole form is drawn.
struct Form {
  brisa::ui::Ui& ui;
  bool take_focus = false;
  bool entered = false;  // Enter in a text field
};

// Call this straight after the widget it describes: the id and rectangle come from ImGui's last
// submitted item, so another widget in between would be described instead.
void describe_item(brisa::ui::Ui& ui, const char* role, std::string label, std::string value = {}, bool enabled = true) {
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ui.describe({ImGui::GetItemID(), role, std::move(label), std::move(value), enabled, {min.x, min.y, max.x, max.y}});
}

void label_cell(const char* label) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::TableNextColumn();
}

// Draws the input in the current cell without a label of its own, which lets the Border row put a
// width field and a combo side by side.
void text_field(Form& form, const char* label, const char* id, float width, std::string& value, const char* hint) {
  ImGui::SetNextItemWidth(width);
  if (form.take_focus) {
    // This acts on the next widget submitted, so it has to come before the input. Clearing the
    // flag below keeps later fields in the same frame from taking the focus over.
    ImGui::SetKeyboardFocusHere();
    form.ui.hold_keys_for_a_frame();
    form.ui.repaint().request_repaint();
    form.take_focus = false;
  }
  // With EnterReturnsTrue the call returns true on Enter, not on each edit. Edits still reach the
  // string through the buffer and the resize callback.
  constexpr ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackResize;
  // The size passed counts the terminating NUL, hence capacity() + 1. Text that outgrows it goes
  // through grow_string, which gets the string as its user data.
  if (ImGui::InputTextWithHint(id, hint, value.data(), value.capacity() + 1, flags, brisa::ui::grow_string, &value))
    form.entered = true;
  describe_item(form.ui, "text-field", label, value);
}

void text_row(Form& form, const char* label, const char* id, float width, std::string& value, const char* hint) {
  label_cell(label);
  text_field(form, label, id, width, value, hint);
}

// A tick box without a label and a colour button; unticked, the button is disabled at the starting colour.
void optional_colour_field(Form& form, const char* label, const char* id, std::optional<Rgb>& colour) {
  label_cell(label);
  // The ids "##present" and "##colour" repeat in each colour row; the pushed id keeps the rows
  // apart.
  ImGui::PushID(id);
  bool present = colour.has_value();
  // Unticking discards the colour, so ticking again begins at the starting colour and not at the
  // last one chosen.
  if (ImGui::Checkbox("##present", &present)) colour = present ? std::optional(starting_colour) : std::nullopt;
  describe_item(form.ui, "checkbox", label, present ? "on" : "off");
  ImGui::SameLine();
  const Rgb shown = colour.value_or(starting_colour);
  float rgb[3] = {shown[0] / 255.0f, shown[1] / 255.0f, shown[2] / 255.0f};
  // Tested after the tick box has been handled, so the button follows a tick in the same frame.
  ImGui::BeginDisabled(!colour);
  if (ImGui::ColorEdit3("##colour", rgb, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel) && colour) {
    // Rounds to the nearest byte where a plain cast would cut down: 0.5 * 255 = 127.5 becomes 128.
    // The clamp keeps the result within 0 to 255 before the narrowing cast.
    for (std::size_t i = 0; i < 3; ++i)
      (*colour)[i] = static_cast<std::uint8_t>(std::lround(std::clamp(rgb[i], 0.0f, 1.0f) * 255.0f));
  }
  ImGui::EndDisabled();
  describe_item(form.ui, "colour", label, colour ? format_css_colour(*colour) : "", colour.has_value());
  ImGui::PopID();
}

// A combo over `entries`; `unset` names the entry that stores the empty value, when there is one.
template <std::size_t N>
void choice(Form& form, const char* label, const char* id, float width, std::string& value,
            const std::array<const char*, N>& entries, const char* unset) {
  ImGui::SetNextItemWidth(width);
  // With no `unset` entry, an empty value shows as a blank combo.
  const char* shown = value.empty() && unset != nullptr ? unset : value.c_str();
  if (ImGui::BeginCombo(id, shown)) {
    for (const char* entry : entries) {
      // The unset entry counts as selected when the value is empty, and picking it stores "" and
      // not its own text. Other entries are stored as they are shown.
      const bool is_unset = unset != nullptr && std::string_view(entry) == unset;
      const bool selected = is_unset ? value.empty() : value == entry;
      if (ImGui::Selectable(entry, selected)) value = is_unset ? "" : entry;
      if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  describe_item(form.ui, "combo", label, shown);
}

void tick_box(Form& form, const char* label, bool& value) {
  ImGui::Checkbox(label, &value);
  describe_item(form.ui, "checkbox", label, value ? "on" : "off");
}

// Selector has to stay the first text field, because the pending focus goes to whichever text
// field is drawn first.
void draw_style_form(Form& form, StyleSpec& spec) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 3));  // 10 by 6 between cells
  // EndTable may be called only when BeginTable returned true, but the style variable has been
  // pushed by then, so both ways out pop it.
  if (!ImGui::BeginTable("style", 2, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::PopStyleVar();
    return;
  }
  text_row(form, "Selector", "##selector", 240, spec.selector, "empty: a style attribute value");
  optional_colour_field(form, "Text colour", "text-colour", spec.text_colour);
  optional_colour_field(form, "Background", "background", spec.background);
  text_row(form, "Font family", "##font-family", 240, spec.font_family, "Georgia, serif");
  text_row(form, "Font size", "##font-size", 100, spec.font_size, "16 or 1.2em");
  label_cell("Style");
  tick_box(form, "Bold", spec.bold);
  ImGui::SameLine();
  tick_box(form, "Italic", spec.italic);
  ImGui::SameLine();
  tick_box(form, "Underline", spec.underline);
  label_cell("Alignment");
  choice(form, "Alignment", "##align", 140, spec.alignment,
         std::array{"unset", "left", "center", "right", "justify"}, "unset");
  text_row(form, "Margin", "##margin", 140, spec.margin, "8 or 0 auto");
  text_row(form, "Padding", "##padding", 140, spec.padding, "4 8");
  text_row(form, "Width", "##width", 140, spec.width, "320 or 50%");
  text_row(form, "Height", "##height", 140, spec.height, "");
  label_cell("Border");
  text_field(form, "Border width", "##border-width", 60, spec.border_width, "width");
  ImGui::SameLine();
  // There is no unset entry here: a border is written only when its width is filled in, so the
  // style needs no way to say "none".
  choice(form, "Border style", "##bstyle", 100, spec.border_style, std::array{"solid", "dashed", "dotted", "double"},
         nullptr);
  optional_colour_field(form, "Border colour", "border-colour", spec.border_colour);
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

// The text in a rounded code box, wrapped at the label's width.
void css_box(brisa::ui::Ui& ui, const std::string& css, const view::ThemePalette& palette) {
  constexpr float margin = 8;
  // Both branches yield a temporary string, which this reference keeps alive until the function
  // ends, so the pointers taken from it below stay valid.
  const std::string& shown = css.empty() ? std::string("Choose some properties") : css;
  ImFont* font = view::fonts::monospace();
  const float size = view::TEXT_MONOSPACE;
  // Measured with the same font, size and wrap width as the drawing below; if they differed, the
  // box would not fit its text.
  const ImVec2 text = font->CalcTextSizeA(size, FLT_MAX, css_width, shown.data(), shown.data() + shown.size());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 end(at.x + css_width + 2 * margin, at.y + text.y + 2 * margin);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(at, end, view::to_imgui_colour(palette.control_fill), 6);
  draw->AddText(font, size, ImVec2(at.x + margin, at.y + margin), view::to_imgui_colour(palette.text), shown.data(),
                shown.data() + shown.size(), css_width);
  // Draw list calls take up no layout space. The dummy item reserves the box's area and gives
  // describe_item a rectangle to report.
  ImGui::Dummy(ImVec2(end.x - at.x, end.y - at.y));
  // Reports the real CSS, so the placeholder sentence is never taken for a style.
  describe_item(ui, "label", "css", css);
}

}  // namespace

void open_style_builder(std::optional<StyleSpec>& slot, brisa::ui::Ui& ui) {
  slot = StyleSpec{};
  ui.memory().insert(focus_request_key, true);
  // A field being edited keeps its own copy of the text, which would come back over the reset.
  if (ImGui::GetCurrentContext() != nullptr) ImGui::ClearActiveID();
}

void draw_style_builder(brisa::ui::Ui& ui, StyleSpec& spec, std::string_view line_separator,
                        const view::ThemePalette& palette, std::optional<StyleAction>& action) {
  // A missing flag reads as false, so an ordinary frame leaves the keyboard focus alone.
  Form form{ui, ui.memory().take<bool>(focus_request_key).value_or(false)};
  draw_style_form(form, spec);
  ImGui::Separator();
  // Made after the form is drawn, so the box and both buttons use this frame's edits.
  const std::string css = format_style_css(spec, line_separator);
  css_box(ui, css, palette);

  // The text is empty only when there is neither a selector nor a declaration; a selector alone
  // already gives a rule.
  ImGui::BeginDisabled(css.empty());
  if (ImGui::Button("Copy")) action = StyleAction{StyleAction::Kind::Copy, css};
  describe_item(ui, "button", "Copy", "", !css.empty());
  ImFont* strong = view::fonts::strong();
  // Measured in the strong font, which the button is drawn with, plus the frame padding on its
  // left and right. This is needed before the button exists, to place its right edge at the
  // content's edge.
  const float insert_width = strong->CalcTextSizeA(strong->FontSize, FLT_MAX, 0, "Insert").x +
                             2 * ImGui::GetStyle().FramePadding.x;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - insert_width));
  ImGui::PushFont(strong);
  const bool insert = ImGui::Button("Insert");
  ImGui::PopFont();
  describe_item(ui, "button", "Insert", "", !css.empty());
  ImGui::EndDisabled();
  // Enter does not pass through the disabled button, so the empty check is repeated here. Insert
  // replaces a Copy asked for in the same frame.
  if ((insert || form.entered) && !css.empty()) action = StyleAction{StyleAction::Kind::Insert, css};
}

}  // namespace penwright::preview
