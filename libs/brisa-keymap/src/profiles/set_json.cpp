// Writing a shortcut set as its JSON file: sorted members, two-blank indentation, UTF-8 kept.
#include <array>

#include "brisa-keymap/set_file.hpp"
#include "../utf8.hpp"

namespace brisa::keymap {
namespace {

// Writes a shortcut set as JSON by appending to one string. set_to_json finds the table by name
// and set_file_text writes the frame around it, with compact_form choosing between an object of
// single texts and a list of commands with their keys. All names, ids and texts pass through
// append_string, which does the escaping.
constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                       '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

// A JSON string: quote, backslash and U+0000..U+001F escaped, everything else as UTF-8 (malformed
// sequences as U+FFFD).
void append_string(std::string& out, std::string_view text) {
  out += '"';
  // Start of the plain bytes not copied yet; they are appended in one piece when a special
  // character or the end is reached.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    out.append(text.data() + run, i - run);
    if (c >= 0x80) {
      const std::size_t start = i;
      const char32_t decoded = detail::next_char(text, i);
      // next_char has moved i past the sequence. U+FFFD can mean malformed input or a real U+FFFD
      // in the text, and the source bytes tell the two apart.
      if (decoded == U'\uFFFD' && text.compare(start, 3, "\xEF\xBF\xBD") != 0) {
        out += "\xEF\xBF\xBD";
      } else {
        out.append(text.data() + start, i - start);
      }
    } else {
      ++i;
      out += '\\';
      switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '\b': out += 'b'; break;
        case '\f': out += 'f'; break;
        case '\n': out += 'n'; break;
        case '\r': out += 'r'; break;
        case '\t': out += 't'; break;
        default:
          out += "u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
      }
    }
    run = i;
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

// The compact form has room for one text per command and writes a command without texts as "". A
// blank text would look the same, so it forces the list form, as does a second text. One such
// command decides for the whole table.
bool compact_form(const KeymapOverrides& table) {
  for (const auto& [id, texts] : table.overrides) {
    if (texts.size() > 1) return false;
    if (texts.size() == 1 && detail::trim(texts[0]).empty()) return false;
  }
  return true;
}

void append_compact(std::string& out, const KeymapOverrides& table) {
  // An empty table counts as compact, so append_list is not called with one.
  if (table.overrides.empty()) {
    out += "{}";
    return;
  }
  out += "{\n";
  bool first = true;
  for (const auto& [id, texts] : table.overrides) {
    if (!first) out += ",\n";
    first = false;
    indent(out, 2);
    append_string(out, id);
    out += ": ";
    append_string(out, texts.empty() ? std::string_view() : std::string_view(texts[0]));
  }
  out += "\n  }";
}

void append_list(std::string& out, const KeymapOverrides& table) {
  out += "[\n";
  bool first = true;
  for (const auto& [id, texts] : table.overrides) {
    if (!first) out += ",\n";
    first = false;
    out += "    {\n      \"command\": ";
    append_string(out, id);
    out += ",\n      \"keys\": ";
    if (texts.empty()) {
      out += "[]";
    } else {
      out += "[\n";
      for (std::size_t k = 0; k < texts.size(); ++k) {
        if (k > 0) out += ",\n";
        indent(out, 4);
        append_string(out, texts[k]);
      }
      out += "\n      ]";
    }
    out += "\n    }";
  }
  out += "\n  ]";
}

}  // namespace

std::string set_file_text(std::string_view name, const KeymapOverrides& table) {
  std::string out;
  // Only an estimate to save reallocations: a 4-byte name and 100 commands reserve 96 + 4 + 6400 =
  // 6500 bytes.
  out.reserve(96 + name.size() + table.overrides.size() * 64);
  out += "{\n  \"format\": \"brisa-keymap\",\n  \"name\": ";
  append_string(out, name);
  out += ",\n  \"overrides\": ";
  if (compact_form(table)) {
    append_compact(out, table);
  } else {
    append_list(out, table);
  }
  out += ",\n  \"version\": 1\n}";
  return out;
}

SetResult<std::string> set_to_json(const SetStore& store, std::string_view name, Builtins builtins) {
  // Names are compared exactly, case included, and custom sets are searched before built-in ones.
  if (const auto it = store.custom.find(std::string(name)); it != store.custom.end())
    return set_file_text(name, it->second);
  for (const BuiltinSet& b : builtins)
    if (b.name == name) return set_file_text(name, b.overrides);
  return std::unexpected(SetError{SetError::NotFound, 0});
}

}  // namespace brisa::keymap
