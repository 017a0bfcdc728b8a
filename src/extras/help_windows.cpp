// The Help window and the Welcome page: each returns at most one request, acted on after it is drawn.
#include "extras/help_windows.hpp"

#include <imgui.h>

#include <cfloat>
#include <string_view>

#include <brisa-keymap/command_call.hpp>

#include "app/app_ops.hpp"
#include "app/editor_focus.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/command_state.hpp"
#include "commands/dispatcher.hpp"
#include "extras/extras_state.hpp"
#include "extras/extras_windows.hpp"
#include "extras/help_filter.hpp"
#include "settings/store.hpp"
#include "settings/widgets_ui.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::extras {

namespace {

// Caps only what the Welcome page draws; the stored list may be longer.
constexpr std::size_t kWelcomeRecentFiles = 10;

// A button on the Welcome page and the id of the command it runs.
struct WelcomeAction {
  const char* label;
  std::string_view command;
};
constexpr WelcomeAction kWelcomeActions[] = {
    {"New File", "file.new-file"},  {"Open\u2026", "file.open"}, {"Open Project\u2026", "project.open-project-workspace"},
    {"Help", "help.online-help"}, {"Settings", "edit.settings"},
};

// A null font keeps the current one. The wrapped branch passes the length along with the pointer,
// because a view need not end in a null, and goes through "%.*s" so that a percent sign in the
// text is not read as a format.
void coloured_text(std::string_view text, view::Rgba colour, ImFont* font = nullptr, bool wrapped = false) {
  if (font != nullptr) ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(colour));
  if (wrapped)
    ImGui::TextWrapped("%.*s", static_cast<int>(text.size()), text.data());
  else
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  if (font != nullptr) ImGui::PopFont();
}

// One command's row; true when its title was pressed (by a click or the keyboard).
bool help_row(brisa::ui::Ui& ui, const commands::CatalogEntry& entry, bool enter, int index) {
  const view::ThemePalette& palette = view::active_palette();
  const bool available = commands::command_is_available(entry.id);
  // The index is the entry's catalog position, so a row keeps its ImGui identity while the filter
  // changes around it, and two entries with the same title stay apart.
  ImGui::PushID(index);
  ImGui::BeginDisabled(!available);
  // A transparent button without side padding or border looks like plain text yet still takes
  // clicks and keyboard focus.
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, ImGui::GetStyle().FramePadding.y));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  const std::string title = help_title(entry);
  bool pressed = ImGui::Button(title.c_str());
  settings::describe_item(ui, "button", title, available ? "" : "not in this build", available);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
  // This must come before another item is drawn, since IsItemFocused speaks of the last one. Enter
  // counts here as a press besides whatever the button itself reported.
  pressed |= enter && ImGui::IsItemFocused();
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Run this command");
  ImGui::EndDisabled();
  if (entry.shortcut) {
    ImGui::SameLine();
    coloured_text(*entry.shortcut, palette.selection_border, view::fonts::monospace_note());
  }
  if (!available) {
    ImGui::SameLine();
    coloured_text("not in this build", palette.faint_text, view::fonts::caption());
  }
  coloured_text(entry.effect, palette.weak_text, view::fonts::small_label(), true);
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::PopID();
  // The Enter test above does not look at availability, so a focused row that cannot run is
  // stopped here.
  return pressed && available;
}

// The id of the command chosen in this frame, if any.
std::optional<std::string> help_body(ExtrasState& state, std::span<const commands::CatalogEntry> catalog, bool focus,
                                     bool enter, brisa::ui::Ui& ui) {
  coloured_text("Every command, searchable. This help is built in and works offline.", view::active_palette().weak_text);
  // The request comes right before the search field, the item meant to receive the keyboard.
  if (focus) app::take_keyboard_here(ui);
  // A width of -FLT_MIN stretches the field to the right edge. The rows below are filtered by this
  // same string.
  settings::string_field("##help-query", "Search commands, shortcuts and descriptions", -FLT_MIN, *state.help_query);
  ImGui::Separator();
  std::optional<std::string> chosen;
  // Flattened: Tab and the arrows go from the field into the rows as through one list.
  if (ImGui::BeginChild("##help-rows", ImVec2(0, 0), false, ImGuiWindowFlags_NavFlattened)) {
    // Built the first time the rows are drawn and kept in the state afterwards. It holds positions
    // into the catalog, so the catalog must keep its entries and their order as long as the filter
    // lives.
    if (!state.help_filter) state.help_filter.emplace(catalog);
    // The loop goes on after a press so that the whole list is drawn in this frame too. The id is
    // copied out, as the query and its results may be gone by the time it is used.
    for (const std::size_t i : state.help_filter->matches(*state.help_query))
      if (help_row(ui, catalog[i], enter, static_cast<int>(i))) chosen = catalog[i].id;
  }
  // ImGui wants EndChild even when BeginChild returned false.
  ImGui::EndChild();
  return chosen;
}

}  // namespace

