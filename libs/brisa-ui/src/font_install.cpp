// The window's font state: atlas styles from the registered definitions plus the fallback faces the
// providers gave for recorded misses.
#include "brisa-ui/font_install.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <set>

#include "brisa-ui/font_atlas.hpp"
#include "context_data.hpp"
#include "default_fonts.hpp"
#include "utf8.hpp"

namespace brisa::ui {
namespace {

// The glyphs the registered faces give every style: Latin, Greek, Cyrillic, Armenian, Georgian,
// punctuation, symbols, arrows, box drawing, control pictures and the replacement character. Other
// characters come one by one from the providers.
const std::vector<std::pair<char32_t, char32_t>> BASE_RANGES = {
    {0x0020, 0x058F}, {0x10A0, 0x10FF}, {0x1D00, 0x1FFF}, {0x2000, 0x2BFF},
    {0x2E00, 0x2E7F}, {0xFB00, 0xFB06}, {0xFFFC, 0xFFFD},
};

// Spaces out rebuilds caused by fallback glyphs alone; a change of styles, providers or texture
// limit does not wait for it.
constexpr auto REBUILD_INTERVAL = std::chrono::milliseconds(250);
// The atlas never grows beyond this even when the renderer allows more: one texture upload stays small.
constexpr int MAX_TEXTURE = 4096;
// Counted over all families together. When the total goes over, build drops a quarter at a time:
// 4001 glyphs lose 1000 and leave 3001.
constexpr std::size_t MAX_FALLBACK_GLYPHS = 4000;

using FamilyKey = std::string;
// The kind's digit comes before the name, so a named family never shares a key with a built-in one
// of the same name.
FamilyKey key_of(const ToolkitFamily& f) {
  return std::string(1, static_cast<char>('0' + static_cast<int>(f.kind))) + f.name;
}

// One provided face within one family, with just the characters it was asked for; no others are
// rasterised from it.
struct Fallback {
  FaceEntry face;
  std::vector<char32_t> chars;
};

// A character that a style's font could not draw. The cluster holds the character and the marks
// that followed it, as UTF-8, and becomes the providers' query text.
struct Miss {
  ToolkitFamily family;
  char32_t c = 0;
  std::string cluster;
};

// A missing character goes into asked and misses while text is drawn. The next apply_pending_fonts
// moves it to fallbacks if a provider has a face, else to unanswered, and a build then puts the
// fallbacks into the atlas.
struct FontState {
  Memory memory;
  FontDefinitions registered = default_registered();
  std::vector<TextStyle> styles;
  std::map<FamilyKey, std::vector<Fallback>> fallbacks;
  // Holds answered and unanswered characters alike, so a character drawn in each frame reaches the
  // providers once. Entries leave when their glyph is dropped or the providers change.
  std::set<std::pair<FamilyKey, char32_t>> asked;
  std::vector<Miss> misses;
  // Put back into misses when the waiter asks for a refit, without passing through asked again.
  std::vector<Miss> unanswered;
  std::map<std::pair<FamilyKey, char32_t>, std::uint64_t> last_drawn;  // fallback glyphs in use
  std::uint64_t frame = 0;
  std::shared_ptr<FontWaiter> waiter = std::make_shared<FontWaiter>();
  // Builds at the next chance, whereas fallback_dirty also waits for REBUILD_INTERVAL. Neither
  // flag is cleared while the atlas is locked.
  bool install_dirty = true;
  int max_texture = MAX_TEXTURE;
  bool fallback_dirty = false;
  // Set by each build and handed out once by apply_pending_fonts, including for a build made
  // inside apply_font_set.
  bool changed = false;
  std::chrono::steady_clock::time_point last_build{};
  std::vector<ImFont*> fonts;  // parallel to styles after a build
  std::uint64_t builds = 0;
  GlyphCache glyphs;

