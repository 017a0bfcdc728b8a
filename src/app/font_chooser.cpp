// The Editor Font window: a filter, the built-in font and one row per font; a choice takes effect
// at once and is stored for the next start.
#include "app/font_chooser.hpp"

#include <imgui.h>

#include <brisa-ui/string_field.hpp>
#include <fmt/format.h>
#include <platform/monospace_fonts.hpp>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "app/editor_focus.hpp"
#include "lang/chars.hpp"
#include "settings/store.hpp"
#include "textops/dialog_widgets.hpp"
#include "view/fonts_ui.hpp"

namespace penwright::app {

namespace {

// The flag is kept apart from the font because an empty font is itself a choice: made with no font
// means the built-in one, while not made means nothing was picked this frame.
struct Choice {
  bool made = false;
  std::optional<FontChoice> font;  // none: the built-in font
};

// Installs before it stores: a font that fails to load is reported and the early return leaves the
// preference as it was, so the next start does not ask for it.
void apply_choice(App& app, const Choice& choice) {
  std::optional<std::filesystem::path> path;
  if (choice.font) path = choice.font->path;
  if (auto installed = view::install_fonts(*ImGui::GetCurrentContext(), path); !installed) {
    problem(app, fmt::format("Could not load that font: {}", installed.error()));
    return;
  }
  settings::Prefs prefs = settings::settings_clone(app.settings->prefs);
  prefs.appearance.editor_font_file = choice.font ? std::optional(choice.font->path) : std::nullopt;
  settings::settings_set(*app.settings, std::move(prefs));
  information(app, choice.font ? fmt::format("Editor font: {}", choice.font->name) : "Editor font: built in");
}

}  // namespace

// Filling the list is what opens the window, since drawing stops while the list is absent. The
// filter is left alone.
void open_font_chooser(App& app) {
  std::vector<FontChoice> fonts;
  for (platform::MonospaceFontFile& f : platform::system_monospace_fonts()) fonts.push_back({std::move(f.family), f.path.string()});
  app.font_chooser->fonts = std::move(fonts);
  app.font_chooser->focus_pending = true;
}

bool font_passes(const std::string& name, const std::string& filter) {
  return filter.empty() || lang::lower_case(name).find(lang::lower_case(filter)) != std::string::npos;
}

void show_font_chooser(App& app, brisa::ui::Ui& ui) {
  FontChooser& state = *app.font_chooser;
  if (!state.fonts) return;
  Choice choice;
  bool open = true;
  ImGui::SetNextWindowSize(ImVec2(360, 420), ImGuiCond_FirstUseEver);
  // Also raises a window that was already open when the command ran again.
  if (state.focus_pending) ImGui::SetNextWindowFocus();
  if (ImGui::Begin("Editor Font###editor-font", &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
    describe_floating_window(ui, "Editor Font");
    textops::note("The editor, hex and column views share one monospaced font.");
    if (state.focus_pending) take_keyboard_here(ui);
    state.focus_pending = false;
    ImGui::SetNextItemWidth(-1);
    // Dear ImGui edits the string's own buffer. capacity() leaves out the terminating null, hence
    // the + 1: with 20 characters, room for at least 21 is reserved and a size of at least 22 is
    // passed.
    state.font_filter.reserve(state.font_filter.size() + 1);
    ImGui::InputTextWithHint("##font-filter", "Filter", state.font_filter.data(), state.font_filter.capacity() + 1,
                             ImGuiInputTextFlags_CallbackResize, brisa::ui::grow_string, &state.font_filter);
    if (ImGui::Button("Use the built-in font")) choice.made = true;
    const bool enter = window_key() == WindowKey::enter;
    // The rows scroll with the window: Tab then goes on from the button into them.
    ImGui::Separator();
    for (std::size_t i = 0; i < state.fonts->size(); ++i) {
      const FontChoice& font = (*state.fonts)[i];
      if (!font_passes(font.name, state.font_filter)) continue;
      // The index in the unfiltered list keeps a row's id the same while the filter changes, and
      // keeps two files of one family apart.
      ImGui::PushID(static_cast<int>(i));
      // Enter on the highlighted row chooses it, as a click does.
      if (ImGui::Selectable(font.name.c_str(), false) || (ImGui::IsItemFocused() && enter)) choice = {true, font};
      // The path goes through "%s" because a percent sign in it would otherwise be read as a
      // format.
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", font.path.c_str());
      ImGui::PopID();
    }
  }
  ImGui::End();
  // Applied after End, once the rows are done; the window stays open for another choice.
  if (choice.made) apply_choice(app, choice);
  if (!open) {
    state.fonts.reset();
    focus_active_editor(app, ui);
  }
}

}  // namespace penwright::app
