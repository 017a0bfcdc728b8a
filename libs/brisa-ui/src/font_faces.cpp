// Face screening and weights, the provider wrappers and the installed faces' provider.
#include "brisa-ui/font_faces.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <mutex>

#include "freetype_face.hpp"
#include "utf8.hpp"

#include FT_MULTIPLE_MASTERS_H
#include FT_TRUETYPE_TABLES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

namespace brisa::ui {
namespace {

// Finds faces for text and settles how each is drawn. wrap_with_weights puts a WeightProvider
// around a ScreeningProvider around the given provider, so a face is first marked monochrome where
// it is plain text and then given its family's weight. InstalledFacesProvider instead searches a
// shared InstalledState for a face that covers a piece of text. Searches through it hold the
// state's lock shared, and replace_installed_state holds it exclusively.
std::string lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower()
      .toUTF8String(out);
  return out;
}

bool names_emoji_or_symbol(std::string_view text) {
  const std::string l = lower(text);
  return l.find("emoji") != std::string::npos || l.find("symbol") != std::string::npos;
}

// Name ID 1 decoded to UTF-8: the en-US record, else an English one, else the first.
std::optional<std::string> family_name(FT_Face face) {
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  std::optional<FT_SfntName> us, en, first;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != TT_NAME_ID_FONT_FAMILY) continue;
    if (!first) first = name;
    const bool windows = name.platform_id == TT_PLATFORM_MICROSOFT;
    if (windows && name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES && !us) us = name;
    // The low ten bits of a Windows language id hold the primary language, 0x09 for English:
    // British English, 0x0809, gives 0x009.
    const bool english = (windows && (name.language_id & 0x3FF) == 0x09) ||
                         (name.platform_id == TT_PLATFORM_MACINTOSH && name.language_id == TT_MAC_LANGID_ENGLISH);
    if (english && !en) en = name;
  }
  const std::optional<FT_SfntName>& pick = us ? us : en ? en : first;
  if (!pick) return std::nullopt;
  std::string out;
  if (pick->platform_id == TT_PLATFORM_MICROSOFT || pick->platform_id == TT_PLATFORM_APPLE_UNICODE) {
    // These platforms store UTF-16 with the high byte first, so an odd length is malformed; the
    // bytes 0x00 0x41 give "A".
    if (pick->string_len % 2 != 0) return std::nullopt;
    icu::UnicodeString text;
    for (FT_UInt i = 0; i + 1 < pick->string_len; i += 2)
      text.append(static_cast<char16_t>((pick->string[i] << 8) | pick->string[i + 1]));
    text.toUTF8String(out);
  } else if (pick->platform_id == TT_PLATFORM_MACINTOSH && pick->encoding_id == TT_MAC_ID_ROMAN) {
    for (FT_UInt i = 0; i < pick->string_len; ++i) {
      if (pick->string[i] >= 0x80) return std::nullopt;  // outside ASCII Mac Roman needs a table
      out.push_back(static_cast<char>(pick->string[i]));
    }
  } else {
    return std::nullopt;
  }
  return out;
}

std::span<const std::uint8_t> bytes_of(const FontData& data) {
  return data.bytes ? data.bytes->bytes : std::span<const std::uint8_t>();
}

}  // namespace

// The blob has no owner, so the bytes must outlive each holder, as data stored in the program
// does.
FontBytes static_font_bytes(std::span<const std::uint8_t> bytes) {
  return std::make_shared<const FontBlob>(FontBlob{bytes, nullptr});
}

FontBytes owned_font_bytes(std::vector<std::uint8_t> bytes) {
  auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  // The span points into the vector, and the blob also holds the vector's owner, so the bytes live
  // as long as the blob.
  return std::make_shared<const FontBlob>(FontBlob{*owner, owner});
}

// Removing the old entry first keeps at most one per family.
void set_family_weight(WeightList& list, const ToolkitFamily& family, std::uint16_t weight) {
  std::erase_if(list, [&](const auto& pair) { return pair.first == family; });
  list.emplace_back(family, weight);
}

std::uint16_t family_weight(const WeightList& list, const ToolkitFamily& family) {
  for (const auto& [f, w] : list)
    if (f == family) return w;
  // A family without an entry gets 400, the regular weight.
  return 400;
}

