// The Settings window's rows that combine controls, and the Services page.
#include <brisa-ui/ui.hpp>
#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "settings/choice_rows.hpp"
#include "settings/option_lists.hpp"
#include "settings/settings_window.hpp"
#include "settings/widgets_ui.hpp"
#include "settings/window_model.hpp"
#include "view/fonts_ui.hpp"

namespace penwright::settings {

// Draws rows that edit the caller's settings in place. Each row is redrawn from the stored value
// every frame, runs its controls, writes back what they changed and then passes the result to
// describe_item. Rows whose value may be absent or must be parsed work on a local copy and store
// it afterwards; the others hand the field itself to the control. The drag control for backup
// copies reads and writes a std::size_t through a 64-bit pointer, so the two sizes must match.
static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "the drag fields edit sizes as 64-bit numbers");

// An empty optional means no marker, shown as an unticked box beside a greyed 80. Unticking
// discards the number: a marker at 100, unticked and ticked again, comes back at 80.
void column_marker_row(brisa::ui::Ui& ui, std::optional<std::size_t>& column_guide) {
  bool ticked = column_guide.has_value();
  check_box(ui, "Column marker at", ticked);
  ImGui::SameLine();
  std::uint64_t column = column_guide.value_or(80);
  const std::uint64_t min = column_marker_min, max = column_marker_max;
  ImGui::BeginDisabled(!ticked);
  ImGui::SetNextItemWidth(80);
  ImGui::DragScalar("##column-marker", ImGuiDataType_U64, &column, 1, &min, &max, "%llu", ImGuiSliderFlags_AlwaysClamp);
  describe_item(ui, "drag", "Column", std::to_string(column), ticked);
  ImGui::EndDisabled();
  column_guide = ticked ? std::optional<std::size_t>(column) : std::nullopt;
}

void word_chars_row(brisa::ui::Ui& ui, std::string& word_chars) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Extra word characters");
  ImGui::SameLine();
  string_field("##word-chars", "", 120, word_chars);
  describe_item(ui, "text-field", "Extra word characters", word_chars);
}

// With backups off the row is greyed, but the suffix and count keep their values for when it is
// enabled again.
void backup_row(brisa::ui::Ui& ui, bool enabled, std::string& suffix, std::size_t& keep) {
  ImGui::BeginDisabled(!enabled);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Backup suffix");
  ImGui::SameLine();
  string_field("##backup-suffix", "", 80, suffix);
  describe_item(ui, "text-field", "Backup suffix", suffix, enabled);
  ImGui::SameLine();
  const std::uint64_t min = backup_keep_min, max = backup_keep_max;
  ImGui::SetNextItemWidth(100);
  // The speed is per pixel of mouse travel, so 5 pixels change the count by one. AlwaysClamp holds
  // typed numbers to the range too.
  ImGui::DragScalar("##backup-keep", ImGuiDataType_U64, &keep, 0.2f, &min, &max, "keep %llu", ImGuiSliderFlags_AlwaysClamp);
  describe_item(ui, "drag", "keep", std::to_string(keep), enabled);
  ImGui::EndDisabled();
}

void escape_char_row(brisa::ui::Ui& ui, char32_t& escape_char) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Escape character for Literal and Caret syntax");
  ImGui::SameLine();
  std::string text = escape_char_text(escape_char);
  // An emptied field changes nothing; the next frame shows the stored character again.
  if (string_field("##escape-char", "", 24, text, 1))
    if (const auto c = escape_char_from(text)) escape_char = *c;
  // Describes the stored character, not the typed text, which may have been rejected.
  describe_item(ui, "text-field", "Escape character for Literal and Caret syntax", escape_char_text(escape_char));
}

void encoding_combo(brisa::ui::Ui& ui, const char* label, std::string& field) {
  // Applies to the next window opened, so it must come before begin_combo; it caps the open list
  // at 320 high and leaves its width free.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, 320));
  if (begin_combo(ui, label, std::string(encoding_box_text(field)), 260, ImGuiComboFlags_HeightLargest)) {
    encoding_rows(ui, grouped_encoding_choices(), field);
    ImGui::EndCombo();
  }
}

// The field is 300 points wide where the page has the room beside the label; it never runs past the
// page's right edge, and goes under the label when too little is left beside it.
void service_address_row(brisa::ui::Ui& ui, const char* label, std::optional<std::string>& address) {
  constexpr float width = 300, narrowest = 160;
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::SameLine();
  // With 120 left beside the label the field moves down a line; with 220 it stays and becomes 220
  // wide. The width is measured again below because this may have moved the cursor.
  if (ImGui::GetContentRegionAvail().x < narrowest) ImGui::NewLine();
  std::string text = address.value_or("");
  // Every address row names its field "##address", so the label keeps their ImGui IDs apart.
  ImGui::PushID(label);
  if (string_field("##address", "https://…", std::min(width, ImGui::GetContentRegionAvail().x), text))
    address = service_address_from(text);
  ImGui::PopID();
  describe_item(ui, "text-field", label, address.value_or(""));
}

void services_page(brisa::ui::Ui& ui, Services& services) {
  ImGui::PushTextWrapPos(0);
  muted_text("Addresses are optional. Forums and product information are contacted only when you run the matching "
             "Help command.",
             view::fonts::note());
  ImGui::PopTextWrapPos();
  service_address_row(ui, "Discussion forums", services.forums_url);
  service_address_row(ui, "Product information", services.products_url);
  service_address_row(ui, "Update feed (blank: the Penwright website)", services.update_url);
  ImGui::Dummy(ImVec2(0, 6));
  check_box(ui, "Check for a new version once a day and tell me when there is one", services.update_notifications);
}

}  // namespace penwright::settings
