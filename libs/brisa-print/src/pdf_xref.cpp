// The cross-reference section chain and object lookups of the print-ready PDF reader.
#include "brisa-print/pdf_xref.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <string_view>

#include "brisa-print/pdf_decode.hpp"

namespace brisa::print {

namespace {

constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();

// A missing key and a value that isn't accepted as an integer both come back empty, so callers
// treat them alike.
std::optional<std::int64_t> direct_integer(const PdfDict& dict, std::string_view key) {
  const PdfValue* v = dict_get(dict, key);
  return v ? object_to_integer(*v) : std::nullopt;
}

bool is_name(const PdfValue* v, std::string_view name) {
  return v && v->kind == PdfValue::Kind::Name && v->text == name;
}

// Adds `count` to the entries and checks every document total.
bool charge_entries(ParseBudget& budget, std::uint64_t count) {
  // The count is added before the test, and exceeded stays set, so later steps that look at the
  // flag stop as well.
  budget.entries += count;
  if (budget.entries > ParseBudget::max_entries || budget.totals_over()) {
    budget.exceeded = true;
    return false;
  }
  return true;
}

// An object number that is already in the table keeps its entry. Sections are read from newest to
// oldest, so the newest definition wins; the whole chain walk depends on this.
void enter(XrefTable& table, std::uint32_t number, const XrefEntry& entry) { table.try_emplace(number, entry); }

// Reads the high byte first: the bytes 01 02 give 258. A width of 0 means that the field is absent
// and yields the fallback. Widths above 8 would push bits out of the result, so the caller refuses
// them.
std::uint64_t big_endian(const std::uint8_t* p, std::int64_t width, std::uint64_t fallback) {
  if (width == 0) return fallback;
  std::uint64_t v = 0;
  for (std::int64_t i = 0; i < width; ++i) v = (v << 8) | p[i];
  return v;
}

struct Section {
  PdfDict trailer;
};

// A classic section whose "xref" the lexer has just read.
std::optional<Section> read_classic_section(PdfBytes data, PdfLexer& l, XrefTable& table, ParseBudget& budget) {
  if (budget.exceeded) return std::nullopt;
  struct Pending {
    std::uint32_t number;
    bool in_use;
    std::uint64_t offset;
  };
  // Entries wait here until the trailer has been read. The trailer may name an extra stream whose
  // entries have to go into the table first.
  std::vector<Pending> pending;
  while (!expect_keyword(l, "trailer")) {
    const auto start = read_uint(l);
    const auto count = read_uint(l);
    // Both numbers are held to 32 bits before they are added, so the sum can't wrap. A start of
    // 4294967295 passes with a count of 1 and fails with a count of 2.
    if (!start || !count || *start > u32_max || *count > u32_max || (*count > 0 && *start + *count - 1 > u32_max))
      return std::nullopt;
    // The claimed count is checked before the loop, so a huge number in a short file is refused
    // before a single entry is read.
    if (budget.entries + *count > ParseBudget::max_entries) {
      budget.entries += *count;
      budget.exceeded = true;
      return std::nullopt;
    }
    budget.entries += *count;
    for (std::uint64_t i = 0; i < *count; ++i) {
      const auto offset = read_uint(l);
      if (!offset || !read_uint(l)) return std::nullopt;
      const auto token = read_token(l);
      if (!token || token->empty()) return std::nullopt;
      // Any word other than "n" makes the entry a free one with offset 0. The generation was read
      // above just to step over it.
      const bool in_use = *token == "n";
      pending.push_back({static_cast<std::uint32_t>(*start + i), in_use, in_use ? *offset : 0});
      if (l.exceeded) return std::nullopt;
    }
  }
  auto trailer = parse_object(l, 0);
  if (!charge_budget(budget, l) || !trailer || trailer->kind != PdfValue::Kind::Dict) return std::nullopt;
  // A file can hide objects from older readers by marking them free in the table and listing them
  // in this stream. As the first entry wins, the stream must be entered before the pending ones,
  // or the free marks would stay. An offset that holds no stream object is ignored, but a stream
  // that can't be parsed fails the section.
  if (const auto stm = direct_integer(trailer->dict, "XRefStm"); stm && *stm >= 0) {
    const auto object = parse_indirect_object(data, static_cast<std::uint64_t>(*stm), budget);
    if (object && object->value.kind == PdfValue::Kind::Dict && object->stream &&
        !parse_xref_stream(object->value.dict, *object->stream, table, budget))
      return std::nullopt;
  }
  table.reserve(table.size() + pending.size());
  for (const Pending& p : pending)
    enter(table, p.number, p.in_use ? XrefEntry{XrefEntry::Kind::InFile, p.offset, 0, 0} : XrefEntry{});
  return Section{std::move(trailer->dict)};
}

// Here the dictionary of the stream doubles as the trailer, so Prev and Root are found in it.
std::optional<Section> read_stream_section(PdfBytes data, std::uint64_t offset, XrefTable& table,
                                           ParseBudget& budget) {
  auto object = parse_indirect_object(data, offset, budget);
  if (!object || object->value.kind != PdfValue::Kind::Dict || !object->stream ||
      !parse_xref_stream(object->value.dict, *object->stream, table, budget))
    return std::nullopt;
  return Section{std::move(object->value.dict)};
}

// The last match is wanted, because each incremental update adds its own startxref at the end of
// the file.
std::uint64_t find_last(PdfBytes data, std::string_view word) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  return text.rfind(word);
}

}  // namespace