// Help is open exactly while help_query holds a value, even an empty one. Nothing is drawn here;
// show_help_window picks up both fields when it next runs.
void open_help_window(app::App& app, std::string query) {
  app.extras->help_query = std::move(query);
  app.extras->help_focus = true;
}

void open_welcome_window(app::App& app) {
  app.extras->welcome_open = true;
  app.extras->welcome_focus = true;
}

void show_help_window(app::App& app, brisa::ui::Ui& ui) {
  ExtrasState& state = *app.extras;
  // Read and cleared before the window, so the request takes effect in exactly one frame.
  const bool focus = std::exchange(state.help_focus, false);
  if (!state.help_query) return;
  bool open = true;
  std::optional<std::string> chosen;
  if (begin_extras_window(ExtrasWindow::Help, &open)) {
    app::describe_floating_window(ui, extras_window_options(ExtrasWindow::Help).title);
    const app::WindowKey key = app::window_key();
    chosen = help_body(state, *app.catalog, focus, key == app::WindowKey::enter, ui);
  }
  // Called whatever begin_extras_window returned, to match ImGui's Begin and End pairing.
  ImGui::End();
  // Closing comes before the command runs. A command that opens Help again then sets a new query
  // that stays, where a later reset would throw it away.
  if (chosen || !open) {
    state.help_query.reset();
    app::focus_active_editor(app, ui);
  }
  if (chosen) commands::run_command(app, ui, brisa::keymap::make_command_call(*chosen));
}

void show_welcome_window(app::App& app, brisa::ui::Ui& ui) {
  ExtrasState& state = *app.extras;
  if (!state.welcome_open) return;
  bool open = true;
  std::optional<std::string> chosen;
  if (begin_extras_window(ExtrasWindow::Welcome, &open)) {
    app::describe_floating_window(ui, extras_window_options(ExtrasWindow::Welcome).title);
    const app::WindowKey key = app::window_key();
    // Wraps a widget call: the argument is evaluated first, so the widget is already the last item
    // when IsItemFocused is asked. Enter then works on a focused button or file row just as a
    // click does.
    const auto pressed = [enter = key == app::WindowKey::enter](bool clicked) {
      return clicked || (enter && ImGui::IsItemFocused());
    };
    const view::ThemePalette& palette = view::active_palette();
    ImGui::PushFont(view::fonts::display());
    ImGui::TextUnformatted("Penwright");
    ImGui::PopFont();
    coloured_text("A desktop editor for text, source files and binary data.", palette.weak_text);
    ImGui::Dummy(ImVec2(0, 10));
    // The first action button receives the keyboard. Unlike the Help flag, this one is cleared
    // only in a frame that draws the body, so a request waits until then.
    if (state.welcome_focus) app::take_keyboard_here(ui);
    state.welcome_focus = false;
    for (const WelcomeAction& action : kWelcomeActions) {
      // Comparing addresses finds the first action, which starts the row; the others continue on
      // its line. It works only because the loop binds by reference.
      if (&action != kWelcomeActions) ImGui::SameLine();
      if (pressed(ImGui::Button(action.label))) chosen = std::string(action.command);
    }
    ImGui::Dummy(ImVec2(0, 10));
    ImGui::PushFont(view::fonts::strong());
    ImGui::TextUnformatted("Recent files");
    ImGui::PopFont();
    const std::vector<std::string>& recent = app.settings->prefs.session.recent_files;
    if (recent.empty()) coloured_text("None yet.", palette.weak_text);
    // The index serves as the ImGui id, so equal paths in the list would not clash.
    for (std::size_t i = 0; i < recent.size() && i < kWelcomeRecentFiles; ++i) {
      ImGui::PushID(static_cast<int>(i));
      ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(palette.selection_border));
      // The prefix tells a file from a command id in the one result string: "open:/tmp/a.txt"
      // loses its five leading characters below and leaves "/tmp/a.txt". The string is a copy, so
      // opening the file may reorder the recent list.
      if (pressed(ImGui::Selectable(recent[i].c_str()))) chosen = "open:" + recent[i];
      ImGui::PopStyleColor();
      ImGui::PopID();
    }
  }
  ImGui::End();
  if (!chosen && open) return;
  // The page closes and the editor gets the focus first, so a command or file opened afterwards
  // can still move the focus or show the page again.
  state.welcome_open = false;
  app::focus_active_editor(app, ui);
  if (!chosen) return;
  if (chosen->starts_with("open:"))
    open_listed_file(app, chosen->substr(5));
  else
    commands::run_command(app, ui, brisa::keymap::make_command_call(*chosen));
}

}  // namespace penwright::extras
