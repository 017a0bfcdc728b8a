// The `shortcuts` value: written as an array of { command, keys } items, read back within the limits.
#include "settings/shortcuts.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "brisa-keymap/chord.hpp"
#include "brisa-keymap/command_call.hpp"

namespace penwright::settings {

namespace km = brisa::keymap;
using toml_edit::Array;
using toml_edit::TableValue;
using toml_edit::Value;

namespace {

// At most `limit` bytes, ending on a character boundary.
std::string cut_to(const std::string& s, std::size_t limit) {
  // Past this check s is longer than the limit, so s[n] below is a valid index.
  if (s.size() <= limit) return s;
  // s[n] is the first byte left out. If it continues a character, n steps back to that character's
  // first byte, which is left out too: a two-byte character at 255 and 256 with a limit of 256
  // leaves 255 bytes.
  std::size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// Empty text counts as blank. Malformed UTF-8 makes U8_NEXT return a negative value, which counts
// as not blank, so such text is kept.
bool blank(const std::string& s) {
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(s.size());
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s.data(), i, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

// The result points into the table and is valid only as long as the table is.
const Value* member(const TableValue& table, std::string_view key) {
  for (const auto& [k, v] : table)
    if (k == key) return &v;
  return nullptr;
}

// A default Keys is Unusable, and Single always holds exactly one text. The two flags record what
// a list lost, for Reader::add to report under the command's id.
struct Keys {
  enum Form { Single, List, Unusable } form = Unusable;
  std::vector<std::string> texts;
  bool non_text = false;
  bool too_many = false;
};

// A list of 18 texts and a number keeps its first 16 texts and sets both flags. Over-long texts
// still take up places here, since their length is checked later in add.
Keys read_keys(const Value& value) {
  if (const auto* s = value.get<std::string>()) return {Keys::Single, {*s}};
  const auto* array = value.get<Array>();
  if (!array) return {};
  Keys keys{Keys::List, {}};
  for (const Value& element : *array) {
    const auto* s = element.get<std::string>();
    if (!s)
      keys.non_text = true;
    else if (keys.texts.size() < km::kMaxBindings)
      keys.texts.push_back(*s);
    else
      keys.too_many = true;
  }
  return keys;
}

struct Reader {
  km::KeymapOverrides out;
  std::uint64_t refused = 0;

  // Once the list is full, further problems are lost without a trace.
  void problem(km::KeymapProblemKind kind, std::string key, std::uint8_t reason = 0, std::uint64_t count = 0) {
    if (out.problems.size() >= km::kMaxReaderProblems) return;
    out.problems.push_back({kind, std::move(key), {}, {}, reason, count});
  }
  void dropped(std::string key, std::uint8_t reason) {
    problem(km::KeymapProblemKind::PartDropped, std::move(key), reason);
  }

  // Length is tested first, so an over-long id is never stored. When the map is full, an id
  // already in it still passes, so that add can report the repeat. Other ids are only counted,
  // which keeps them from filling the problem list.
  bool accept(const std::string& id) {
    if (id.size() > km::kMaxCommandText) {
      dropped(cut_to(id, km::kMaxCommandText), km::part_dropped::kIdTooLong);
      return false;
    }
    if (out.overrides.size() < km::kMaxOverrideEntries || out.overrides.contains(id)) return true;
    ++refused;
    return false;
  }

  // The first entry for an id wins. An unusable entry is not stored, so a later usable one with
  // the same id is still taken.
  void add(const std::string& id, Keys keys) {
    if (out.overrides.contains(id)) {
      problem(km::KeymapProblemKind::ListedTwice, id);
      return;
    }
    if (keys.form == Keys::List) {
      if (keys.non_text) dropped(id, km::part_dropped::kNonTextKeys);
      if (keys.too_many) dropped(id, km::part_dropped::kTooManyTexts);
    }
    if (keys.form == Keys::Unusable) {
      dropped(id, km::part_dropped::kUnusable);
      return;
    }
    std::size_t before = keys.texts.size();
    // Removing every text leaves the id stored with an empty list, and the loss is reported once
    // per entry, however many texts went.
    std::erase_if(keys.texts, [](const std::string& t) { return t.size() > km::kMaxBindingText; });
    if (keys.texts.size() != before) dropped(id, km::part_dropped::kTextTooLong);
    out.overrides.emplace(id, std::move(keys.texts));
  }

  void read_items(const Array& items) {
    for (const Value& element : items) {
      const auto* table = element.get<TableValue>();
      const Value* command = table ? member(*table, "command") : nullptr;
      const auto* id = command ? command->get<std::string>() : nullptr;
      const Value* keys = table ? member(*table, "keys") : nullptr;
      if (!id || !keys) {
        // The problem carries the id when it could be read, otherwise an empty key.
        dropped(id ? cut_to(*id, km::kMaxCommandText) : std::string(), km::part_dropped::kUnusable);
        continue;
      }
      Keys read = read_keys(*keys);
      if (!accept(*id)) continue;
      add(*id, std::move(read));
    }
  }

  void read_map(const TableValue& table) {
    for (const auto& [id, value] : table) {
      if (!accept(id)) continue;
      Keys keys = read_keys(value);
      // Only the table form drops blank texts; the array form stores them as read.
      if (keys.form == Keys::List) keys.texts = retain_keymap_entries(std::move(keys.texts));
      // A single blank text becomes an empty list, the same result as a list holding only blanks.
      if (keys.form == Keys::Single && blank(keys.texts.front())) keys = {Keys::List, {}};
      add(id, std::move(keys));
    }
  }
};

}  // namespace

TableValue serialize_keymap_item(const std::string& command, const std::vector<std::string>& keys) {
  return {{"command", Value(command)}, {"keys", Value(Array(keys.begin(), keys.end()))}};
}

Value shortcuts_to_toml(const km::KeymapOverrides& overrides) {
  Array items;
  for (const auto& [command, keys] : overrides.overrides) items.emplace_back(serialize_keymap_item(command, keys));
  return Value(std::move(items));
}

km::KeymapOverrides read_keymap_overrides(const Value& value) {
  Reader reader;
  if (const auto* items = value.get<Array>())
    reader.read_items(*items);
  else if (const auto* table = value.get<TableValue>())
    reader.read_map(*table);
  else
    reader.dropped({}, km::part_dropped::kUnusable);
  // One problem carries the whole count: 4100 distinct acceptable ids store 4096 and report 4. It
  // is added last, so a full problem list leaves it out.
  if (reader.refused > 0) reader.problem(km::KeymapProblemKind::TooManyCommands, {}, 0, reader.refused);
  return std::move(reader.out);
}

std::vector<std::string> retain_keymap_entries(std::vector<std::string> texts) {
  std::erase_if(texts, [](const std::string& t) { return blank(t); });
  return texts;
}

}  // namespace penwright::settings
