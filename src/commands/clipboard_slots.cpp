// The clipboard registers and their history.
#include "commands/clipboard_slots.hpp"

#include <algorithm>
#include <charconv>

#include <SDL.h>
#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "brisa-ui/ui.hpp"
#include "commands/clipboard_slots_state.hpp"

namespace penwright::commands {

// Routes copied text by the active register number: copy_to_clipboard stores it in a user register
// or the system clipboard, then records it in the history, and active_register_text reads back
// from the same place. The history stays free of duplicates because an equal entry is erased
// before the text goes in at the front. Reading the system clipboard is separate and does not
// update the App's copy.
void push_clipboard_history(ClipboardState& state, std::string_view text) {
  if (text.empty()) return;
  std::erase_if(state.history, [&](const std::string& entry) { return entry == text; });
  state.history.insert(state.history.begin(), std::string(text));
  if (state.history.size() > clipboard_history_limit) state.history.resize(clipboard_history_limit);
  ++state.history_changes;
}

void copy_to_clipboard(app::App& app, brisa::ui::Ui& ui, const std::string& text) {
  const std::uint8_t active = app.clipboards->active;
  // A number above 9 is treated like 0, here and in active_register_text, which keeps the array
  // index within 0 to 8.
  if (active >= 1 && active <= 9) {
    app.clipboards->registers[active - 1] = text;
  } else {
    ui.copy_text(text);
    app.system_clipboard_text = text;
    app::set_status(app, app::copied_text_status(text), app::StatusKind::Information);
  }
  push_clipboard_history(*app.clipboards, text);
}

// Refers to storage in the App, so a later copy changes what the caller sees.
const std::string& active_register_text(const app::App& app) {
  const std::uint8_t active = app.clipboards->active;
  if (active >= 1 && active <= 9) return app.clipboards->registers[active - 1];
  return app.system_clipboard_text;
}

std::uint8_t register_for_command(std::string_view id) {
  const std::size_t dash = id.rfind('-');
  std::string_view part = dash == std::string_view::npos ? id : id.substr(dash + 1);
  // Removed by hand because from_chars accepts no plus sign.
  if (part.starts_with('+')) part.remove_prefix(1);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // Digits must fill the whole part: "-3" at the end of an id selects 3, "-3x" gives 0.
  if (part.empty() || ec != std::errc{} || end != part.data() + part.size() || value > 255) return 0;
  // Only nine registers exist; a number beyond them would index nothing.
  return value <= 9 ? static_cast<std::uint8_t>(value) : 0;
}

std::string register_choice_status(std::uint8_t active) {
  if (active == 0) return "Using the system clipboard";
  return fmt::format("Using user clipboard {}", active);
}

namespace {
std::function<std::optional<std::string>()> system_clipboard_reader;
}

void set_system_clipboard_reader(std::function<std::optional<std::string>()> reader) {
  system_clipboard_reader = std::move(reader);
}

std::optional<std::string> read_system_clipboard() {
  // An installed reader has the last word: when it gives none, SDL is not asked.
  if (system_clipboard_reader) return system_clipboard_reader();
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_HasClipboardText() != SDL_TRUE) return std::nullopt;
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return std::nullopt;
  std::string out(text);
  // SDL allocated the text, so SDL must free it, after the copy is made.
  SDL_free(text);
  return out;
}

}  // namespace penwright::commands