// Leaves the tweak alone for emoji, symbol and colour faces and marks the others monochrome. The
// entry's name is tested first because that needs no font to be opened; the font's own family name
// is tested last. A font that does not open is marked monochrome too.
FaceEntry screen_face(FaceEntry face) {
  if (names_emoji_or_symbol(face.name)) return face;
  FaceHandle font = open_face(thread_freetype(), bytes_of(face.data), face.data.index);
  if (!font) {
    face.data.tweak.monochrome = true;
    return face;
  }
  const bool colour = has_table(font.get(), font_tag("COLR")) || has_table(font.get(), font_tag("CBDT")) ||
                      has_table(font.get(), font_tag("sbix")) || has_table(font.get(), font_tag("SVG "));
  if (colour) return face;
  const std::optional<std::string> family = family_name(font.get());
  if (!family || !names_emoji_or_symbol(*family)) face.data.tweak.monochrome = true;
  return face;
}

FaceEntry apply_weight(FaceEntry face, std::uint16_t weight) {
  const auto& vars = face.data.variations;
  // A weight already set on the face wins over the family's.
  if (std::any_of(vars.begin(), vars.end(), [](const auto& v) { return v.first == TAG_WGHT; })) return face;
  FT_Library library = thread_freetype();
  FaceHandle font = open_face(library, bytes_of(face.data), face.data.index);
  if (!font || !FT_HAS_MULTIPLE_MASTERS(font.get())) return face;
  FT_MM_Var* mm = nullptr;
  if (FT_Get_MM_Var(font.get(), &mm) != 0) return face;
  std::optional<float> value;
  for (FT_UInt i = 0; i < mm->num_axis; ++i) {
    const FT_Var_Axis& axis = mm->axis[i];
    if (axis.tag != TAG_WGHT) continue;
    const float lo = static_cast<float>(axis.minimum) / 65536.0f;
    const float hi = static_cast<float>(axis.maximum) / 65536.0f;
    const float def = static_cast<float>(axis.def) / 65536.0f;
    // A damaged axis (minimum above maximum) leaves the face as it is.
    if (lo <= hi) {
      // Weight 900 on an axis from 100 to 700 becomes 700. A result equal to the axis default adds
      // no setting, so the face stays unchanged.
      const float v = std::clamp(static_cast<float>(weight), lo, hi);
      if (v != def) value = v;
    }
    break;
  }
  FT_Done_MM_Var(library, mm);
  if (!value) return face;
  face.data.variations.emplace_back(TAG_WGHT, *value);
  // The suffix keeps one face at several weights apart by name. It shows the requested weight, not
  // the clamped one: " @900" even where the axis stops at 700.
  if (weight != 400) face.name += " @" + std::to_string(weight);
  return face;
}

std::vector<FaceEntry> ScreeningProvider::faces(const ToolkitFamily& family) const {
  std::vector<FaceEntry> out = inner_->faces(family);
  for (FaceEntry& face : out) face = screen_face(std::move(face));
  return out;
}

std::optional<FaceEntry> ScreeningProvider::face_for(const CharQuery& query) const {
  std::optional<FaceEntry> face = inner_->face_for(query);
  if (face) face = screen_face(std::move(*face));
  return face;
}

std::vector<FaceEntry> WeightProvider::faces(const ToolkitFamily& family) const {
  const std::uint16_t weight = family_weight(weights_, family);
  std::vector<FaceEntry> out = inner_->faces(family);
  for (FaceEntry& face : out) face = apply_weight(std::move(face), weight);
  return out;
}

std::optional<FaceEntry> WeightProvider::face_for(const CharQuery& query) const {
  std::optional<FaceEntry> face = inner_->face_for(query);
  // The weight follows the family asked for, not the families listed in the face that was found.
  if (face) face = apply_weight(std::move(*face), family_weight(weights_, query.family));
  return face;
}

std::shared_ptr<const WeightProvider> wrap_with_weights(const WeightList& weights, ProviderHandle inner) {
  WeightList list;
  // Rebuilding the list through set_family_weight drops duplicates, the last weight given for a
  // family winning.
  for (const auto& [family, weight] : weights) set_family_weight(list, family, weight);
  return std::make_shared<const WeightProvider>(std::move(list),
                                                std::make_shared<const ScreeningProvider>(std::move(inner)));
}

