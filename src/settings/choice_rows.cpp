// The choice rows of combo popups, and the widget helpers of the Settings window.
#include "settings/choice_rows.hpp"

#include <cmath>

#include <brisa-ui/ui.hpp>
#include <imgui.h>

#include "settings/widgets_ui.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::settings {
namespace {

// Draws the rows, fields, combos and small text lines of the settings UI with Dear ImGui, and
// describes the interactive items to the Ui object by role, label and value. The list functions
// pass each entry to choice_row with a running index and, when a row is chosen, hand its value on.
// describe_item reads the toolkit's last item, so it has to follow its widget directly. This
// struct carries the caller's string and the character limit from string_field to field_callback;
// it lives on the stack, which suffices because the toolkit calls back within the same call.
struct FieldData {
  std::string* text;
  int max_chars;
};

// Keeps the std::string's storage in step with the field, and cuts it to `max_chars` characters.
int field_callback(ImGuiInputTextCallbackData* data) {
  auto* field = static_cast<FieldData*>(data->UserData);
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    // The length excludes the terminating zero, which std::string keeps by itself. Resizing may
    // move the storage, so the toolkit must be given the new pointer.
    field->text->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = field->text->data();
  } else if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit && field->max_chars > 0) {
    int chars = 0;
    for (int i = 0; i < data->BufTextLen; ++i) {
      // UTF-8 continuation bytes have the top bits 10 and are not counted. In the two bytes C3 A9
      // only C3 counts, so they make one character.
      if ((static_cast<unsigned char>(data->Buf[i]) & 0xC0) == 0x80) continue;
      if (++chars > field->max_chars) {
        // The cut starts at the first byte of the first character too many, so no character is
        // split. With a limit of 2, "abc" loses one byte at index 2. The loop must end here
        // because the deletion changes the buffer it walks.
        data->DeleteChars(i, data->BufTextLen - i);
        break;
      }
    }
  }
  return 0;
}

}  // namespace

void describe_item(brisa::ui::Ui& ui, std::string role, std::string_view label, std::string value, bool enabled) {
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ui.note_last_item();
  // Hashed under the current ID stack, so this matches the widget's own id only while the same
  // PushID scope is open.
  const ImGuiID id = ImGui::GetID(label.data(), label.data() + label.size());
  ui.describe({id, std::move(role), std::string(label), std::move(value), enabled,
               {min.x, min.y, max.x, max.y}});
}

void check_box(brisa::ui::Ui& ui, const char* label, bool& value) {
  ImGui::Checkbox(label, &value);
  // The value is read after the widget ran, so a click is described with its new state in the same
  // frame.
  describe_item(ui, "check-box", label, value ? "checked" : "");
}

// As with the toolkit's BeginCombo, the caller draws the rows and calls EndCombo only when this
// returns true. A width of 0 or less keeps the default width.
bool begin_combo(brisa::ui::Ui& ui, const char* label, const std::string& preview, float width, int flags) {
  if (width > 0) ImGui::SetNextItemWidth(width);
  const bool open = ImGui::BeginCombo(label, preview.c_str(), flags);
  describe_item(ui, "combo", label, preview);
  // Asks for one more frame only when the popup appears; asking in each frame would keep
  // repainting for as long as it is open.
  if (open && ImGui::IsWindowAppearing()) ui.repaint().request_repaint();
  return open;
}

// A limit of 0 or less means no limit, and then the field does not select all its text on focus
// either. True means the text was edited in this frame.
bool string_field(const char* id, const char* hint, float width, std::string& text, int max_chars) {
  FieldData data{&text, max_chars};
  ImGui::SetNextItemWidth(width);
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
  if (max_chars > 0) flags |= ImGuiInputTextFlags_CallbackEdit | ImGuiInputTextFlags_AutoSelectAll;
  // The capacity must include the terminating zero the toolkit writes.
  text.reserve(text.size() + 1);
  return ImGui::InputTextWithHint(id, hint, text.data(), text.capacity() + 1, flags, field_callback, &data);
}

