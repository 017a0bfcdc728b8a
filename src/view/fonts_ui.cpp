// Installs the program's font set in the window: its text styles and the user's editor font.
#include "view/fonts_ui.hpp"

#include <imgui.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "brisa-ui/font_install.hpp"

namespace penwright::view {
namespace {

// Keeps a context's text styles and font set in step with an optional editor font file and a
// changeable editor size. install_fonts reads the file, has FreeType try it, writes the style
// table and then hands the set to the toolkit. A size change skips the file work and rewrites the
// table alone. The size and the time of its last timed change live in the context's font memory.
// The functions in `fonts` look fonts up by the names the table is written with.
constexpr const char* STYLE_SMALL = "Small";
constexpr const char* STYLE_BODY = "Body";
constexpr const char* STYLE_HEADING = "Heading";
constexpr const char* STYLE_MONOSPACE = "Monospace";
constexpr const char* STYLE_EDITOR = "Editor";
constexpr const char* STYLE_CAPTION = "Caption";
constexpr const char* STYLE_CAPTION_STRONG = "Caption strong";
constexpr const char* STYLE_NOTE = "Note";
constexpr const char* STYLE_TITLE = "Title";
constexpr const char* STYLE_SMALL_LABEL = "Small label";
constexpr const char* STYLE_SECTION = "Section";
constexpr const char* STYLE_STRONG = "Strong";
constexpr const char* STYLE_MONOSPACE_BODY = "Monospace body";
constexpr const char* STYLE_DISPLAY = "Display";
constexpr const char* STYLE_MONOSPACE_NOTE = "Monospace note";
constexpr const char* STYLE_ITALIC = "Italic";

// The editor size per context; the other styles have fixed sizes.
struct EditorSize {
  float size = DEFAULT_EDITOR_SIZE;
  // Empty until the timed overload first accepts a size, so that first change is not held back.
  std::optional<FontClock::time_point> last_change;
};

EditorSize& editor_size_of(ImGuiContext& context) {
  // The first call for a context creates the entry with the default size. Callers get a reference
  // to it, so writing through it is what makes a new size stick.
  return brisa::ui::font_memory(context).get_or_insert<EditorSize>(brisa::ui::stable_id("penwright::fonts::editor"));
}

// Passes the whole table again for a new editor size, though only the Editor row depends on it.
void set_styles(ImGuiContext& context, float editor_size) {
  using brisa::ui::ToolkitFamily;
  const ToolkitFamily proportional = ToolkitFamily::proportional();
  const ToolkitFamily mono = ToolkitFamily::monospace();
  const ToolkitFamily semibold = ToolkitFamily::named(std::string(FAMILY_SEMIBOLD));
  const ToolkitFamily italic = ToolkitFamily::named(std::string(FAMILY_ITALIC));
  brisa::ui::set_text_styles(context, {
                                          {STYLE_BODY, proportional, TEXT_BODY},
                                          {STYLE_SMALL, proportional, TEXT_SMALL},
                                          {STYLE_HEADING, semibold, TEXT_HEADING},
                                          {STYLE_MONOSPACE, mono, TEXT_MONOSPACE},
                                          {STYLE_EDITOR, mono, editor_size},
                                          // Rasterised at their own sizes: scaled glyphs blur.
                                          {STYLE_CAPTION, proportional, TEXT_CAPTION},
                                          {STYLE_CAPTION_STRONG, semibold, TEXT_CAPTION},
                                          {STYLE_NOTE, proportional, TEXT_NOTE},
                                          {STYLE_TITLE, semibold, TEXT_TITLE},
                                          {STYLE_SMALL_LABEL, proportional, 12.0f},
                                          {STYLE_SECTION, semibold, 14.0f},
                                          {STYLE_STRONG, semibold, TEXT_BODY},
                                          {STYLE_MONOSPACE_BODY, mono, TEXT_BODY},
                                          {STYLE_DISPLAY, semibold, 22.0f},
                                          {STYLE_MONOSPACE_NOTE, mono, TEXT_NOTE},
                                          {STYLE_ITALIC, italic, TEXT_BODY},
                                      });
}

// The magic bytes say little about the rest of the file; FreeType must open it before the atlas.
bool freetype_opens(std::span<const std::uint8_t> bytes) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  // Index 0, so of a collection the first face alone is tried. FreeType reads the caller's bytes
  // without copying them: they must outlive the face, and the face must go before its library.
  const bool ok = FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) == 0;
  if (ok) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

}  // namespace