const std::vector<std::string>* family_list(const FamilyMap& map, const ToolkitFamily& family) {
  for (const auto& [f, names] : map)
    if (f == family) return &names;
  return nullptr;
}

std::vector<std::string>& family_list_entry(FamilyMap& map, const ToolkitFamily& family) {
  for (auto& [f, names] : map)
    if (f == family) return names;
  return map.emplace_back(family, std::vector<std::string>{}).second;
}

const FontData* FaceDataMap::find(std::string_view name) const {
  for (const auto& [n, data] : *this)
    if (n == name) return &data;
  return nullptr;
}

// The first data stored under a name stays; a second attempt changes nothing and returns false.
bool FaceDataMap::add(std::string name, FontData data) {
  if (find(name) != nullptr) return false;
  emplace_back(std::move(name), std::move(data));
  return true;
}

// Both maps change under one exclusive lock, so a search under the shared lock cannot pair new
// families with old faces.
void replace_installed_state(InstalledState& state, FaceDataMap faces, FamilyMap families) {
  std::unique_lock guard(state.lock);
  state.faces = std::move(faces);
  state.families = std::move(families);
}

// Covers controls, white space and invisible characters such as joiners, direction marks and
// variation selectors. Fonts often lack these, so asking for them would turn down faces that can
// draw the visible text.
bool needs_no_glyph(char32_t c) {
  if (c <= 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (u_isUWhiteSpace(static_cast<UChar32>(c))) return true;
  switch (c) {
    case 0xAD: case 0x34F: case 0x61C: case 0xFEFF: return true;
    default: break;
  }
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// Takes no lock itself, so the caller must hold the state's lock. The first pass wants a face with
// the first code point and all the visible rest; the second settles for the first code point
// alone. For "e" with U+0301, a later face that has both beats an earlier one with only "e".
std::optional<FaceEntry> find_installed_face(const InstalledState& state, const CharQuery& query) {
  if (query.text.empty()) return std::nullopt;
  std::size_t pos = 0;
  // The first code point is always looked up, even one that needs_no_glyph would drop from the
  // rest.
  const char32_t first = next_code_point(query.text, pos);
  std::vector<char32_t> rest;
  while (pos < query.text.size())
    if (const char32_t c = next_code_point(query.text, pos); !needs_no_glyph(c)) rest.push_back(c);
  const std::vector<std::string>* names = family_list(state.families, query.family);
  // A family without a list falls back to the proportional one; a family whose list is empty does
  // not.
  if (names == nullptr) names = family_list(state.families, ToolkitFamily::proportional());
  if (names == nullptr || names->empty()) return std::nullopt;

  FT_Library library = thread_freetype();
  auto has = [](FT_Face f, char32_t c) { return FT_Get_Char_Index(f, c) != 0; };
  for (const bool whole_cluster : {true, false}) {
    for (const std::string& name : *names) {
      const FontData* data = state.faces.find(name);
      if (data == nullptr) continue;
      FaceHandle font = open_face(library, bytes_of(*data), data->index);
      // A null buffer with length 0 asks only for the table's size. A font without a cmap, or with
      // one shorter than its four-byte header, is skipped.
      FT_ULong cmap_length = 0;
      if (!font || FT_Load_Sfnt_Table(font.get(), font_tag("cmap"), 0, nullptr, &cmap_length) != 0 ||
          cmap_length < 4)
        continue;
      if (!has(font.get(), first)) continue;
      if (whole_cluster && !std::all_of(rest.begin(), rest.end(), [&](char32_t c) { return has(font.get(), c); }))
        continue;
      return FaceEntry{name, {query.family}, *data};
    }
  }
  return std::nullopt;
}

std::optional<FaceEntry> InstalledFacesProvider::face_for(const CharQuery& query) const {
  // Held for the whole search, which works with pointers into the state; the entry returned holds
  // its own FontData.
  std::shared_lock guard(state_->lock);
  return find_installed_face(*state_, query);
}

}  // namespace brisa::ui