bool parse_xref_stream(const PdfDict& dict, PdfBytes data, XrefTable& table, ParseBudget& budget) {
  if (!is_name(dict_get(dict, "Type"), "XRef")) return false;
  const PdfValue* w = dict_get(dict, "W");
  if (!w || w->kind != PdfValue::Kind::Array || w->array.size() != 3) return false;
  std::int64_t widths[3];
  for (int i = 0; i < 3; ++i) {
    const auto n = object_to_integer(w->array[static_cast<std::size_t>(i)]);
    if (!n || *n < 0 || *n > 8) return false;
    widths[i] = *n;
  }
  // W gives the widths of type, second and third field, so [1 3 2] means 6 bytes per entry. A
  // total of 0 must be refused: the reading position would not advance, and the reserve below
  // divides by it.
  const std::int64_t entry_size = widths[0] + widths[1] + widths[2];
  if (entry_size == 0) return false;
  const auto size = direct_integer(dict, "Size").value_or(0);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  const PdfValue* index = dict_get(dict, "Index");
  // Index holds pairs of first number and count: [5 3] covers the objects 5, 6 and 7. Without it
  // there is a single range from 0 to Size, and a negative Size matters only then.
  if (index && index->kind == PdfValue::Kind::Array) {
    if (index->array.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < index->array.size(); i += 2) {
      const auto first = object_to_integer(index->array[i]);
      const auto count = object_to_integer(index->array[i + 1]);
      if (!first || !count || *first < 0 || *count < 0) return false;
      pairs.emplace_back(static_cast<std::uint64_t>(*first), static_cast<std::uint64_t>(*count));
    }
  } else {
    if (size < 0) return false;
    pairs.emplace_back(0, static_cast<std::uint64_t>(size));
  }
  std::uint64_t total = 0;
  for (const auto& [first, count] : pairs) {
    // With both values within 32 bits the sum can't wrap, and the last number of the range still
    // fits the 32-bit cast made for each entry.
    if (first > u32_max || count > u32_max || (count > 0 && first + count - 1 > u32_max)) return false;
    total += count;  // at most 2^31 pairs of 2^32: no overflow within a 1 MiB lexer window
  }
  // The claimed total is charged before decoding, so an oversized claim costs no decompression.
  if (!charge_entries(budget, total)) return false;
  const auto decoded = decode_stream(dict, data, budget);
  if (!decoded) return false;
  const std::uint8_t* p = decoded->data();
  std::uint64_t left = decoded->size();
  // Room for the entries the data holds, not for what /Size or /Index claim.
  table.reserve(table.size() + static_cast<std::size_t>(std::min(total, left / static_cast<std::uint64_t>(entry_size))));
  for (const auto& [first, count] : pairs) {
    for (std::uint64_t i = 0; i < count; ++i) {
      // Data that ends early isn't an error: the entries read so far are kept and the section
      // counts as read.
      if (left < static_cast<std::uint64_t>(entry_size)) return true;
      // Where W gives the type no bytes, the format says it is 1, an object in the file. The other
      // two fields fall back to 0.
      const std::uint64_t type = big_endian(p, widths[0], 1);
      const std::uint64_t f2 = big_endian(p + widths[0], widths[1], 0);
      const std::uint64_t f3 = big_endian(p + widths[0] + widths[1], widths[2], 0);
      p += entry_size;
      left -= static_cast<std::uint64_t>(entry_size);
      // The position has moved on and the number follows from the loop index, so an entry of an
      // unknown type is skipped without shifting those after it.
      const std::uint32_t number = static_cast<std::uint32_t>(first + i);
      if (type == 0) {
        enter(table, number, XrefEntry{});
      } else if (type == 1) {
        enter(table, number, XrefEntry{XrefEntry::Kind::InFile, f2, 0, 0});
      } else if (type == 2) {
        // For type 2 the second field is the number of the containing object stream and the third
        // the index within it. Both are stored in 32 bits, so larger values fail the section.
        if (f2 > u32_max || f3 > u32_max) return false;
        enter(table, number,
              XrefEntry{XrefEntry::Kind::InObjectStream, 0, static_cast<std::uint32_t>(f2),
                        static_cast<std::uint32_t>(f3)});
      }
    }
  }
  return true;
}