void muted_text(std::string_view text, ImFont* font) {
  // Push and pop must balance, so both test the same pointer; null keeps the current font.
  if (font != nullptr) ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().weak_text));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  if (font != nullptr) ImGui::PopFont();
}

void spinner_line(std::string_view text, double time) {
  const float size = ImGui::GetTextLineHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Drawing on the draw list takes up no layout space, so this reserves the square that the arc is
  // drawn in and that the text follows.
  ImGui::Dummy(ImVec2(size, size));
  const ImVec2 centre(at.x + size / 2, at.y + size / 2);
  // The angle grows by 6 radians a second, about one turn in 1.05 seconds. It is reduced to one
  // turn before the cast, since a float would lose precision at large times. The arc spans 4.2
  // radians, about 240 degrees.
  const float start = static_cast<float>(std::fmod(time * 6.0, 2 * 3.14159265));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, size * 0.38f, start, start + 4.2f, 16);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), ImDrawFlags_None, 2.0f);
  ImGui::SameLine();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

bool choice_row(brisa::ui::Ui& ui, std::string_view label, bool selected, int index) {
  // The index keeps rows with equal labels apart. The scope stays open until after describe_item,
  // which computes the row's id within it.
  ImGui::PushID(index);
  // The toolkit needs a terminating zero, which a string_view does not promise.
  const std::string text(label);
  const bool chosen = ImGui::Selectable(text.c_str(), selected);
  describe_item(ui, "option", label, selected ? "selected" : "");
  // Done only as the list appears; repeating it would pull the list back whenever the user
  // scrolls.
  if (selected && ImGui::IsWindowAppearing()) {
    ImGui::SetScrollHereY();
    // A list opened by the keyboard starts on the stored row, so Up and Down move from it.
    ImGui::SetItemDefaultFocus();
  }
  ImGui::PopID();
  return chosen;
}

void muted_caption(std::string_view text) { muted_text(text, view::fonts::caption()); }

bool encoding_rows(brisa::ui::Ui& ui, std::span<const EncodingRow> rows, std::string& field) {
  bool chosen = false;
  int index = 0;
  for (const EncodingRow& row : rows) {
    if (row.heading) muted_caption(*row.heading);
    // Headings take no index, so the row ids do not depend on where the groups start.
    if (choice_row(ui, row.description, field == row.name, index++)) {
      field = std::string(row.name);
      chosen = true;
    }
  }
  return chosen;
}

bool dialect_choices_flagged(brisa::ui::Ui& ui, int& dialect, bool& changed) {
  const int before = dialect;
  const bool chosen = choice_rows(ui, dialect_choices(), dialect);
  // Picking the dialect already in use returns true but does not raise the flag.
  if (chosen && dialect != before) changed = true;
  return chosen;
}

bool account_rows(brisa::ui::Ui& ui, std::span<const DataChoice<std::string>> rows, std::optional<std::string>& field,
                  std::optional<std::string_view> empty_line) {
  // With no accounts the field keeps its old value, and without an empty line nothing is drawn.
  if (rows.empty()) {
    if (empty_line) muted_text(*empty_line);
    return false;
  }
  bool chosen = false;
  int index = 0;
  for (const DataChoice<std::string>& row : rows) {
    // A stored key that no row has leaves the list without a selected row.
    if (choice_row(ui, row.label, field && *field == row.value, index++)) {
      field = row.value;
      chosen = true;
    }
  }
  return chosen;
}

std::optional<std::size_t> compare_source_rows(brisa::ui::Ui& ui, std::span<const DataChoice<std::size_t>> rows) {
  std::optional<std::size_t> chosen;
  int index = 0;
  for (const DataChoice<std::size_t>& row : rows)
    if (choice_row(ui, row.label, false, index++)) chosen = row.value;
  return chosen;
}

}  // namespace penwright::settings
