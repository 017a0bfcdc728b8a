/*
 * Finds which of a printer's papers fits a sheet given in points. printer_papers turns the
 * PageMediaSize options of the capabilities into a list, and match_paper returns an index into it,
 * or nothing when the choice is not clear. It puts the sheet's sides in order, converts them to
 * whole micrometres and looks up the standard names for that size. Candidates by size come first,
 * with names ranking them; partial candidates are tried only when there are none, and there names
 * settle the choice.
 */
#include "brisa-print/ticket/paper_match.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace brisa::print {

namespace {

struct StandardSize {
  double short_side;
  double long_side;
  std::array<std::string_view, 3> aliases;  // empty ones unused
};

constexpr std::array<StandardSize, 18> kStandardSizes = {{
    {612, 792, {"Letter", "US Letter"}},
    {612, 1008, {"Legal", "US Legal"}},
    {792, 1224, {"Tabloid", "Ledger", "ANSI B"}},
    {419.53, 595.28, {"A5"}},
    {595.28, 841.89, {"A4"}},
    {841.89, 1190.55, {"A3"}},
    {1190.55, 1683.78, {"A2"}},
    {1683.78, 2383.94, {"A1"}},
    {2383.94, 3370.39, {"A0"}},
    {648, 864, {"ARCH A"}},
    {864, 1296, {"ARCH B"}},
    {1296, 1728, {"ARCH C"}},
    {1728, 2592, {"ARCH D"}},
    {2160, 3024, {"ARCH E1"}},
    {2592, 3456, {"ARCH E"}},
    {1224, 1584, {"ANSI C"}},
    {1584, 2448, {"ANSI D"}},
    {2448, 3168, {"ANSI E"}},
}};

constexpr double kMaxSidePoints = 14400;

bool is_numeric(UChar32 c) {
  const std::int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_alphabetic(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool matches_any(const PrinterPaper& paper, const std::vector<std::string_view>& aliases) {
  return paper.display_name &&
         std::ranges::any_of(aliases, [&](std::string_view a) { return paper_name_matches(*paper.display_name, a); });
}

const SchemaProperty* property_named(const std::vector<SchemaProperty>& list, bool scored, std::string_view keyword) {
  for (const SchemaProperty& p : list)
    if (p.scored == scored && p.name.local == keyword && p.name.uri == kPskUri) return &p;
  return nullptr;
}

// A scored size in micrometres: its value, or through a parameter reference the parameter's
// default; 0 when absent or not a number.
std::uint32_t size_of(const SchemaDocument& doc, const SchemaOption& option, std::string_view keyword) {
  const SchemaProperty* p = property_named(option.properties, true, keyword);
  if (!p) return 0;
  const SchemaValue* value = p->value ? &*p->value : nullptr;
  // A reference whose definition is missing gives 0. A definition without a DefaultValue leaves
  // the property's own value, if it has one, in use.
  if (p->parameter) {
    const auto def = std::ranges::find(doc.parameter_defs, *p->parameter, &SchemaParameterDef::name);
    if (def == doc.parameter_defs.end()) return 0;
    for (const SchemaProperty& d : def->properties)
      if (!d.scored && d.name.uri == kPsfUri && d.name.local == "DefaultValue") {
        value = d.value ? &*d.value : nullptr;
        break;
      }
  }
  if (!value || value->value.uri) return 0;
  return parse_unsigned(value->value.local).value_or(0);
}

}  // namespace

std::uint32_t points_to_micrometres(double points) {
  const double um = std::round(points * 25400.0 / 72.0);
  // Written as a negation so that NaN gives 0 too. Large values are clamped on the next line,
  // because converting a double that does not fit the integer type is undefined.
  if (!(um > 0)) return 0;
  return um >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(um);
}

std::vector<PrinterPaper> printer_papers(const SchemaDocument& capabilities) {
  std::vector<PrinterPaper> out;
  const auto media = std::ranges::find_if(capabilities.features, [](const SchemaFeature& f) {
    return f.name.local == "PageMediaSize" && f.name.uri == kPskUri;
  });
  if (media == capabilities.features.end()) return out;
  for (const SchemaOption& o : media->options) {
    // Added before its fields are read, so an option without a name or size still takes its place
    // and the indexes stay those of the options.
    PrinterPaper& paper = out.emplace_back();
    if (const SchemaProperty* d = property_named(o.properties, false, "DisplayName"); d && d->value && d->value->is_text())
      paper.display_name = d->value->value.local;
    paper.width_um = size_of(capabilities, o, "MediaSizeWidth");
    paper.height_um = size_of(capabilities, o, "MediaSizeHeight");
    paper.keyword = o.name && o.name->uri == kPskUri;
  }
  return out;
}

// The shorter side must come first. Each side may be off by half a point: 595 by 842 finds A4
// (595.28 by 841.89), while 842 by 595 finds nothing.
std::vector<std::string_view> standard_size_aliases(double short_side, double long_side) {
  for (const StandardSize& row : kStandardSizes) {
    if (std::abs(short_side - row.short_side) > 0.5 || std::abs(long_side - row.long_side) > 0.5) continue;
    std::vector<std::string_view> out;
    for (std::string_view a : row.aliases)
      if (!a.empty()) out.push_back(a);
    return out;
  }
  return {};
}

// The name must begin with the alias, ASCII case ignored, and what follows decides. A letter
// before any digit rejects it ("Letter Small"), and so does a digit directly after the alias
// ("A40" for "A4"). Once a separator has passed, the first digit accepts it without reading on, so
// the "x" in "A4 210 x 297" does no harm.
bool paper_name_matches(std::optional<std::string_view> display_name, std::string_view alias) {
  if (!display_name || alias.size() > display_name->size()) return false;
  const std::string_view name = *display_name;
  if (name.size() > alias.size() && (static_cast<unsigned char>(name[alias.size()]) & 0xC0) == 0x80) return false;
  for (std::size_t i = 0; i < alias.size(); ++i)
    if (ascii_lower(name[i]) != ascii_lower(alias[i])) return false;
  const auto* rest = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  std::int32_t at = static_cast<std::int32_t>(alias.size());
  bool dropped = false;
  while (at < length) {
    UChar32 c = 0;
    U8_NEXT(rest, at, length, c);
    if (c >= 0 && is_alphabetic(c)) return false;
    if (c >= 0 && is_numeric(c)) return dropped;
    dropped = true;
  }
  return true;
}

std::optional<std::size_t> match_paper(const std::vector<PrinterPaper>& papers, double width_pt, double height_pt) {
  const double s = std::min(width_pt, height_pt);
  const double l = std::max(width_pt, height_pt);
  const auto usable = [](double v) { return std::isfinite(v) && v > 0 && v <= kMaxSidePoints; };
  if (!usable(s) || !usable(l)) return std::nullopt;
  const std::uint32_t short_um = points_to_micrometres(s);
  const std::uint32_t long_um = points_to_micrometres(l);
  const std::vector<std::string_view> aliases = standard_size_aliases(s, l);
  std::vector<SizeCandidate> candidates = size_candidates(papers, short_um, long_um);
  if (!candidates.empty()) {
    // False sorts before true, so a paper with a matching name leads, then one with a keyword
    // name, then the lowest score: a "Letter" scoring 5 beats an unnamed paper scoring 0. Ties
    // keep the printer's order. A size outside the table has no aliases, which leaves keyword and
    // score to decide.
    std::ranges::stable_sort(candidates, {}, [&](const SizeCandidate& c) {
      return std::tuple(!matches_any(papers[c.index], aliases), !papers[c.index].keyword, c.score);
    });
    return candidates.front().index;
  }
  const std::vector<std::size_t> partial = partial_size_candidates(papers, short_um, long_um);
  // A lone partial candidate is taken if it has no display name to contradict it or its name
  // matches. Any other name refuses it, as does every name when the size has no aliases.
  if (partial.size() == 1) {
    const PrinterPaper& only = papers[partial.front()];
    if (!only.display_name || matches_any(only, aliases)) return partial.front();
    return std::nullopt;
  }
  // With several partial candidates the names must leave exactly one; two matches are as good as
  // none, and the caller gets no paper.
  const std::vector<std::size_t> named = alias_filter(partial, papers, aliases);
  if (named.size() == 1) return named.front();
  return std::nullopt;
}

}  // namespace brisa::print