// Starts at the offset named by the last startxref and follows Prev back through the older
// sections, filling one table. The trailer kept is the one of the first section read, which is the
// newest.
std::expected<CrossReference, std::string> read_cross_reference(PdfBytes data) {
  const std::string none = "no cross-reference table";
  const std::string damaged = "the cross-reference table is damaged";
  // Nine is the length of "startxref", and the same nine is added below to step past the word.
  if (data.size() < 9) return std::unexpected(none);
  const std::uint64_t at = find_last(data, "startxref");
  if (at == std::string_view::npos) return std::unexpected(none);
  PdfLexer start = PdfLexer::fixed(data, at + 9);
  const auto startxref = read_uint(start);
  if (!startxref) return std::unexpected(none);
  CrossReference x;
  x.startxref = *startxref;
  std::set<std::uint64_t> visited;
  bool have_trailer = false;
  for (std::optional<std::uint64_t> offset = *startxref; offset;) {
    // A Prev that leads back to a known offset ends the walk, as does the 257th section. The first
    // offset is new by definition, so a trailer is already in hand when this stops the loop.
    if (!visited.insert(*offset).second || visited.size() > 256) break;
    std::optional<Section> section;
    bool classic = false;
    if (*offset <= data.size()) {
      PdfLexer l = PdfLexer::standard(data, *offset, x.budget);
      // When "xref" matches, the lexer stands just behind it, where read_classic_section goes on.
      // Otherwise the same offset is read again from its start as a stream object.
      classic = expect_keyword(l, "xref");
      section = classic ? read_classic_section(data, l, x.table, x.budget)
                        : read_stream_section(data, *offset, x.table, x.budget);
    }
    if (!section) {
      // Damage in an older section is tolerated, as the newest trailer and entries are already
      // there. An exceeded budget is an error even then.
      if (have_trailer && !x.budget.exceeded) break;
      return std::unexpected(damaged);
    }
    // Read before the trailer is moved into the result below, since the first section's dictionary
    // is empty after that.
    const auto prev = direct_integer(section->trailer, "Prev");
    offset = prev && *prev >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*prev)) : std::nullopt;
    if (!have_trailer) {
      have_trailer = true;
      x.trailer = std::move(section->trailer);
      x.uses_xref_stream = !classic;
    }
  }
  // The next free number is one above the highest in the table, and Size can raise it but not
  // lower it. With 12 as the highest, a Size of 20 gives 20 and a Size of 5 gives 13.
  std::uint64_t next = 0;
  for (const auto& [number, entry] : x.table) next = std::max<std::uint64_t>(next, std::uint64_t{number} + 1);
  next = std::min(next, u32_max);
  if (const auto size = direct_integer(x.trailer, "Size"); size && *size >= 0 && static_cast<std::uint64_t>(*size) <= u32_max)
    next = std::max(next, static_cast<std::uint64_t>(*size));
  x.next_object_number = static_cast<std::uint32_t>(next);
  return x;
}

