// A window's fonts in Dear ImGui: the resolved font set becomes one atlas font per text style, its
// providers are kept in the window's per-id memory, and characters the styles lack are recorded while
// drawing and asked of the providers between frames.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-ui/font_set.hpp"
#include "brisa-ui/memory.hpp"

struct ImGuiContext;
struct ImFont;

namespace brisa::ui {

inline constexpr WidgetId FONTS_INSTALLED_ID = stable_id("brisa_ui::fonts::installed");
inline constexpr WidgetId FONTS_PROVIDERS_ID = stable_id("brisa_ui::fonts::providers");

// One atlas font: a family at a size, under a name widgets find it by.
struct TextStyle {
  std::string name;
  ToolkitFamily family;
  float size = 13.0f;
};

// The toolkit's own faces: DejaVu Sans for proportional text, DejaVu Sans Mono for monospace, stored
// in the program.
const FontDefinitions& default_font_definitions();

// The styles the atlas is built with; a change rebuilds it at the next apply_pending_fonts.
void set_text_styles(ImGuiContext& context, std::vector<TextStyle> styles);
// The renderer's largest texture side (none known when not positive): the atlas stays within it, and
// within 4,096 px, dropping the least recently drawn fallback glyphs until it fits. Rebuilt at the
// next apply_pending_fonts when the limit changes.
void set_max_texture_size(ImGuiContext& context, int pixels);
// The window's repaint request, callable from any thread; the system font index wakes the window with
// it when characters waited for the index.
void set_font_wake(ImGuiContext& context, std::function<void()> wake);

// Registers the definitions and installs the providers (stored under FONTS_PROVIDERS_ID, the
// installed faces under FONTS_INSTALLED_ID), then requests the system font index. The atlas is
// rebuilt at once when no frame holds it, else at the next apply_pending_fonts.
void apply_font_set(ResolvedFonts resolved, ImGuiContext& context);
void install_font_set(FontSet set, ImGuiContext& context);

// Records the characters of `text` that the font (the current one when null) lacks, those drawn
// without a glyph aside, and keeps the fallback glyphs it draws in use. Current context, UI thread.
void note_missing_glyphs(std::string_view text, const ImFont* font = nullptr);
// The same for one character drawn alone; `next` is the character after it, joined when it is a mark.
void note_missing_glyph(const ImFont& font, char32_t c, char32_t next = 0);

// Before the frame: asks the providers once for each new miss, merges the answers into the family's
// styles and rebuilds the atlas (at most every 250 ms). True when the atlas changed, so the renderer
// uploads its texture again.
bool apply_pending_fonts(ImGuiContext& context,
                         std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The style's atlas font in the current context; the first font when there is none of that name.
ImFont* style_font(std::string_view name);

// How often the atlas was built: a build replaces every ImFont, so what holds font pointers across
// frames lays out again when this moves.
std::uint64_t atlas_builds(ImGuiContext& context);

// The window's per-id memory of fonts (the stored provider list and installed faces).
Memory& font_memory(ImGuiContext& context);

// The fallback faces merged into a family so far, by name, for tests and diagnostics.
std::vector<std::string> fallback_face_names(ImGuiContext& context, const ToolkitFamily& family);

}  // namespace brisa::ui
