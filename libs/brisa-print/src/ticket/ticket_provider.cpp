// The print-ticket provider on IPP. Each ticket feature this program reads stands for one job
// attribute; its options are the attribute's values, under Print Schema keywords where there are
// some and under the private namespace otherwise.
#include "brisa-print/ticket/ticket_provider.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "brisa-print/ticket/schema_doc.hpp"

namespace brisa::print {

namespace {

using platform::JobSettings;
using platform::PrinterAttributes;

// A Print Schema keyword and the attribute value it stands for. Enum values are held as decimal
// text, so that keyword, number and resolution attributes share one string path.
struct Pair {
  std::string_view option;
  std::string_view ipp;
};

constexpr std::array kSides = {Pair{"OneSided", "one-sided"}, Pair{"TwoSidedLongEdge", "two-sided-long-edge"},
                               Pair{"TwoSidedShortEdge", "two-sided-short-edge"}};
constexpr std::array kColour = {Pair{"Color", "color"}, Pair{"Monochrome", "monochrome"}};
constexpr std::array kCollate = {Pair{"Collated", "separate-documents-collated-copies"},
                                 Pair{"Uncollated", "separate-documents-uncollated-copies"}};
constexpr std::array kScaling = {Pair{"None", "none"}};
constexpr std::array kOrientation = {Pair{"Portrait", "3"}, Pair{"Landscape", "4"}, Pair{"ReverseLandscape", "5"},
                                     Pair{"ReversePortrait", "6"}};
constexpr std::array kQuality = {Pair{"Draft", "3"}, Pair{"Normal", "4"}, Pair{"High", "5"}};
// A medium not listed here still gets through, under its own keyword in the private namespace.
constexpr std::array kMedia = {Pair{"ISOA3", "iso_a3_297x420mm"},     Pair{"ISOA4", "iso_a4_210x297mm"},
                               Pair{"ISOA5", "iso_a5_148x210mm"},     Pair{"NorthAmericaLetter", "na_letter_8.5x11in"},
                               Pair{"NorthAmericaLegal", "na_legal_8.5x14in"}, Pair{"NorthAmericaTabloid", "na_ledger_11x17in"}};

std::optional<std::string> text(const std::optional<int>& v) {
  return v ? std::optional<std::string>(std::to_string(*v)) : std::nullopt;
}

// The whole text must be one int: "12" gives 12 and "-3" gives -3, while "", "12a", "+5" and a
// number too large for int give none.
std::optional<int> number(std::string_view s) {
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() ? std::optional<int>(v) : std::nullopt;
}

std::string resolution_text(const platform::Resolution& r) { return fmt::format("{}x{}", r.x_dpi, r.y_dpi); }

// Reverses resolution_text: "600x300" gives 600 by 300. A missing x or anything besides the two
// numbers, as in "600x600dpi", gives none.
std::optional<platform::Resolution> resolution_of(std::string_view s) {
  const auto x = s.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto a = number(s.substr(0, x));
  const auto b = number(s.substr(x + 1));
  return a && b ? std::optional<platform::Resolution>({*a, *b}) : std::nullopt;
}

std::vector<std::string> texts(const std::vector<int>& values) {
  std::vector<std::string> out;
  for (int v : values) out.push_back(std::to_string(v));
  return out;
}

// What the printer offers for one feature, as text in the same form that FeatureSpec's get and set
// use.
struct Choices {
  std::vector<std::string> supported;
  std::optional<std::string> default_value;
};

// One ticket feature and the job attribute it stands for.
struct FeatureSpec {
  std::string_view feature;
  std::span<const Pair> keywords;
  // An empty prefix is not the same as none: it lets any value that forms a legal name through
  // unchanged. A prefix such as "dpi" also makes a value that starts with a digit legal, so
  // 600x600 becomes dpi600x600.
  std::optional<std::string_view> private_prefix;  // none: only the keywords are written
  std::optional<std::string> (*get)(const JobSettings&);  // null: no job attribute
  // Null together with get in the table. job_ticket tests get and job_attributes tests set, so a
  // new row needs both or neither.
  void (*set)(JobSettings&, std::string_view);
  // Called without a null test for each row, so it must be set.
  Choices (*choices)(const PrinterAttributes&);
};

Choices keyword_choices(const platform::KeywordChoice& c) { return {c.supported, c.default_value}; }

// The row order is the order in which capabilities list their features and in which missing ones
// are added to a merged ticket.
const std::array<FeatureSpec, 9> kSpecs = {{
    {"PageMediaSize", kMedia, "", [](const JobSettings& s) { return s.media; },
     [](JobSettings& s, std::string_view v) { s.media = std::string(v); },
     [](const PrinterAttributes& p) {
       Choices c{{}, p.media_default};
       for (const auto& m : p.media) c.supported.push_back(m.keyword);
       return c;
     }},
    {"JobDuplexAllDocumentsContiguously", kSides, std::nullopt, [](const JobSettings& s) { return s.sides; },
     [](JobSettings& s, std::string_view v) { s.sides = std::string(v); },
     [](const PrinterAttributes& p) { return keyword_choices(p.sides); }},
    {"PageOutputColor", kColour, std::nullopt, [](const JobSettings& s) { return s.print_color_mode; },
     [](JobSettings& s, std::string_view v) { s.print_color_mode = std::string(v); },
     [](const PrinterAttributes& p) { return keyword_choices(p.print_color_mode); }},
    {"DocumentCollate", kCollate, std::nullopt, [](const JobSettings& s) { return s.multiple_document_handling; },
     [](JobSettings& s, std::string_view v) { s.multiple_document_handling = std::string(v); },
     [](const PrinterAttributes& p) { return keyword_choices(p.multiple_document_handling); }},
    // Every page goes at its own size: CUPS's pdftopdf honours none whatever the printer states.
    {"PageScaling", kScaling, std::nullopt, [](const JobSettings& s) { return s.print_scaling; },
     [](JobSettings& s, std::string_view v) { s.print_scaling = std::string(v); },
     [](const PrinterAttributes&) { return Choices{{"none"}, "none"}; }},
    {"PageOrientation", kOrientation, std::nullopt, [](const JobSettings& s) { return text(s.orientation_requested); },
     [](JobSettings& s, std::string_view v) { s.orientation_requested = number(v); },
     [](const PrinterAttributes& p) {
       return Choices{texts(p.orientation_requested.supported), text(p.orientation_requested.default_value)};
     }},
    {"PageResolution", {}, "dpi",
     [](const JobSettings& s) {
       return s.printer_resolution ? std::optional<std::string>(resolution_text(*s.printer_resolution)) : std::nullopt;
     },
     [](JobSettings& s, std::string_view v) { s.printer_resolution = resolution_of(v); },
     [](const PrinterAttributes& p) {
       Choices c;
       for (const auto& r : p.resolution_supported) c.supported.push_back(resolution_text(r));
       if (p.resolution_default) c.default_value = resolution_text(*p.resolution_default);
       return c;
     }},
    {"PageOutputQuality", kQuality, std::nullopt, [](const JobSettings& s) { return text(s.print_quality); },
     [](JobSettings& s, std::string_view v) { s.print_quality = number(v); },
     [](const PrinterAttributes& p) { return Choices{texts(p.print_quality.supported), text(p.print_quality.default_value)}; }},
    // Offered and merged, but not a job attribute of its own.
    {"PageMediaType", {}, "", nullptr, nullptr, [](const PrinterAttributes& p) { return keyword_choices(p.media_type); }},
}};

// Accepts the ASCII part of what XML allows in a name without a colon. "iso_a4_210x297mm" passes;
// "600x600" fails on its leading digit and "my paper" on the space.
bool is_ncname(std::string_view s) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  return !s.empty() && letter(s[0]) && std::ranges::all_of(s, [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
}

ResolvedName psk(std::string_view local) { return {std::string(kPskUri), std::string(local)}; }
ResolvedName xsd(std::string_view local) { return {std::string(kXsdUri), std::string(local)}; }

SchemaValue integer_value(std::uint64_t v) { return {xsd("integer"), {std::nullopt, std::to_string(v)}}; }
SchemaValue string_value(std::string_view v) { return {xsd("string"), {std::nullopt, std::string(v)}}; }

SchemaProperty property(std::string_view local, SchemaValue value, bool scored = false) {
  return {scored, psk(local), std::move(value), std::nullopt, {}};
}

// The option's name for an attribute value; none when the value cannot be written.
std::optional<ResolvedName> option_name(const FeatureSpec& spec, std::string_view ipp) {
  // A keyword goes before the private name, so iso_a4_210x297mm is written as psk:ISOA4 although
  // its own text would be a legal name too.
  if (const auto k = std::ranges::find(spec.keywords, ipp, &Pair::ipp); k != spec.keywords.end()) return psk(k->option);
  if (!spec.private_prefix) return std::nullopt;
  std::string local = std::string(*spec.private_prefix) + std::string(ipp);
  if (!is_ncname(local)) return std::nullopt;
  return ResolvedName{std::string(kCupsUri), std::move(local)};
}

// Undoes option_name: psk:ISOA4 gives iso_a4_210x297mm and pwc:dpi600x600 gives 600x600. A Print
// Schema keyword missing from the table gives none. A private name is not checked against the
// printer here; settle_feature does that.
std::optional<std::string> ipp_value(const FeatureSpec& spec, const ResolvedName& name) {
  if (name.uri == kPskUri) {
    const auto k = std::ranges::find(spec.keywords, name.local, &Pair::option);
    return k != spec.keywords.end() ? std::optional<std::string>(k->ipp) : std::nullopt;
  }
  if (name.uri != kCupsUri || !spec.private_prefix || !name.local.starts_with(*spec.private_prefix)) return std::nullopt;
  return name.local.substr(spec.private_prefix->size());
}

// Falls back to a record made from the keyword itself, with 0 for a size the keyword doesn't tell.
// Both paths return a record, so option_for can use the result without testing it.
std::optional<platform::MediaRecord> media_of(const PrinterAttributes& p, std::string_view keyword) {
  const auto m = std::ranges::find(p.media, keyword, &platform::MediaRecord::keyword);
  if (m != p.media.end()) return *m;
  const auto size = pwg_keyword_size_um(keyword);
  return platform::MediaRecord{std::string(keyword), std::string(keyword), size ? size->first : 0, size ? size->second : 0};
}

// Builds the option with the properties that suit its feature, or none when the value has no
// writable name. Without a printer, as from job_ticket, display names are left out and paper sizes
// come from the keyword alone.
std::optional<SchemaOption> option_for(const FeatureSpec& spec, std::string_view ipp, const PrinterAttributes* printer) {
  auto name = option_name(spec, ipp);
  if (!name) return std::nullopt;
  SchemaOption o{std::move(name), {}};
  if (spec.feature == "PageMediaSize") {
    const auto m = printer ? media_of(*printer, ipp) : media_of({}, ipp);
    if (printer) o.properties.push_back(property("DisplayName", string_value(m->display_name)));
    // A zero side means the size is unknown, so neither dimension is written.
    if (m->width_um && m->height_um) {
      o.properties.push_back(property("MediaSizeWidth", integer_value(m->width_um), true));
      o.properties.push_back(property("MediaSizeHeight", integer_value(m->height_um), true));
    }
  } else if (spec.feature == "PageMediaType" && printer) {
    o.properties.push_back(property("DisplayName", string_value(ipp)));
  } else if (spec.feature == "PageResolution") {
    if (const auto r = resolution_of(ipp)) {
      // A negative number would turn into a huge one in the unsigned cast, so it is raised to 0
      // first.
      o.properties.push_back(property("ResolutionX", integer_value(static_cast<std::uint64_t>(std::max(r->x_dpi, 0))), true));
      o.properties.push_back(property("ResolutionY", integer_value(static_cast<std::uint64_t>(std::max(r->y_dpi, 0))), true));
    }
  }
  return o;
}

SchemaFeature feature_with(const FeatureSpec& spec, std::vector<SchemaOption> options) {
  return {psk(spec.feature), {}, std::move(options), {}};
}

// The prefixes every document written from this file starts with. The writer takes them from here,
// so a namespace dropped from this list would get a generated prefix instead.
std::vector<NamespaceDecl> declarations() {
  return {{"psf", std::string(kPsfUri)}, {"psk", std::string(kPskUri)}, {"xsi", std::string(kXsiUri)},
          {"xsd", std::string(kXsdUri)}, {"pwc", std::string(kCupsUri)}};
}

const ResolvedName kCopies{std::string(kPskUri), "JobCopiesAllDocuments"};

// The paper the ticket names, as the printer sizes it; else the printer's default.
std::optional<platform::MediaRecord> ticket_paper(const PrinterAttributes& printer, std::optional<std::string_view> ticket) {
  // The printer's default stands unless the ticket names a medium. An unreadable ticket gives
  // empty settings from job_attributes and so leaves the default in place too.
  std::optional<std::string> keyword = printer.media_default;
  if (ticket)
    if (auto asked = job_attributes(*ticket).media) keyword = std::move(asked);
  if (!keyword) return std::nullopt;
  return media_of(printer, *keyword);
}

// Builds PageImageableSize in micrometres for the ticket's paper: the sheet's width and height,
// then the printable area as origin and extent. It gives none when no paper is known or its size
// isn't.
std::optional<SchemaProperty> imageable_size(const PrinterAttributes& printer, std::optional<std::string_view> ticket) {
  const auto paper = ticket_paper(printer, ticket);
  if (!paper || !paper->width_um || !paper->height_um) return std::nullopt;
  // Subtracts the smaller from the larger, because an unsigned difference below zero would wrap
  // and look enormous.
  const auto near = [](std::uint32_t a, std::uint32_t b) { return (a > b ? a - b : b - a) <= kPaperToleranceUm; };
  // These zero margins stay when no record matches the paper, and the whole sheet then counts as
  // printable. Otherwise the first record within tolerance on both sides is used.
  platform::MediaMargins margins{paper->width_um, paper->height_um, 0, 0, 0, 0};
  for (const auto& m : printer.media_margins)
    if (near(m.width_um, paper->width_um) && near(m.height_um, paper->height_um)) {
      margins = m;
      break;
    }
  // A sheet 210000 wide with margins of 3000 on each side leaves 204000. Margins that fill or
  // exceed the sheet leave 0 instead of wrapping round.
  const auto extent = [](std::uint32_t size, std::uint32_t a, std::uint32_t b) { return a + b < size ? size - a - b : 0U; };
  SchemaProperty area = property("ImageableArea", {});
  // The helper always stores a value, even an empty one. Without the reset the writer would put an
  // empty Value element before the nested properties.
  area.value.reset();
  area.properties = {property("OriginWidth", integer_value(margins.left_um)), property("OriginHeight", integer_value(margins.top_um)),
                     property("ExtentWidth", integer_value(extent(paper->width_um, margins.left_um, margins.right_um))),
                     property("ExtentHeight", integer_value(extent(paper->height_um, margins.top_um, margins.bottom_um)))};
  SchemaProperty size = property("PageImageableSize", {});
  size.value.reset();
  size.properties = {property("ImageableSizeWidth", integer_value(paper->width_um)),
                     property("ImageableSizeHeight", integer_value(paper->height_um)), std::move(area)};
  return size;
}

// The pointer leads into the vector, so it is stale after anything is added or erased.
SchemaFeature* find_named(std::vector<SchemaFeature>& features, const ResolvedName& name) {
  const auto f = std::ranges::find(features, name, &SchemaFeature::name);
  return f == features.end() ? nullptr : &*f;
}

// The printer takes the feature's option, or its default in place of one it lacks.
void settle_feature(std::vector<SchemaFeature>& features, const FeatureSpec& spec, const PrinterAttributes& printer) {
  const Choices choices = spec.choices(printer);
  const auto offered = [&](const std::string& v) { return std::ranges::find(choices.supported, v) != choices.supported.end(); };
  std::optional<SchemaOption> fallback;
  // There is no fallback when the printer states no default, or when option_name cannot write the
  // default.
  if (choices.default_value) fallback = option_for(spec, *choices.default_value, &printer);
  SchemaFeature* f = find_named(features, psk(spec.feature));
  if (f) {
    const auto& options = f->options;
    // Only the first option counts as the choice. A feature with no option, an unnamed one or one
    // that ipp_value can't translate is handled like a choice the printer lacks.
    const std::optional<std::string> asked =
        options.empty() || !options.front().name ? std::nullopt : ipp_value(spec, *options.front().name);
    // An offered choice stays exactly as the ticket wrote it, with its own properties.
    if (asked && offered(*asked)) return;
    if (fallback) {
      f->options = {std::move(*fallback)};
    } else {
      // With nothing to put in its place the feature is dropped. The name is built afresh because
      // f points into the vector whose elements are being moved.
      std::erase_if(features, [&](const SchemaFeature& x) { return x.name == psk(spec.feature); });
    }
    return;
  }
  // A feature the ticket leaves out is added with the printer's default, or stays out when there
  // is none.
  if (fallback) features.push_back(feature_with(spec, {std::move(*fallback)}));
}

// The ticket's count goes before the printer's default, and the result is held between 1 and the
// printer's maximum. With a maximum of 99, a ticket asking for 500 gets 99 and one asking for 0
// gets 1. Text that is no number gives 1 rather than the default.
std::uint64_t settled_copies(const std::vector<SchemaParameterInit>& inits, const PrinterAttributes& printer) {
  const auto init = std::ranges::find(inits, kCopies, &SchemaParameterInit::name);
  std::optional<int> copies = printer.copies_default;
  if (init != inits.end() && init->value) copies = number(init->value->value.local);
  // Without a stated maximum the limit is 1. Raising it to at least 1 also keeps std::clamp's
  // bounds in order, which it requires.
  const int upper = std::max(printer.copies_max.value_or(1), 1);
  return static_cast<std::uint64_t>(std::clamp(copies.value_or(1), 1, upper));
}

}  // namespace

// Reads the size from what follows the last underscore: na_letter_8.5x11in gives 8.5 * 25400 =
// 215900 by 11 * 25400 = 279400 micrometres. A keyword without an underscore, a known unit or two
// full numbers gives none.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pwg_keyword_size_um(std::string_view keyword) {
  const auto last = keyword.rfind('_');
  if (last == std::string_view::npos) return std::nullopt;
  std::string_view dims = keyword.substr(last + 1);
  double scale = 0;
  if (dims.ends_with("mm")) scale = 1000;
  else if (dims.ends_with("in")) scale = 25400;
  else return std::nullopt;
  // Both units are two characters long, so one cut serves either.
  dims.remove_suffix(2);
  const auto x = dims.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  double w = 0, h = 0;
  const auto a = std::from_chars(dims.data(), dims.data() + x, w);
  const auto b = std::from_chars(dims.data() + x + 1, dims.data() + dims.size(), h);
  // Each number must fill its side of the x, so stray characters before the x or before the unit
  // are refused.
  if (a.ec != std::errc() || a.ptr != dims.data() + x || b.ec != std::errc() || b.ptr != dims.data() + dims.size()) return std::nullopt;
  // Asks for what must hold and negates the whole, so a NaN, which fails every comparison, is
  // refused along with infinity. The upper bound lies below the largest 32-bit unsigned value,
  // 4294967295.
  if (!(w > 0 && h > 0 && w * scale < 4.0e9 && h * scale < 4.0e9)) return std::nullopt;
  // Rounds, since cutting off the fraction would lose a micrometre whenever a product lands just
  // below a whole one.
  return std::pair{static_cast<std::uint32_t>(std::lround(w * scale)), static_cast<std::uint32_t>(std::lround(h * scale))};
}

// Lists what the printer offers. The ticket affects only the paper that the imageable size is
// worked out for; the features and the copy limits come from the printer alone.
std::string print_capabilities(const PrinterAttributes& printer, std::optional<std::string_view> ticket) {
  SchemaDocument doc;
  doc.root = SchemaRoot::PrintCapabilities;
  doc.declarations = declarations();
  for (const FeatureSpec& spec : kSpecs) {
    std::vector<SchemaOption> options;
    for (const auto& v : spec.choices(printer).supported)
      if (auto o = option_for(spec, v, &printer)) options.push_back(std::move(*o));
    // Values without a writable name were skipped above, and a feature left with no options is not
    // listed at all.
    if (!options.empty()) doc.features.push_back(feature_with(spec, std::move(options)));
  }
  SchemaParameterDef copies{kCopies, {}};
  // The value is itself a qualified name, so the writer puts it out as xsd:integer in the
  // document's own prefixes.
  copies.properties = {property("DataType", {xsd("QName"), {std::string(kXsdUri), "integer"}}),
                       property("MinValue", integer_value(1)),
                       property("MaxValue", integer_value(static_cast<std::uint64_t>(std::max(printer.copies_max.value_or(1), 1)))),
                       property("DefaultValue", integer_value(settled_copies({}, printer)))};
  doc.parameter_defs.push_back(std::move(copies));
  if (auto size = imageable_size(printer, ticket)) doc.properties.push_back(std::move(*size));
  return write_schema_document(doc);
}

// Lays delta over base and then settles the result against the printer. It fails with the reader's
// error when either ticket can't be read. Settling comes last, so a refused choice falls back to
// the printer's default and not to base: with base A4, delta A3 not offered and a default of
// Letter, the result is Letter.
std::expected<std::string, std::string> merge_tickets(const PrinterAttributes& printer, std::string_view base, std::string_view delta) {
  auto merged = read_schema_document(base, SchemaRoot::PrintTicket);
  if (!merged) return std::unexpected(merged.error());
  const auto asked = read_schema_document(delta, SchemaRoot::PrintTicket);
  if (!asked) return std::unexpected(asked.error());
  for (const auto& f : asked->features) {
    // A feature in delta replaces the whole feature of that name, sub-features and properties
    // included; nothing inside the two is combined.
    if (SchemaFeature* old = find_named(merged->features, f.name)) *old = f;
    else merged->features.push_back(f);
  }
  for (const auto& p : asked->parameter_inits) {
    const auto old = std::ranges::find(merged->parameter_inits, p.name, &SchemaParameterInit::name);
    if (old != merged->parameter_inits.end()) *old = p;
    else merged->parameter_inits.push_back(p);
  }
  // Features outside the table pass through as merged, without a check against the printer.
  for (const FeatureSpec& spec : kSpecs) settle_feature(merged->features, spec, printer);
  // Read before the erase below, which removes the entries it depends on. Erasing every entry and
  // adding one leaves a single count in the ticket.
  const std::uint64_t copies = settled_copies(merged->parameter_inits, printer);
  std::erase_if(merged->parameter_inits, [](const SchemaParameterInit& p) { return p.name == kCopies; });
  merged->parameter_inits.push_back({kCopies, integer_value(copies)});
  // Names in the model hold URIs rather than prefixes, so the declarations can be exchanged. A
  // namespace not among them is given a generated prefix on writing.
  merged->declarations = declarations();
  return write_schema_document(*merged);
}

// Merging two empty tickets leaves each known feature missing, so settling fills in the printer's
// defaults and a copy count.
std::expected<std::string, std::string> default_ticket(const PrinterAttributes& printer) {
  const std::string empty = write_schema_document({SchemaRoot::PrintTicket, declarations(), {}, {}, {}, {}});
  return merge_tickets(printer, empty, empty);
}

// Reads back the settings a ticket asks for, without checking them against a printer. An
// unreadable ticket gives empty settings, and a feature whose first option can't be translated
// leaves its attribute unset.
JobSettings job_attributes(std::string_view ticket) {
  JobSettings out;
  const auto doc = read_schema_document(ticket, SchemaRoot::PrintTicket);
  if (!doc) return out;
  for (const FeatureSpec& spec : kSpecs) {
    if (!spec.set) continue;
    const auto f = std::ranges::find(doc->features, psk(spec.feature), &SchemaFeature::name);
    if (f == doc->features.end() || f->options.empty() || !f->options.front().name) continue;
    if (const auto v = ipp_value(spec, *f->options.front().name)) spec.set(out, *v);
  }
  const auto init = std::ranges::find(doc->parameter_inits, kCopies, &SchemaParameterInit::name);
  // Taken as written, without the limits of settled_copies; text that is no number leaves the
  // count unset.
  if (init != doc->parameter_inits.end() && init->value) out.copies = number(init->value->value.local);
  return out;
}

// The way back from job_attributes. No printer is consulted, so nothing is replaced by a default:
// an attribute that is unset or has no writable option name is simply left out.
std::string job_ticket(const JobSettings& settings) {
  SchemaDocument doc{SchemaRoot::PrintTicket, declarations(), {}, {}, {}, {}};
  for (const FeatureSpec& spec : kSpecs) {
    if (!spec.get) continue;
    const auto v = spec.get(settings);
    if (!v) continue;
    if (auto o = option_for(spec, *v, nullptr)) doc.features.push_back(feature_with(spec, {std::move(*o)}));
  }
  // A count of zero or less is left out, which also keeps a negative one from the unsigned cast.
  if (settings.copies && *settings.copies > 0)
    doc.parameter_inits.push_back({kCopies, integer_value(static_cast<std::uint64_t>(*settings.copies))});
  return write_schema_document(doc);
}

}  // namespace brisa::print