std::expected<void, std::string> install_fonts(ImGuiContext& context,
                                               const std::optional<std::filesystem::path>& user_font) {
  // Stays null without a user file. Both error returns come before the first write to the context,
  // which is how a bad file leaves the present fonts in place.
  FontBytes user;
  if (user_font) {
    auto bytes = read_font_file(*user_font);
    if (!bytes) return std::unexpected(bytes.error());
    if (!freetype_opens(**bytes)) return std::unexpected(std::string(NOT_A_FONT));
    user = std::move(*bytes);
  }
  // The remembered size, not the default, so choosing another font file keeps the editor size
  // already set.
  set_styles(context, editor_size_of(context).size);
  brisa::ui::install_font_set(program_font_set(std::move(user)), context);
  return {};
}

// The result can be dropped: both error returns of install_fonts sit behind a given file, and none
// is given here.
void install_default_fonts(ImGuiContext& context) { (void)install_fonts(context); }

void set_editor_font_size(ImGuiContext& context, float size) {
  EditorSize& current = editor_size_of(context);
  // The form !(size > 0) turns NaN away along with zero and negative sizes; `size <= 0` would let
  // NaN through.
  if (size == current.size || !(size > 0)) return;
  current.size = size;
  set_styles(context, size);
}

// With 15 accepted at 0 ms, a call with 16 at 100 ms returns the time point 250 ms and stores
// nothing, so the caller must pass the size again then. At 250 ms the comparison fails and 16 goes
// through.
std::optional<FontClock::time_point> set_editor_font_size(ImGuiContext& context, float size, FontClock::time_point now) {
  EditorSize& current = editor_size_of(context);
  // Nothing is left to wait for when the size is back at the stored one, as when a slider returns
  // to where it was.
  if (size == current.size || !(size > 0)) return std::nullopt;
  if (current.last_change && now - *current.last_change < EDITOR_SIZE_REBUILD_PAUSE)
    return *current.last_change + EDITOR_SIZE_REBUILD_PAUSE;
  current.last_change = now;
  set_editor_font_size(context, size);
  return std::nullopt;
}

bool apply_pending_fonts(ImGuiContext& context) { return brisa::ui::apply_pending_fonts(context); }

namespace fonts {
ImFont* small() { return brisa::ui::style_font(STYLE_SMALL); }
ImFont* proportional() { return brisa::ui::style_font(STYLE_BODY); }
ImFont* semibold() { return brisa::ui::style_font(STYLE_HEADING); }
ImFont* monospace() { return brisa::ui::style_font(STYLE_MONOSPACE); }
ImFont* editor() { return brisa::ui::style_font(STYLE_EDITOR); }
ImFont* caption() { return brisa::ui::style_font(STYLE_CAPTION); }
ImFont* caption_strong() { return brisa::ui::style_font(STYLE_CAPTION_STRONG); }
ImFont* note() { return brisa::ui::style_font(STYLE_NOTE); }
ImFont* title() { return brisa::ui::style_font(STYLE_TITLE); }
ImFont* display() { return brisa::ui::style_font(STYLE_DISPLAY); }
ImFont* monospace_note() { return brisa::ui::style_font(STYLE_MONOSPACE_NOTE); }
ImFont* small_label() { return brisa::ui::style_font(STYLE_SMALL_LABEL); }
ImFont* section() { return brisa::ui::style_font(STYLE_SECTION); }
ImFont* strong() { return brisa::ui::style_font(STYLE_STRONG); }
ImFont* italic() { return brisa::ui::style_font(STYLE_ITALIC); }
ImFont* monospace_body() { return brisa::ui::style_font(STYLE_MONOSPACE_BODY); }
}  // namespace fonts

}  // namespace penwright::view
