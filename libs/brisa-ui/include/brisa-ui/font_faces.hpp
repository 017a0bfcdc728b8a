// Faces as the toolkit takes them, and the font providers it asks for a face that draws a character
// its registered faces lack. Provider operations may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brisa::ui {

// A toolkit font family: proportional, monospace or a named one. Named families compare by text.
struct ToolkitFamily {
  enum class Kind : std::uint8_t { Proportional, Monospace, Named };
  Kind kind = Kind::Proportional;
  std::string name;  // only for Named

  static ToolkitFamily proportional() { return {}; }
  static ToolkitFamily monospace() { return {Kind::Monospace, {}}; }
  static ToolkitFamily named(std::string text) { return {Kind::Named, std::move(text)}; }
  friend bool operator==(const ToolkitFamily& a, const ToolkitFamily& b) {
    return a.kind == b.kind && (a.kind != Kind::Named || a.name == b.name);
  }
};

// Read-only font file bytes; `keep` holds whatever owns them (a mapping, a vector, nothing for
// constant data of the program).
struct FontBlob {
  std::span<const std::uint8_t> bytes;
  std::shared_ptr<const void> keep;
};
using FontBytes = std::shared_ptr<const FontBlob>;

FontBytes static_font_bytes(std::span<const std::uint8_t> bytes);
FontBytes owned_font_bytes(std::vector<std::uint8_t> bytes);

inline constexpr std::uint32_t font_tag(const char (&t)[5]) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}
inline constexpr std::uint32_t TAG_WGHT = font_tag("wght");

// The toolkit's per-face adjustments. `monochrome` is set on for plain text faces; an unset or off
// face that carries colour glyphs draws them in colour.
struct FaceTweak {
  float scale = 1.0f;
  float y_offset_factor = 0.0f;
  float y_offset = 0.0f;
  std::optional<bool> monochrome;
  friend bool operator==(const FaceTweak&, const FaceTweak&) = default;
};

struct FontData {
  FontBytes bytes;
  std::uint32_t index = 0;
  std::vector<std::pair<std::uint32_t, float>> variations;
  FaceTweak tweak;
};

struct FaceEntry {
  std::string name;
  std::vector<ToolkitFamily> families;
  FontData data;
};

// The first character of `text` is the one to draw; the rest is its cluster.
struct CharQuery {
  std::string text;
  ToolkitFamily family;
};

class FontProvider {
public:
  virtual ~FontProvider() = default;
  virtual std::vector<FaceEntry> faces(const ToolkitFamily& family) const = 0;
  virtual std::optional<FaceEntry> face_for(const CharQuery& query) const = 0;
};
using ProviderHandle = std::shared_ptr<const FontProvider>;
using ProviderList = std::vector<ProviderHandle>;

using WeightList = std::vector<std::pair<ToolkitFamily, std::uint16_t>>;
// Removes any pair of the family, then appends the new one.
void set_family_weight(WeightList& list, const ToolkitFamily& family, std::uint16_t weight);
// 400 for a family without a pair.
std::uint16_t family_weight(const WeightList& list, const ToolkitFamily& family);

// Marks plain text faces monochrome; emoji, symbol and colour faces stay as they are.
FaceEntry screen_face(FaceEntry face);
// Sets the weight on a variable font's wght axis (clamped) unless the face sets it already; a face
// changed to a weight other than 400 is renamed "NAME @WEIGHT".
FaceEntry apply_weight(FaceEntry face, std::uint16_t weight);

class ScreeningProvider final : public FontProvider {
public:
  explicit ScreeningProvider(ProviderHandle inner) : inner_(std::move(inner)) {}
  std::vector<FaceEntry> faces(const ToolkitFamily& family) const override;
  std::optional<FaceEntry> face_for(const CharQuery& query) const override;

private:
  ProviderHandle inner_;
};

class WeightProvider final : public FontProvider {
public:
  WeightProvider(WeightList weights, std::shared_ptr<const ScreeningProvider> inner)
      : weights_(std::move(weights)), inner_(std::move(inner)) {}
  std::vector<FaceEntry> faces(const ToolkitFamily& family) const override;
  std::optional<FaceEntry> face_for(const CharQuery& query) const override;

private:
  WeightList weights_;
  std::shared_ptr<const ScreeningProvider> inner_;
};

// The inner provider screened, then weighted; later pairs of a family replace earlier ones.
std::shared_ptr<const WeightProvider> wrap_with_weights(const WeightList& weights, ProviderHandle inner);

// A family's ordered face names, in the order the families were first entered.
using FamilyMap = std::vector<std::pair<ToolkitFamily, std::vector<std::string>>>;
const std::vector<std::string>* family_list(const FamilyMap& map, const ToolkitFamily& family);
std::vector<std::string>& family_list_entry(FamilyMap& map, const ToolkitFamily& family);

struct FaceDataMap : std::vector<std::pair<std::string, FontData>> {
  const FontData* find(std::string_view name) const;
  // False (and nothing changes) when the name is there already.
  bool add(std::string name, FontData data);
};

// A window's faces kept for on-demand use, shared with its InstalledFacesProvider.
struct InstalledState {
  mutable std::shared_mutex lock;
  FaceDataMap faces;
  FamilyMap families;
};

void replace_installed_state(InstalledState& state, FaceDataMap faces, FamilyMap families);
// Under the caller's read lock: the first face that has the whole cluster, else the first with its
// first character.
std::optional<FaceEntry> find_installed_face(const InstalledState& state, const CharQuery& query);

class InstalledFacesProvider final : public FontProvider {
public:
  explicit InstalledFacesProvider(std::shared_ptr<const InstalledState> state) : state_(std::move(state)) {}
  std::vector<FaceEntry> faces(const ToolkitFamily&) const override { return {}; }
  std::optional<FaceEntry> face_for(const CharQuery& query) const override;

private:
  std::shared_ptr<const InstalledState> state_;
};

// Characters drawn without a glyph: controls, white space, format and joiner characters, variation
// selectors. They never ask for a face.
bool needs_no_glyph(char32_t c);

}  // namespace brisa::ui