namespace {

std::shared_ptr<const ObjectStream> read_object_stream(PdfObjectStore& store, std::uint32_t number) {
  const auto it = store.table.find(number);
  // The container must lie directly in the file. That keeps an object stream from being looked up
  // inside another one, so lookups can't nest.
  if (it == store.table.end() || it->second.kind != XrefEntry::Kind::InFile) return nullptr;
  const auto object = parse_indirect_object(store.data, it->second.offset, store.budget);
  if (!object || object->number != number || object->value.kind != PdfValue::Kind::Dict || !object->stream)
    return nullptr;
  const PdfDict& dict = object->value.dict;
  const auto n = direct_integer(dict, "N");
  if (!is_name(dict_get(dict, "Type"), "ObjStm") || !n || *n < 0) return nullptr;
  if (store.budget.exceeded || !charge_entries(store.budget, static_cast<std::uint64_t>(*n))) return nullptr;
  auto decoded = decode_stream(dict, *object->stream, store.budget);
  const auto first = direct_integer(dict, "First");
  if (!decoded || !first || *first < 0) return nullptr;
  auto stream = std::make_shared<ObjectStream>();
  stream->data = std::move(*decoded);
  // The decoded data opens with N pairs of object number and offset, the offsets counted from
  // First. With First = 10, the pairs 7 0 and 9 15 put object 7 at byte 10 and object 9 at byte
  // 25.
  PdfLexer l = PdfLexer::fixed(stream->data, 0);
  for (std::int64_t i = 0; i < *n; ++i) {
    const auto member = read_uint(l);
    const auto relative = member ? read_uint(l) : std::nullopt;
    // The last test keeps the sum of First and the offset from wrapping. A bad pair ends the list,
    // and the members before it remain usable.
    if (!member || !relative || *member > u32_max ||
        *relative > std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(*first))
      break;
    stream->members.push_back({static_cast<std::uint32_t>(*member), static_cast<std::uint64_t>(*first) + *relative});
  }
  if (!charge_budget(store.budget, l)) return nullptr;
  return stream;
}

std::optional<PdfValue> lookup(PdfObjectStore& store, const PdfRef& ref, PdfKeep keep) {
  if (store.budget.exceeded || store.table.empty()) return std::nullopt;
  const auto it = store.table.find(ref.number);
  if (it == store.table.end() || it->second.kind == XrefEntry::Kind::Free) return std::nullopt;
  const XrefEntry entry = it->second;
  if (entry.kind == XrefEntry::Kind::InFile) {
    auto object = parse_indirect_object(store.data, entry.offset, store.budget, keep);
    // The object found at the offset must carry the number asked for; otherwise the entry is wrong
    // and the object counts as missing.
    if (!object || object->number != ref.number) return std::nullopt;
    return std::move(object->value);
  }
  // A failed read is cached as a null pointer too, so a broken container isn't decoded again for
  // each of its members.
  auto cached = store.object_streams.find(entry.stream);
  if (cached == store.object_streams.end())
    cached = store.object_streams.emplace(entry.stream, read_object_stream(store, entry.stream)).first;
  const std::shared_ptr<const ObjectStream>& stream = cached->second;  // the cache is not changed below
  // The table's index is used just if the member at that place has the requested number.
  if (!stream || entry.index >= stream->members.size() || stream->members[entry.index].number != ref.number)
    return std::nullopt;
  PdfLexer l = PdfLexer::standard(stream->data, stream->members[entry.index].offset, store.budget);
  // The member's offset comes from the file and may lie behind the decoded data, so it is checked
  // before parsing.
  if (l.pos > stream->data.size()) return std::nullopt;
  auto value = parse_object(l, 0, keep);
  if (!charge_budget(store.budget, l) || !value) return std::nullopt;
  return value;
}

}  // namespace

// A value that isn't a reference is returned as it is. References that lead to further references
// are followed for at most seven lookups, which also ends a circle of them; the result is then
// empty.
std::optional<PdfValue> resolve_object(PdfObjectStore& store, const PdfValue& value, PdfKeep keep) {
  if (value.kind != PdfValue::Kind::Ref) return value;
  std::optional<PdfValue> current = lookup(store, value.ref, keep);
  for (int lookups = 1; current && current->kind == PdfValue::Kind::Ref; ++lookups) {
    if (lookups == 7) return std::nullopt;
    current = lookup(store, current->ref, keep);
  }
  return current;
}

}  // namespace brisa::print