  static FontDefinitions default_registered() {
    const FontDefinitions& d = default_font_definitions();
    return FontDefinitions{d.faces, d.families};
  }
};

// Kept with the context and freed when it shuts down.
FontState& state_of(ImGuiContext& context) { return ContextData<FontState>::of(context); }

// Sources are listed in order: the family's registered faces first, default faces only if there
// were none, and the fallbacks last. The result is parallel to state.styles, which noting relies
// on to get from a font back to its style.
std::vector<AtlasStyle> atlas_styles(const FontState& state) {
  std::vector<AtlasStyle> out;
  for (const TextStyle& style : state.styles) {
    AtlasStyle atlas{style.name, style.size, {}};
    const auto add_family = [&](const FontDefinitions& d, const ToolkitFamily& family) {
      if (const std::vector<std::string>* names = family_list(d.families, family))
        for (const std::string& name : *names)
          if (const FontData* data = d.faces.find(name)) atlas.sources.push_back({*data, BASE_RANGES});
    };
    add_family(state.registered, style.family);
    // A family left without faces draws with the toolkit's own.
    if (atlas.sources.empty()) add_family(default_font_definitions(), style.family);
    // Reached by a named family that neither the registered nor the default definitions know.
    if (atlas.sources.empty()) add_family(default_font_definitions(), ToolkitFamily::proportional());
    if (auto it = state.fallbacks.find(key_of(style.family)); it != state.fallbacks.end())
      for (const Fallback& f : it->second) {
        AtlasSource source{f.face.data, {}};
        // One range per character: a fallback asked for U+4E2D adds {0x4E2D, 0x4E2D} and nothing
        // around it.
        for (char32_t c : f.chars) source.ranges.emplace_back(c, c);
        atlas.sources.push_back(std::move(source));
      }
    out.push_back(std::move(atlas));
  }
  return out;
}

// A character used by two families counts twice, as each family has its own copy.
std::size_t fallback_glyphs(const FontState& state) {
  std::size_t n = 0;
  for (const auto& [key, faces] : state.fallbacks)
    for (const Fallback& f : faces) n += f.chars.size();
  return n;
}

// Drops the least recently drawn quarter of the fallback glyphs (at least one); false when none is left.
bool drop_least_recent(FontState& state) {
  std::vector<std::pair<std::uint64_t, std::pair<FamilyKey, char32_t>>> uses;
  for (const auto& [key, faces] : state.fallbacks)
    for (const Fallback& f : faces)
      for (char32_t c : f.chars) {
        // A glyph without a recorded use counts as frame 0 and so goes first.
        auto it = state.last_drawn.find({key, c});
        uses.push_back({it == state.last_drawn.end() ? 0 : it->second, {key, c}});
      }
  if (uses.empty()) return false;
  // Pairs compare by frame first, then by family key and character, so ties always fall the same
  // way.
  std::sort(uses.begin(), uses.end());
  // With 3 glyphs, 3 / 4 is 0, so one is dropped instead. Each call must shrink the set or the
  // loops in build would not end.
  const std::size_t drop = std::max<std::size_t>(1, uses.size() / 4);
  for (std::size_t i = 0; i < drop; ++i) {
    const auto& [key, c] = uses[i].second;
    for (Fallback& f : state.fallbacks[key]) std::erase(f.chars, c);
    // A face whose characters are all gone must leave too, or atlas_styles would add a source with
    // no ranges.
    std::erase_if(state.fallbacks[key], [](const Fallback& f) { return f.chars.empty(); });
    state.last_drawn.erase({key, c});
    // Asked again should it be drawn again.
    state.asked.erase({key, c});
  }
  return true;
}

// The caller checks that the atlas is not locked. Fallback glyphs are given up until the atlas
// fits the texture limit; if it fails even with none left, ImGui's default font stands in, so
// there is still something to draw with.
void build(ImGuiContext& context, FontState& state, std::chrono::steady_clock::time_point now) {
  ImFontAtlas& atlas = *context.IO.Fonts;
  while (fallback_glyphs(state) > MAX_FALLBACK_GLYPHS) drop_least_recent(state);
  bool ok = build_atlas(atlas, atlas_styles(state), state.max_texture, &state.glyphs);
  while (!ok && drop_least_recent(state)) ok = build_atlas(atlas, atlas_styles(state), state.max_texture, &state.glyphs);
  if (!ok) {
    atlas.Clear();
    atlas.AddFontDefault();
    atlas.Build();
  }
  // Font pointers from before the build must not be used again, so the list is taken afresh. After
  // the default font stood in, it holds one entry however many styles there are.
  state.fonts.assign(atlas.Fonts.begin(), atlas.Fonts.end());
  context.IO.FontDefault = atlas.Fonts.empty() ? nullptr : atlas.Fonts[0];
  // A full build takes in the fallbacks too, so both flags are settled together.
  state.install_dirty = state.fallback_dirty = false;
  state.changed = true;
  state.last_build = now;
  ++state.builds;
}

// Faces are matched by name: a second character answered with the same name joins the existing
// entry, and the new FaceEntry is discarded.
void merge(FontState& state, const Miss& miss, FaceEntry face) {
  std::vector<Fallback>& faces = state.fallbacks[key_of(miss.family)];
  auto it = std::find_if(faces.begin(), faces.end(), [&](const Fallback& f) { return f.face.name == face.name; });
  // The iterator is taken from insert because growing the vector invalidates the old one.
  if (it == faces.end()) it = faces.insert(faces.end(), Fallback{std::move(face), {}});
  it->chars.push_back(miss.c);
  // Creating the entry here marks the glyph as a fallback, since note only refreshes entries that
  // exist. The current frame keeps a new glyph from being dropped as the oldest before it was ever
  // drawn.
  state.last_drawn[{key_of(miss.family), miss.c}] = state.frame;
  state.fallback_dirty = true;
}

bool joins_cluster(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0 || c == 0x200D ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

}  // namespace

// Built on the first call and kept for the program's life, so references to it stay valid.
const FontDefinitions& default_font_definitions() {
  static const FontDefinitions defaults = [] {
    FontDefinitions d;
    d.faces.add("DejaVu Sans", FontData{static_font_bytes(dejavusans_ttf()), 0, {}, {}});
    d.faces.add("DejaVu Sans Mono", FontData{static_font_bytes(dejavusansmono_ttf()), 0, {}, {}});
    d.families = {{ToolkitFamily::proportional(), {"DejaVu Sans"}}, {ToolkitFamily::monospace(), {"DejaVu Sans Mono"}}};
    return d;
  }();
  return defaults;
}

void set_text_styles(ImGuiContext& context, std::vector<TextStyle> styles) {
  FontState& state = state_of(context);
  state.styles = std::move(styles);
  state.install_dirty = true;
}

// Zero or a negative size means MAX_TEXTURE. Otherwise the size is capped and rounded down: 3000
// gives 2048, 8192 gives 4096.
void set_max_texture_size(ImGuiContext& context, int pixels) {
  FontState& state = state_of(context);
  // A power of two: the atlas's sides are.
  const int limit = pixels > 0 ? static_cast<int>(std::bit_floor(static_cast<unsigned>(std::min(pixels, MAX_TEXTURE))))
                               : MAX_TEXTURE;
  if (limit == state.max_texture) return;
  state.max_texture = limit;
  state.install_dirty = true;
}

void set_font_wake(ImGuiContext& context, std::function<void()> wake) {
  state_of(context).waiter->wake = std::move(wake);
}

// Replaces the registered faces and the providers together, then forgets all earlier answers. If
// the atlas is locked or no styles are set yet, install_dirty leaves the build to
// apply_pending_fonts.
void apply_font_set(ResolvedFonts resolved, ImGuiContext& context) {
  FontState& state = state_of(context);
  state.registered = registered_definitions(resolved);
  // One InstalledState is kept in memory and reused, so font_provider_list replaces its contents
  // rather than the object.
  auto* installed = state.memory.get_mut<std::shared_ptr<InstalledState>>(FONTS_INSTALLED_ID);
  if (installed == nullptr) {
    state.memory.insert(FONTS_INSTALLED_ID, std::make_shared<InstalledState>());
    installed = state.memory.get_mut<std::shared_ptr<InstalledState>>(FONTS_INSTALLED_ID);
  }
  ProviderList providers = font_provider_list(resolved, *installed);
  state.memory.insert(FONTS_PROVIDERS_ID, std::move(providers));
  // New providers: every character is asked again when it is drawn.
  state.fallbacks.clear();
  state.asked.clear();
  state.misses.clear();
  state.unanswered.clear();
  state.last_drawn.clear();
  state.install_dirty = true;
  state.waiter->has_providers = true;
  spawn_font_index(system_font_index(), state.waiter);
  if (!context.IO.Fonts->Locked && !state.styles.empty()) build(context, state, std::chrono::steady_clock::now());
}

void install_font_set(FontSet set, ImGuiContext& context) {
  apply_font_set(select_installed_fonts(std::move(set), default_font_definitions()), context);
}

namespace {

// The font being drawn with, tied to its style's family. A null state means there is nothing to
// record; the pointers are for use within a single call.
struct Noting {
  FontState* state = nullptr;
  const ImFont* font = nullptr;
  const ToolkitFamily* family = nullptr;
  FamilyKey key;
};

Noting noting(const ImFont* font) {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (context == nullptr) return {};
  FontState& state = state_of(*context);
  if (font == nullptr) font = ImGui::GetFont();
  const auto at = std::find(state.fonts.begin(), state.fonts.end(), font);
  const auto i = static_cast<std::size_t>(at - state.fonts.begin());
  // A font that is not from the last build, or has no style at its position, is not tracked.
  if (at == state.fonts.end() || i >= state.styles.size()) return {};
  return {&state, font, &state.styles[i].family, key_of(state.styles[i].family)};
}

// The new miss `c` makes, for its cluster to be completed; null when it is none.
Miss* note(const Noting& n, const ImFont& font, char32_t c) {
  // ASCII leaves at once, which keeps ordinary text cheap.
  if (c < 0x80 || needs_no_glyph(c)) return nullptr;
  FontState& state = *n.state;
  // The plain FindGlyph would return the font's fallback glyph and hide the miss.
  if (font.FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr) {
    if (auto it = state.last_drawn.find({n.key, c}); it != state.last_drawn.end()) it->second = state.frame;
    return nullptr;
  }
  if (!state.asked.insert({n.key, c}).second) return nullptr;
  // The returned pointer lasts until the next miss is added, so callers complete the cluster
  // before calling note again.
  Miss& miss = state.misses.emplace_back(Miss{*n.family, c, {}});
  append_utf8(miss.cluster, c);
  return &miss;
}

}  // namespace

void note_missing_glyphs(std::string_view text, const ImFont* font) {
  const Noting n = noting(font);
  if (n.state == nullptr) return;
  const ImFont& f = *n.font;
  std::size_t pos = 0;
  while (pos < text.size()) {
    Miss* miss = note(n, f, next_code_point(text, pos));
    if (miss == nullptr) continue;
    // Looks ahead with its own position, so the marks are still checked as characters themselves
    // by the outer loop. In U+1F468 U+200D U+1F469 the first cluster takes the joiner and stops;
    // the last character makes its own miss.
    for (std::size_t next = pos; next < text.size();) {
      const char32_t d = next_code_point(text, next);
      if (!joins_cluster(d)) break;
      append_utf8(miss->cluster, d);
    }
  }
}

void note_missing_glyph(const ImFont& font, char32_t c, char32_t next) {
  if (c < 0x80) return;
  const Noting n = noting(&font);
  if (n.state == nullptr) return;
  if (Miss* miss = note(n, font, c); miss != nullptr && next != 0 && joins_cluster(next)) append_utf8(miss->cluster, next);
}

// Meant to run once per frame, as its counter is the clock by which fallback glyphs age. Returns
// true once after a build, when font pointers fetched earlier have to be fetched again.
bool apply_pending_fonts(ImGuiContext& context, std::chrono::steady_clock::time_point now) {
  FontState& state = state_of(context);
  ++state.frame;
  if (state.waiter->refit.exchange(false)) {
    for (Miss& miss : state.unanswered) state.misses.push_back(std::move(miss));
    state.unanswered.clear();
  }
  if (!state.misses.empty()) {
    // Null until a font set was applied; the misses then wait in unanswered.
    const ProviderList* providers = state.memory.get<ProviderList>(FONTS_PROVIDERS_ID);
    for (Miss& miss : state.misses) {
      std::optional<FaceEntry> face;
      if (providers != nullptr)
        for (const ProviderHandle& provider : *providers)
          if ((face = provider->face_for(CharQuery{miss.cluster, miss.family}))) break;
      if (face)
        merge(state, miss, std::move(*face));
      else
        state.unanswered.push_back(std::move(miss));
    }
    state.misses.clear();
  }
  if (!context.IO.Fonts->Locked && !state.styles.empty()) {
    if (state.install_dirty) {
      build(context, state, now);
    } else if (state.fallback_dirty) {
      // With the last build at 0 ms, a glyph merged at 100 ms only wakes the window, and the first
      // call at 250 ms or later builds everything gathered by then.
      if (now - state.last_build >= REBUILD_INTERVAL)
        build(context, state, now);
      else if (state.waiter->wake)
        state.waiter->wake();  // a later frame merges them
    }
  }
  return std::exchange(state.changed, false);
}

// An unknown name gives the first font, so the result is null only without a context or with an
// empty atlas.
ImFont* style_font(std::string_view name) {
  if (ImGui::GetCurrentContext() == nullptr) return nullptr;
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  for (ImFont* font : atlas.Fonts)
    if (std::strcmp(font->GetDebugName(), std::string(name).c_str()) == 0) return font;
  return atlas.Fonts.empty() ? nullptr : atlas.Fonts[0];
}

Memory& font_memory(ImGuiContext& context) { return state_of(context).memory; }

std::uint64_t atlas_builds(ImGuiContext& context) { return state_of(context).builds; }

std::vector<std::string> fallback_face_names(ImGuiContext& context, const ToolkitFamily& family) {
  std::vector<std::string> out;
  FontState& state = state_of(context);
  if (auto it = state.fallbacks.find(key_of(family)); it != state.fallbacks.end())
    for (const Fallback& f : it->second) out.push_back(f.face.name);
  return out;
}

}  // namespace brisa::ui
