// Installs the font set into Dear ImGui's atlas, deferring while a frame holds the atlas locked.
#include "view/fonts_ui.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace penwright::view {
namespace {

// The atlas holds only the glyphs it is built with: Latin, Greek, Cyrillic, Armenian, Georgian,
// punctuation, symbols, arrows, box drawing, control pictures and the replacement character. Other
// scripts come with the per-script fallback faces.
constexpr ImWchar GLYPH_RANGES[] = {
    0x0020, 0x058F, 0x10A0, 0x10FF, 0x1D00, 0x1FFF, 0x2000, 0x2BFF,
    0x2E00, 0x2E7F, 0xFB00, 0xFB06, 0xFFFC, 0xFFFD, 0,
};

constexpr const char* STYLE_SMALL = "Small";
constexpr const char* STYLE_BODY = "Body";
constexpr const char* STYLE_HEADING = "Heading";
constexpr const char* STYLE_MONOSPACE = "Monospace";
constexpr const char* STYLE_EDITOR = "Editor";
constexpr const char* STYLE_CAPTION = "Caption";
constexpr const char* STYLE_CAPTION_STRONG = "Caption strong";
constexpr const char* STYLE_NOTE = "Note";
constexpr const char* STYLE_TITLE = "Title";

struct FontState {
  std::optional<FontSet> installed;
  std::optional<FontSet> pending;
  float editor_size = DEFAULT_EDITOR_SIZE;
  std::optional<FontClock::time_point> last_size_change;
  bool changed = false;
};

void forget_state(ImGuiContext*, ImGuiContextHook* hook) {
  delete static_cast<FontState*>(hook->UserData);
  hook->UserData = nullptr;
}

// Kept with the context and freed when it shuts down, so no global outlives a context.
FontState& state_of(ImGuiContext& context) {
  for (ImGuiContextHook& hook : context.Hooks)
    if (hook.Type == ImGuiContextHookType_Shutdown && hook.Callback == forget_state && hook.UserData != nullptr)
      return *static_cast<FontState*>(hook.UserData);
  auto* state = new FontState;
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_Shutdown;
  hook.Callback = forget_state;
  hook.UserData = state;
  ImGui::AddContextHook(&context, &hook);
  return *state;
}

// The magic bytes say little about the rest of the file; FreeType must open it before the atlas,
// whose build fails as a whole on one bad face.
bool freetype_opens(std::span<const std::uint8_t> bytes) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  const bool ok = FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) == 0;
  if (ok) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

// One atlas font from the family's faces: the first gives the metrics, the others fill missing glyphs.
void add_text_style(ImFontAtlas& atlas, const FontSet& set, std::string_view family_name, const char* style,
                    float size) {
  const FontFamily* family = set.family(family_name);
  bool first = true;
  if (family != nullptr) {
    for (const std::string& face_name : family->faces) {
      const FontFace* face = set.face(face_name);
      if (face == nullptr || face->bytes.empty()) continue;
      ImFontConfig config;
      config.MergeMode = !first;
      config.GlyphRanges = GLYPH_RANGES;
      std::snprintf(config.Name, sizeof config.Name, "%s", style);
      // The atlas copies the bytes it is given, so the set need not outlive it.
      config.FontDataOwnedByAtlas = false;
      void* data = const_cast<std::uint8_t*>(face->bytes.data());
      atlas.AddFontFromMemoryTTF(data, static_cast<int>(face->bytes.size()), size, &config, GLYPH_RANGES);
      first = false;
    }
  }
  if (first) {
    ImFontConfig config;
    std::snprintf(config.Name, sizeof config.Name, "%s", style);
    atlas.AddFontDefault(&config);
  }
}

ImFont* find_font(const char* style) {
  if (ImGui::GetCurrentContext() == nullptr) return nullptr;
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  for (ImFont* font : atlas.Fonts)
    if (std::strcmp(font->GetDebugName(), style) == 0) return font;
  return atlas.Fonts.empty() ? nullptr : atlas.Fonts[0];
}

// Builds `set`, or the last installed set when it fails; true when `set` is what the atlas holds.
bool build_or_restore(ImGuiContext& context, FontState& state, FontSet set) {
  state.changed = true;
  if (build_font_atlas(context, set, state.editor_size)) {
    state.installed = std::move(set);
    return true;
  }
  if (state.installed) build_font_atlas(context, *state.installed, state.editor_size);
  return false;
}

}  // namespace

