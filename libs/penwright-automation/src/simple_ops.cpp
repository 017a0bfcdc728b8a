// The 55 rows of the simple-operation table, their lookups and the key-name normaliser.
#include "penwright-automation/simple_ops.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "ascii.hpp"

namespace penwright::automation {

namespace {

// The rows store functions that build the parameters, since a nlohmann::json value cannot sit in a
// constexpr table. A row without parameters yields JSON null, which json_equal keeps apart from an
// empty object.
nlohmann::json no_params() { return nullptr; }
template <const char* name>
nlohmann::json conversion() {
  return nlohmann::json{{"conversion", name}};
}
nlohmann::json on() { return nlohmann::json{{"on", true}}; }
nlohmann::json off() { return nlohmann::json{{"on", false}}; }

// These are named arrays because a string literal cannot be a template argument, and
// conversion<...> needs each name as one.
constexpr char ansi_to_oem[] = "ansi-to-oem", oem_to_ansi[] = "oem-to-ansi", ascii_to_unicode[] = "ascii-to-unicode",
               unicode_to_ascii[] = "unicode-to-ascii", from_ebcdic[] = "from-ebcdic", to_ebcdic[] = "to-ebcdic";
constexpr std::string_view convert = "file.convert-to.encoding";

// Each row holds the macro keyword, the script method, the editor command and the maker of its
// parameters. Keywords are matched without regard to case, methods exactly. One command may serve
// several rows when their parameters differ, as with the encoding conversions. The lookups return
// the first match, so two rows must not share a keyword, a method, or a command with equal
// parameters. Adding a row means raising simple_operation_count too, or the table does not
// compile.
constexpr std::array<SimpleOperation, simple_operation_count> table{{
    {"AnsiToOem", "ansiToOem", convert, conversion<ansi_to_oem>},
    {"OemToAnsi", "oemToAnsi", convert, conversion<oem_to_ansi>},
    {"ASCIIToUnicode", "ASCIIToUnicode", convert, conversion<ascii_to_unicode>},
    {"UnicodeToASCII", "unicodeToASCII", convert, conversion<unicode_to_ascii>},
    {"FromEBCDIC", "fromEBCDIC", convert, conversion<from_ebcdic>},
    {"ToEBCDIC", "toEBCDIC", convert, conversion<to_ebcdic>},
    {"DosToMac", "dosToMac", "file.convert-to.line-terminator.classic-mac-cr", no_params},
    {"DosToUnix", "dosToUnix", "file.convert-to.line-terminator.unix-lf", no_params},
    {"UnixMacToDos", "unixMacToDos", "file.convert-to.line-terminator.windows-crlf", no_params},
    {"Copy", "copy", "edit.copy", no_params},
    {"CopyAppend", "copyAppend", "edit.copy-append", no_params},
    {"CopyFilePath", "copyFilePath", "edit.copy-file-path-name", no_params},
    {"Cut", "cut", "edit.cut", no_params},
    {"CutAppend", "cutAppend", "edit.cut-append", no_params},
    {"Paste", "paste", "edit.paste", no_params},
    {"ColumnModeOn", "columnModeOn", "column.column-mode", on},
    {"ColumnModeOff", "columnModeOff", "column.column-mode", off},
    {"ColumnLeftJustify", "columnLeftJustify", "column.left-justify", no_params},
    {"ColumnCenterJustify", "columnCenterJustify", "column.center-justify", no_params},
    {"ColumnRightJustify", "columnRightJustify", "column.right-justify", no_params},
    {"HexOn", "hexOn", "edit.hex-functions.hex-edit", on},
    {"HexOff", "hexOff", "edit.hex-functions.hex-edit", off},
    {"Delete", "deleteText", "edit.delete.delete", no_params},
    {"DeleteLine", "deleteLine", "edit.delete.delete-line", no_params},
    {"DeleteToEndOfLine", "deleteToEndOfLine", "edit.delete.delete-to-end-of-line", no_params},
    {"DeleteToStartOfLine", "deleteToStartOfLine", "edit.delete.delete-to-start-of-line", no_params},
    {"DupeLine", "dupeLine", "edit.duplicate-line", no_params},
    {"InsertLine", "insertLine", "edit.insert.line", no_params},
    {"MoveLineDown", "moveLineDown", "edit.move-line-down", no_params},
    {"MoveLineUp", "moveLineUp", "edit.move-line-up", no_params},
    {"Top", "top", "editor.top-file", no_params},
    {"Bottom", "bottom", "editor.bottom-file", no_params},
    {"ToggleBookmark", "toggleBookmark", "search.toggle-bookmark", no_params},
    {"PreviousBookmark", "previousBookmark", "search.previous-bookmark", no_params},
    {"PreviousBookmarkSelect", "previousBookmarkSelect", "search.previous-bookmark-select", no_params},
    {"NextWindow", "nextWindow", "window.next", no_params},
    {"PreviousWindow", "previousWindow", "window.previous", no_params},
    {"MatchBrace", "matchBrace", "search.select-brace", no_params},
    {"SelectAll", "selectAll", "edit.select.select-all", no_params},
    {"SelectLine", "selectLine", "edit.select.select-line", no_params},
    {"SelectWord", "selectWord", "edit.select.select-word", no_params},
    {"SelectToBottom", "selectToBottom", "editor.select-file-end", no_params},
    {"SelectToTop", "selectToTop", "editor.select-file-start", no_params},
    {"HideShowCollapseAll", "collapseAll", "view.hide-show-lines.collapse-all", no_params},
    {"HideShowExpandAll", "expandAll", "view.hide-show-lines.expand-all", no_params},
    {"HideShowSelection", "hideOrShowLines", "view.hide-show-lines.hide-show-selection", no_params},
    {"TabsToSpaces", "tabsToSpaces", "format.tabs-to-spaces", no_params},
    {"SpacesToTabs", "spacesToTabs", "format.spaces-to-tabs-leading", no_params},
    {"SpacesToTabsAll", "spacesToTabsAll", "format.spaces-to-tabs-all", no_params},
    {"TrimTrailingSpaces", "trimTrailingSpaces", "format.trim-trailing-spaces", no_params},
    {"ToCaps", "toCaps", "format.capitalize", no_params},
    {"ToLower", "toLower", "format.to-lower-case", no_params},
    {"ToUpper", "toUpper", "format.to-upper-case", no_params},
    {"InvertCase", "invertCase", "format.invert-case", no_params},
    {"TimeDate", "timeDate", "edit.insert.date-time", no_params},
}};

// Steps 1 and 2 of the key-name normaliser: no white space or "_", A–Z lower-cased.
std::string strip_and_fold(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    // Decode one UTF-8 character; names are UTF-8 text.
    const auto c = static_cast<unsigned char>(name[i]);
    // The lead byte gives the length and the mask below keeps its payload bits. For the no-break
    // space C2 A0 the length is 2, C2 & 0x1F is 2, and (2 << 6) | 0x20 is 0xA0, which counts as
    // white space and is dropped.
    std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // A sequence cut short at the end of the name is clamped, so the loops below do not read past
    // the view.
    length = std::min(length, name.size() - i);
    char32_t cp = length == 1 ? c : c & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3F);
    if (!is_unicode_white_space(cp) && cp != '_') {
      for (std::size_t k = 0; k < length; ++k) out += ascii_lower(name[i + k]);
    }
    i += length;
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement is not scanned again. `from` must
  // not be empty: an empty one matches at every position and the loop would not end.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

}  // namespace

std::span<const SimpleOperation> simple_operations() { return table; }

// Every instruction line of a macro asks here, so the rows are hashed by their folded keyword.
const SimpleOperation* simple_operation_by_keyword(std::string_view keyword) {
  // The map below keys its entries by views into these strings, so they are built first and must
  // stay unchanged for as long as the map lives. Both are static and are built once, on the first
  // call.
  static const std::array<std::string, simple_operation_count> folded = [] {
    std::array<std::string, simple_operation_count> out;
    for (std::size_t i = 0; i < table.size(); ++i)
      for (char c : table[i].keyword) out[i] += ascii_lower(c);
    return out;
  }();
  static const auto rows = [] {
    std::unordered_map<std::string_view, const SimpleOperation*> map;
    for (std::size_t i = 0; i < table.size(); ++i) map.emplace(folded[i], &table[i]);
    return map;
  }();
  // Folding into a stack buffer spares an allocation on each lookup. A keyword over 64 characters
  // is answered with null at once, which is right only while the table's keywords fit; the
  // longest, PreviousBookmarkSelect, has 22.
  std::array<char, 64> buffer;
  if (keyword.size() > buffer.size()) return nullptr;
  std::ranges::transform(keyword, buffer.begin(), ascii_lower);
  const auto found = rows.find(std::string_view(buffer.data(), keyword.size()));
  return found == rows.end() ? nullptr : found->second;
}

// Unlike the keyword lookup this one respects case: "copy" is found and "Copy" is not.
const SimpleOperation* simple_operation_by_method(std::string_view method) {
  for (const auto& row : table)
    if (row.method == method) return &row;
  return nullptr;
}

// Goes the other way, from a recorded command back to its row. The command alone can be ambiguous,
// so the parameters decide: "column.column-mode" with {"on": false} gives ColumnModeOff.
// Parameters that match no row, such as an extra key, give null.
const SimpleOperation* find_simple_operation(std::string_view command, const nlohmann::json& params) {
  for (const auto& row : table)
    if (row.command == command && json_equal(row.params(), params)) return &row;
  return nullptr;
}

// Stricter than the library's ==, which converts between number types: here 1 and 1.0 differ, at
// any depth of arrays and objects.
bool json_equal(const nlohmann::json& a, const nlohmann::json& b) {
  using Kind = nlohmann::json::value_t;
  // A number_integer that is not negative is the same class as number_unsigned.
  const auto kind = [](const nlohmann::json& v) {
    // The library stores a parsed 5 as unsigned but a 5 built from an int as signed. Both are
    // classed as unsigned here and so compare equal, while -5 stays signed.
    if (v.type() == Kind::number_integer && v.get<std::int64_t>() >= 0) return Kind::number_unsigned;
    return v.type();
  };
  if (kind(a) != kind(b)) return false;
  switch (kind(a)) {
    case Kind::number_unsigned: return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    case Kind::number_integer: return a.get<std::int64_t>() == b.get<std::int64_t>();
    case Kind::number_float: return a.get<double>() == b.get<double>();
    case Kind::array:
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!json_equal(a[i], b[i])) return false;
      return true;
    case Kind::object: {
      // nlohmann::json keeps object keys sorted, so both sides are visited in ascending order.
      if (a.size() != b.size()) return false;
      // Only a is checked for its end; the equal sizes tested before keep y within b.
      for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
        if (x.key() != y.key() || !json_equal(*x, *y)) return false;
      return true;
    }
    // Null, booleans and strings have no number type to tell apart, so the library comparison
    // serves.
    default: return a == b;
  }
}

// "Control" and "Arrow" are rewritten after folding, so case, spaces and underscores do not
// matter: "Down_Arrow" becomes "down" and "CONTROL" becomes "ctrl".
std::optional<std::string_view> canonical_key_name(std::string_view name) {
  std::string normal = strip_and_fold(name);
  replace_all(normal, "control", "ctrl");
  replace_all(normal, "arrow", "");
  // Table entries are only stripped and folded, not rewritten, so an entry spelled with "control"
  // or "arrow" would not match its own name. An empty result means the name is unknown.
  for (std::string_view canonical : canonical_key_names)
    if (strip_and_fold(canonical) == normal) return canonical;
  return std::nullopt;
}

// These are the code points with the Unicode White_Space property. The zero-width space U+200B and
// the byte order mark U+FEFF lack it, so they stay in a name and keep it from matching.
bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace penwright::automation
