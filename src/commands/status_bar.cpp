// The status bar's items and drawing, and the empty-window page.
#include "commands/status_bar.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <brisa-ui/font_install.hpp>
#include <imgui.h>

#include <brisa-ui/shortcut_input.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "remote_ui/remote_documents.hpp"
#include "commands/chord_hint.hpp"
#include "commands/clipboard_slots_state.hpp"
#include "commands/imgui_colour.hpp"
#include "doc/columns.hpp"
#include "editor/tab.hpp"
#include "lang/language.hpp"
#include "view/theme_ui.hpp"

namespace penwright::commands {

namespace {

// Computes the status bar's items from the App and draws them, and draws the page for a window
// without a document. show_status_bar builds the item list anew in each call, draws it from left
// to right and then places the current message at the right end, shortened by fit_status_message
// if it is too wide. Both drawing functions report a click by setting a bool to true and never set
// it to false, so the caller has to clear it. Both put the window font scale back to 1 before they
// return.
std::string_view line_ending_name(doc::LineEnding ending) {
  switch (ending) {
    case doc::LineEnding::Crlf: return "CRLF";
    case doc::LineEnding::Cr: return "CR";
    case doc::LineEnding::Lf: break;
  }
  return "LF";
}

// A document shown as bytes gets no position, caret count, selection count or overwrite item,
// since these describe the decoded text.
void document_items(const app::DocumentEntry& entry, const editor::Tab& tab,
                    std::vector<StatusItem>& items) {
  const doc::Document& document = entry.document;
  const editor::EditorView& view = editor::active_pane(tab);
  const bool bytes = entry.hex_view.has_value();
  if (!bytes) {
    const std::uint64_t head = editor::primary_selection(view).head;
    // The line number counts from 0 and is raised by one for display, while the column is shown as
    // grapheme_column returns it. The final true makes this the clickable item.
    items.push_back({fmt::format("Ln {}, Col {}", doc::char_to_line(document, head) + 1,
                                 doc::grapheme_column(document, head)),
                     ItemColour::Text, true});
    if (view.selections.size() > 1) items.push_back({fmt::format("{} carets", view.selections.size())});
    std::uint64_t selected = 0;
    // The lengths of the selections are added up, and a bare caret adds 0: selections of 3 and 4
    // chars give "7 selected".
    for (const doc::Selection& s : view.selections) selected += s.end() - s.start();
    if (selected > 0) items.push_back({fmt::format("{} selected", selected)});
  }
  items.push_back({fmt::format("{}{}", document.encoding, document.bom ? " BOM" : "")});
  items.push_back({std::string(line_ending_name(document.line_ending))});
  items.push_back({std::string(lang::language_by_id(document.language).name)});
  if (!bytes) items.push_back({view.overwrite ? "OVR" : "INS"});
  // Bytes held in memory are edited and saved in the hex view, whatever guards the decoded text.
  const bool hex_edits_bytes = bytes && !hex::is_paged(*entry.hex_view) && entry.read_only_guards_decode;
  // The warning is left out only when the hex view holds its bytes unpaged and the read-only state
  // guards just the decoding. A paged hex view of a read-only document still shows it.
  if (document.read_only && !hex_edits_bytes) items.push_back({"Read Only", ItemColour::Warning});
  if (bytes) items.push_back({"Hex", ItemColour::Accent});
}

}  // namespace

std::vector<StatusItem> status_bar_items(const app::App& app) {
  std::vector<StatusItem> items;
  const app::DocumentEntry* entry = app::active_document(app);
  // The tab index is used only once an active document has been found, so an empty tab list is not
  // indexed.
  if (entry) document_items(*entry, (*app.tabs)[app.active_tab], items);
  else items.push_back({"Ready"});
  for (remote_ui::RemoteStatusItem& item : remote_ui::remote_status_items(app))
    items.push_back({std::move(item.text), item.problem ? ItemColour::Warning : ItemColour::Text});
  for (automation_ui::StatusLabelPart& part : automation_ui::automation_status_label(*app.automation))
    items.push_back({std::move(part.text), part.highlighted ? ItemColour::Warning : ItemColour::Text});
  if (app.clipboards->active != 0) items.push_back({fmt::format("Clipboard {}", app.clipboards->active), ItemColour::Accent});
  return items;
}

const app::StatusMessage* visible_status_message(const app::App& app, std::chrono::steady_clock::time_point now) {
  // The pointer leads into app.status, so it must not be used after clear_expired_status has reset
  // that field.
  return app.status && now < app.status->deadline ? &*app.status : nullptr;
}

void clear_expired_status(app::App& app, std::chrono::steady_clock::time_point now) {
  // This is the exact opposite of the test in visible_status_message: when now equals the
  // deadline, the message is already hidden and may be removed.
  if (app.status && now >= app.status->deadline) app.status.reset();
}

std::string fit_status_message(std::string_view text, float room,
                               const std::function<float(std::string_view)>& width_of) {
  if (width_of(text) <= room) return std::string(text);
  // The longest start that fits beside the ellipsis, cut between characters.
  auto boundary = [&](std::size_t n) {
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. In "a€b" the lengths 2 and 3 fall
    // inside the euro sign and both step back to 1. The full length is left as it is.
    return n;
  };
  auto fits = [&](std::size_t n) { return width_of(std::string(text.substr(0, boundary(n))) + "\u2026") <= room; };
  std::size_t lo = 0, hi = text.size();
  while (lo < hi) {
    // Rounding up keeps the search moving: with lo 3 and hi 4, mid is 4, so either branch ends it.
    // Rounded down, mid would be 3 and a fit would leave lo unchanged forever. The search relies
    // on longer starts not being narrower.
    const std::size_t mid = (lo + hi + 1) / 2;
    if (fits(mid))
      lo = mid;
    else
      hi = mid - 1;
  }
  // If not even one character fits, lo stays 0 and the result is the ellipsis alone, even where
  // that is wider than the room.
  return std::string(text.substr(0, boundary(lo))) + "\u2026";
}

std::string goto_hover_text(const app::App& app) {
  const std::string chord = chord_hint(app, "search.goto");
  return chord.empty() ? std::string("Go To") : fmt::format("Go To ({})", chord);
}

std::string empty_page_hint(const app::App& app) {
  const std::string chord = chord_hint(app, "file.new-file");
  return chord.empty() ? std::string("Double-click here for a new file")
                       : fmt::format("Press {} or double-click here for a new file", chord);
}

void show_status_bar(const app::App& app, const view::ThemePalette& palette, bool& goto_clicked) {
  const std::vector<StatusItem> items = status_bar_items(app);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 0.0f));
  // Brings the text to 12 points whatever the base font: a size of 16 gives a scale of 0.75.
  const float scale = 12.0f / ImGui::GetFontSize();
  ImGui::SetWindowFontScale(scale);
  bool first = true;
  for (const StatusItem& item : items) {
    if (!first) {
      ImGui::SameLine();
      ImGui::TextColored(colour_of(palette.separator), "|");
      ImGui::SameLine();
    }
    first = false;
    const view::Rgba c = item.colour == ItemColour::Warning  ? palette.warning_text
                         : item.colour == ItemColour::Accent ? palette.accent
                                                             : palette.text;
    ImGui::PushStyleColor(ImGuiCol_Text, colour_of(c));
    if (item.go_to) {
      ImGui::PushID("status-position");
      // The explicit size keeps the clickable area to the text; with a width of 0 a Selectable
      // would fill the rest of the row.
      if (ImGui::Selectable(item.text.c_str(), false, 0, ImGui::CalcTextSize(item.text.c_str()))) goto_clicked = true;
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", goto_hover_text(app).c_str());
      ImGui::PopID();
    } else {
      brisa::ui::note_missing_glyphs(item.text);
      ImGui::TextUnformatted(item.text.c_str());
    }
    ImGui::PopStyleColor();
  }
  // GetFontSize includes the window scale, so the scale goes back to 1 before the message's own is
  // worked out from it.
  ImGui::SetWindowFontScale(1.0f);
  if (const app::StatusMessage* message = visible_status_message(app, std::chrono::steady_clock::now())) {
    ImGui::SetWindowFontScale(11.5f / ImGui::GetFontSize());
    ImGui::SameLine();
    const float right = ImGui::GetWindowContentRegionMax().x;
    const std::string shown = fit_status_message(message->text, right - ImGui::GetCursorPosX(), [](std::string_view t) {
      return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x;
    });
    const float width = ImGui::CalcTextSize(shown.c_str()).x;
    // Aligns the message to the right edge, but never moves it left of the cursor, where it would
    // cover the items.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - width));
    const view::Rgba c = message->kind == app::StatusKind::Problem ? palette.error_text : palette.text;
    // The whole message is checked for glyphs, not the cut one, because the hover text can show
    // all of it.
    brisa::ui::note_missing_glyphs(message->text);
    ImGui::TextColored(colour_of(c), "%s", shown.c_str());
    // A message cut at the bar's edge is read whole in its hover text.
    if (shown != message->text && ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40.0f);
      ImGui::TextUnformatted(message->text.c_str());
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
    ImGui::SetWindowFontScale(1.0f);
  }
  ImGui::PopStyleVar();
}

void show_empty_window_page(const view::ThemePalette& palette, std::string_view hint, bool& new_file_clicked) {
  // Starts the page 40 points above the middle of the free height: 600 gives 260, and anything up
  // to 80 gives 0.
  const float space = std::max(0.0f, ImGui::GetContentRegionAvail().y / 2.0f - 40.0f);
  // The gap is rounded to a 32nd of a point, so 100.02 becomes 100.03125.
  ImGui::Dummy(ImVec2(0.0f, std::round(space * 32.0f) / 32.0f));
  const ImVec4 text = colour_of(palette.text);
  ImGui::SetWindowFontScale(22.0f / ImGui::GetFontSize());
  ImGui::TextColored(text, "No document is open");
  ImGui::SetWindowFontScale(1.0f);
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  // A string_view need not end in a null character, so its length is passed along with the
  // pointer.
  ImGui::TextColored(text, "%.*s", static_cast<int>(hint.size()), hint.data());
  ImGui::Dummy(ImVec2(0.0f, 10.0f));
  // ImGui forms the button's id from the part starting at ###, so the visible label can change
  // without making it another button.
  if (ImGui::Button("New File###empty-page-new-file")) new_file_clicked = true;
}

}  // namespace penwright::commands