bool build_font_atlas(ImGuiContext& context, const FontSet& set, float editor_size) {
  ImFontAtlas& atlas = *context.IO.Fonts;
  atlas.Clear();
  add_text_style(atlas, set, FAMILY_PROPORTIONAL, STYLE_BODY, TEXT_BODY);
  add_text_style(atlas, set, FAMILY_PROPORTIONAL, STYLE_SMALL, TEXT_SMALL);
  add_text_style(atlas, set, FAMILY_SEMIBOLD, STYLE_HEADING, TEXT_HEADING);
  add_text_style(atlas, set, FAMILY_MONOSPACE, STYLE_MONOSPACE, TEXT_MONOSPACE);
  add_text_style(atlas, set, FAMILY_MONOSPACE, STYLE_EDITOR, editor_size);
  // Rasterised at their own sizes: scaled glyphs blur.
  add_text_style(atlas, set, FAMILY_PROPORTIONAL, STYLE_CAPTION, TEXT_CAPTION);
  add_text_style(atlas, set, FAMILY_SEMIBOLD, STYLE_CAPTION_STRONG, TEXT_CAPTION);
  add_text_style(atlas, set, FAMILY_PROPORTIONAL, STYLE_NOTE, TEXT_NOTE);
  add_text_style(atlas, set, FAMILY_SEMIBOLD, STYLE_TITLE, TEXT_TITLE);
  bool ok = atlas.Build();
  if (!ok) {
    atlas.Clear();
    atlas.AddFontDefault();
    atlas.Build();
  }
  context.IO.FontDefault = atlas.Fonts[0];
  return ok;
}

std::expected<void, std::string> install_fonts(ImGuiContext& context,
                                               const std::optional<std::filesystem::path>& user_font) {
  FontBytes user;
  if (user_font) {
    auto bytes = read_font_file(*user_font);
    if (!bytes) return std::unexpected(bytes.error());
    if (!freetype_opens(**bytes)) return std::unexpected(std::string(NOT_A_FONT));
    user = std::move(*bytes);
  }
  FontBytes default_mono;
  if (auto bytes = read_font_file(std::filesystem::path(DEFAULT_MONOSPACE_PATH)); bytes && freetype_opens(**bytes))
    default_mono = std::move(*bytes);
  FontSet set = select_installed_fonts(program_font_set(std::move(user), std::move(default_mono)));

  FontState& state = state_of(context);
  if (context.IO.Fonts->Locked) {
    state.pending = std::move(set);
    return {};
  }
  state.pending.reset();
  if (!build_or_restore(context, state, std::move(set))) return std::unexpected(std::string(NOT_A_FONT));
  return {};
}

void install_default_fonts(ImGuiContext& context) { (void)install_fonts(context); }

void set_editor_font_size(ImGuiContext& context, float size) {
  FontState& state = state_of(context);
  if (size == state.editor_size || !(size > 0)) return;
  state.editor_size = size;
  if (!state.pending && state.installed) state.pending = *state.installed;
}

std::optional<FontClock::time_point> set_editor_font_size(ImGuiContext& context, float size, FontClock::time_point now) {
  FontState& state = state_of(context);
  if (size == state.editor_size || !(size > 0)) return std::nullopt;
  if (state.last_size_change && now - *state.last_size_change < EDITOR_SIZE_REBUILD_PAUSE)
    return *state.last_size_change + EDITOR_SIZE_REBUILD_PAUSE;
  state.last_size_change = now;
  set_editor_font_size(context, size);
  return std::nullopt;
}

bool apply_pending_fonts(ImGuiContext& context) {
  FontState& state = state_of(context);
  if (state.pending && !context.IO.Fonts->Locked) {
    FontSet set = std::move(*state.pending);
    state.pending.reset();
    build_or_restore(context, state, std::move(set));
  }
  return std::exchange(state.changed, false);
}

namespace fonts {
ImFont* small() { return find_font(STYLE_SMALL); }
ImFont* proportional() { return find_font(STYLE_BODY); }
ImFont* semibold() { return find_font(STYLE_HEADING); }
ImFont* monospace() { return find_font(STYLE_MONOSPACE); }
ImFont* editor() { return find_font(STYLE_EDITOR); }
ImFont* caption() { return find_font(STYLE_CAPTION); }
ImFont* caption_strong() { return find_font(STYLE_CAPTION_STRONG); }
ImFont* note() { return find_font(STYLE_NOTE); }
ImFont* title() { return find_font(STYLE_TITLE); }
}  // namespace fonts

}  // namespace penwright::view
