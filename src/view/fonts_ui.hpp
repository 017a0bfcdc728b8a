// The program's fonts in Dear ImGui's atlas: one ImFont per text style, and the accessors widgets use.
// Characters the styles lack come from the system fonts between frames (brisa-ui's font installation).
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "view/fonts.hpp"

struct ImGuiContext;
struct ImFont;

namespace penwright::view {

// Reads and checks the user's editor font (when given), builds the font set and installs it. Outside a
// frame the atlas is rebuilt at once; inside one (the Editor Font dialog) it waits for
// apply_pending_fonts. A file that cannot be read or is not a font keeps the installed fonts and gives
// the error text.
std::expected<void, std::string> install_fonts(ImGuiContext& context,
                                               const std::optional<std::filesystem::path>& user_font = std::nullopt);

// install_fonts without a user file; start-up has nothing to show a failure in.
void install_default_fonts(ImGuiContext& context);

// The editor's glyphs are rasterised at the size they are drawn at: scaled glyphs lose thin strokes.
// A new size rebuilds the atlas at the next apply_pending_fonts.
inline constexpr float DEFAULT_EDITOR_SIZE = 14.0f;
void set_editor_font_size(ImGuiContext& context, float size);
// The same for the per-frame call: while the size keeps changing (a slider dragged), the atlas (about
// 100 ms a build) is rebuilt at most every 250 ms. Returns when to call again while a newer size waits,
// so that the last size is always built.
using FontClock = std::chrono::steady_clock;
inline constexpr std::chrono::milliseconds EDITOR_SIZE_REBUILD_PAUSE{250};
std::optional<FontClock::time_point> set_editor_font_size(ImGuiContext& context, float size, FontClock::time_point now);

// Call before the renderer's and Dear ImGui's NewFrame. Builds fonts installed during the last frame
// and merges system faces for the characters drawn without a glyph; true when the atlas changed
// since the last call, so the renderer must upload its texture again.
bool apply_pending_fonts(ImGuiContext& context);

// The text styles' fonts in the current context. Before install_fonts, or when a family has no face,
// they give the atlas's first font.
namespace fonts {
ImFont* small();         // Small, proportional
ImFont* proportional();  // Body and Button
ImFont* semibold();      // Heading, family "semibold"
ImFont* monospace();     // Monospace, at its text style's size
ImFont* monospace_body();  // the monospace family at body size: text typed beside one-line fields
ImFont* editor();        // the monospace family at the editor's font size
ImFont* caption();         // proportional at 11 points
ImFont* caption_strong();  // semibold at 11 points
ImFont* note();            // proportional at 11.5 points
ImFont* title();           // semibold at 20 points
ImFont* display();         // semibold at 22 points
ImFont* monospace_note();  // the monospace family at 11.5 points
ImFont* small_label();     // proportional at 12 points
ImFont* section();         // semibold at 14 points
ImFont* strong();          // semibold at body size
ImFont* italic();          // Inter Italic at body size: emphasis
}  // namespace fonts

}  // namespace penwright::view
