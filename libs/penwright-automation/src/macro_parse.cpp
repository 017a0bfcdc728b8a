// parse_macro: literals, instruction lines split into words, arguments by kind, blocks on a stack.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <brisa-json/reader.hpp>
#include <brisa-json/sorted_value.hpp>

#include "penwright-automation/macro_text.hpp"
#include "penwright-automation/simple_ops.hpp"
#include "ascii.hpp"
#include "utf8.hpp"

namespace penwright::automation {

std::string MacroParseError::text() const { return fmt::format("line {}: {}", line, message); }

namespace {

// A word of an instruction line. `text` views the line, or `decoded` for a quoted word with
// escapes; `decoded` keeps its buffer from line to line.
struct Word {
  std::string_view text;
  bool quoted = false;
  bool escaped = false;
  std::string decoded;
};

struct Block {
  bool is_if = true;
  MacroCondition condition;
  MacroSteps then_steps;
  std::optional<MacroSteps> else_steps;
  std::uint64_t count = 0;
  std::uint64_t line = 0;
};

// A failure of an instruction line; the parser adds the name prefix and the line.
struct Fail {
  std::string message;
};

constexpr bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// What a byte is to an instruction line.
enum ByteKind : std::uint8_t { word_byte, blank_byte, quote_byte, line_feed, high_byte };
constexpr std::array<ByteKind, 256> byte_kinds = [] {
  std::array<ByteKind, 256> table{};
  for (char c : std::string_view("\t\v\f\r ")) table[static_cast<unsigned char>(c)] = blank_byte;
  table['\n'] = line_feed;
  table['"'] = quote_byte;
  for (std::size_t c = 0x80; c < 0x100; ++c) table[c] = high_byte;
  return table;
}();

constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;

// The high bit of each byte of `word` that equals `byte`; a byte can be marked wrongly only by a
// borrow from a lower byte marked rightly, so the lowest mark is exact.
constexpr std::uint64_t bytes_equal(std::uint64_t word, char byte) {
  const std::uint64_t x = word ^ (ones * static_cast<unsigned char>(byte));
  return (x - ones) & ~x & highs;
}

// The offset of the lowest marked byte of eight read from `at`, or 8 (where the first byte read is
// not the lowest, always 8, and callers go byte by byte).
template <class Marks>
std::size_t first_marked(const char* at, Marks marks) {
  if constexpr (std::endian::native != std::endian::little) return 8;
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  const std::uint64_t m = marks(word);
  return m == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(m)) / 8;
}

// The text up to the line feed after offset i, as far as the character at i can reach: a
// multi-byte character is read within its line only.
std::string_view line_at(std::string_view text, std::size_t i) {
  const std::size_t limit = std::min(text.size(), i + 4);
  std::size_t end = i;
  while (end < limit && text[end] != '\n') ++end;
  return text.substr(0, end);
}

// The length of the non-ASCII white-space character at i, or 0.
std::size_t unicode_white_space_length(std::string_view line, std::size_t i) {
  return is_unicode_white_space(utf8_decode_at(line, i)) ? utf8_length_at(line, i) : 0;
}

// The end of the unquoted word starting at i: the next white space, quote, line feed or end.
std::size_t unquoted_word_end(std::string_view text, std::size_t i) {
  for (;;) {
    // Eight bytes at a time up to a byte below '!', a quote or a byte from 0x80.
    while (i + 8 <= text.size()) {
      const std::size_t at = first_marked(text.data() + i, [](std::uint64_t w) {
        return ((((w - ones * 0x21) & ~w) | w) & highs) | bytes_equal(w, '"');
      });
      i += at;
      if (at < 8) break;
    }
    if (i >= text.size()) return i;
    const ByteKind kind = byte_kinds[static_cast<unsigned char>(text[i])];
    if (kind == word_byte) {
      ++i;
    } else if (kind != high_byte) {
      return i;
    } else {
      const std::string_view line = line_at(text, i);
      if (unicode_white_space_length(line, i) != 0) return i;
      i += utf8_length_at(line, i);
    }
  }
}

// Reads the quoted word whose opening quote is at i; answers the offset after its closing quote.
// A word without escapes stays a view of the text.
std::expected<std::size_t, std::string> quoted_word(std::string_view text, std::size_t i, Word& word) {
  word.quoted = true;
  const std::size_t start = ++i;
  const auto unterminated = [] { return std::unexpected(std::string("unterminated string")); };
  for (;;) {
    std::size_t run = i;
    for (;;) {
      while (run + 8 <= text.size()) {
        const std::size_t at = first_marked(text.data() + run, [](std::uint64_t w) {
          return bytes_equal(w, '"') | bytes_equal(w, '\\') | bytes_equal(w, '\n');
        });
        run += at;
        if (at < 8) break;
      }
      if (run >= text.size() || text[run] == '"' || text[run] == '\\' || text[run] == '\n') break;
      ++run;
    }
    if (word.escaped) word.decoded.append(text.data() + i, run - i);
    i = run;
    if (i >= text.size() || text[i] == '\n') return unterminated();
    if (text[i] == '"') {
      if (!word.escaped) word.text = std::string_view(text.data() + start, i - start);
      return i + 1;
    }
    if (i + 1 >= text.size() || text[i + 1] == '\n') return unterminated();
    if (!word.escaped) {
      word.escaped = true;
      word.decoded.assign(text.data() + start, i - start);
    }
    switch (text[i + 1]) {
      case '"': word.decoded += '"'; break;
      case '\\': word.decoded += '\\'; break;
      case 'n': word.decoded += '\n'; break;
      case 'r': word.decoded += '\r'; break;
      case 't': word.decoded += '\t'; break;
      default: {
        const std::string_view line = line_at(text, i + 1);
        return std::unexpected(fmt::format("unknown escape \\{}", line.substr(i + 1, utf8_length_at(line, i + 1))));
      }
    }
    i += 2;
  }
}

// Splits the instruction line at `pos` into words, up to its line feed or the end of the text,
// where it leaves `pos`; trailing white space is ignored. Answers the number of words. `words`
// only grows, so its room and its decoding buffers are kept from line to line.
std::expected<std::size_t, std::string> split_words(std::string_view text, std::size_t& pos, std::vector<Word>& words) {
  std::size_t count = 0;
  bool escaped = false;
  std::size_t i = pos;
  while (i < text.size()) {
    const ByteKind kind = byte_kinds[static_cast<unsigned char>(text[i])];
    if (kind == line_feed) break;
    if (kind == blank_byte) {
      ++i;
      continue;
    }
    if (kind == high_byte)
      if (const std::size_t blank = unicode_white_space_length(line_at(text, i), i)) {
        i += blank;
        continue;
      }
    if (count == words.size()) words.emplace_back();
    Word& word = words[count++];
    word.quoted = false;
    word.escaped = false;
    if (kind == quote_byte) {
      auto end = quoted_word(text, i, word);
      if (!end) return std::unexpected(std::move(end.error()));
      i = *end;
      escaped = escaped || word.escaped;
    } else {
      const std::size_t start = i;
      i = unquoted_word_end(text, i);
      word.text = std::string_view(text.data() + start, i - start);
    }
  }
  pos = i;
  // Only now: growing `words` moves the decoding buffers.
  if (escaped)
    for (std::size_t k = 0; k < count; ++k)
      if (words[k].escaped) words[k].text = words[k].decoded;
  return count;
}

std::optional<std::int64_t> decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text[0] == '+') return std::nullopt;
  const std::string_view digits = text[0] == '-' ? text.substr(1) : text;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The arguments of one instruction line, read by kind.
class Arguments {
 public:
  explicit Arguments(std::span<const Word> words) : words_(words) {}
  bool left() const { return next_ < words_.size(); }

  std::expected<std::string_view, Fail> view() {
    if (!left()) return std::unexpected(Fail{"missing argument"});
    return words_[next_++].text;
  }
  std::expected<std::string, Fail> text() {
    auto word = view();
    if (!word) return std::unexpected(std::move(word.error()));
    return std::string(*word);
  }
  std::expected<std::int64_t, Fail> number() {
    if (!left()) return std::unexpected(Fail{"missing number"});
    const Word& w = words_[next_++];
    if (w.quoted) return std::unexpected(Fail{fmt::format("expected a number, found \"{}\"", w.text)});
    const auto value = decimal(w.text);
    if (!value) return std::unexpected(Fail{fmt::format("expected a number, found {}", w.text)});
    return *value;
  }
  std::expected<std::uint64_t, Fail> non_negative() {
    auto value = number();
    if (!value) return std::unexpected(value.error());
    if (*value < 0) return std::unexpected(Fail{"expected a non-negative number"});
    return static_cast<std::uint64_t>(*value);
  }
  std::expected<char32_t, Fail> character() {
    static const std::string bad = "expected a quoted character or code point";
    if (!left()) return std::unexpected(Fail{bad});
    const Word& w = words_[next_++];
    if (w.quoted) {
      if (w.text.empty() || utf8_length_at(w.text, 0) != w.text.size()) return std::unexpected(Fail{bad});
      return utf8_decode_at(w.text, 0);
    }
    std::string_view digits = w.text;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF))
      return std::unexpected(Fail{fmt::format("{}, found {}", bad, w.text)});
    return static_cast<char32_t>(value);
  }
  template <class Flags, std::size_t N>
  std::expected<Flags, Fail> flags(const std::array<std::pair<std::string_view, bool Flags::*>, N>& names) {
    Flags flags;
    while (left() && !words_[next_].quoted) {
      const std::string_view word = words_[next_].text;
      bool found = false;
      for (const auto& [name, member] : names)
        if (name == word) {
          flags.*member = true;
          found = true;
        }
      if (!found) return std::unexpected(Fail{fmt::format("unknown flag {}", word)});
      ++next_;
    }
    return flags;
  }
  // Every word left, joined with single spaces.
  std::string rest() {
    std::string joined;
    for (; next_ < words_.size(); ++next_) {
      if (!joined.empty()) joined += ' ';
      joined += words_[next_].text;
    }
    return joined;
  }
  std::expected<void, Fail> end() const {
    if (left()) return std::unexpected(Fail{"too many arguments"});
    return {};
  }

 private:
  std::span<const Word> words_;
  std::size_t next_ = 1;
};

#define TRY(var, expr)                                   \
  auto var##_result = (expr);                            \
  if (!var##_result) return std::unexpected(var##_result.error()); \
  auto var = std::move(*var##_result)

constexpr std::array<std::pair<std::string_view, bool FindFlags::*>, 9> find_flag_names{{
    {"MatchCase", &FindFlags::MatchCase}, {"MatchWord", &FindFlags::MatchWord}, {"RegExp", &FindFlags::RegExp},
    {"Up", &FindFlags::Up}, {"Select", &FindFlags::Select}, {"PreserveCase", &FindFlags::PreserveCase},
    {"All", &FindFlags::All}, {"InSelection", &FindFlags::InSelection}, {"AllFiles", &FindFlags::AllFiles}}};
constexpr std::array<std::pair<std::string_view, bool FilesFlags::*>, 12> files_flag_names{{
    {"MatchCase", &FilesFlags::MatchCase}, {"MatchWord", &FilesFlags::MatchWord}, {"RegExp", &FilesFlags::RegExp},
    {"Recursive", &FilesFlags::Recursive}, {"IgnoreHidden", &FilesFlags::IgnoreHidden},
    {"Unicode", &FilesFlags::Unicode}, {"OpenFiles", &FilesFlags::OpenFiles}, {"Favorites", &FilesFlags::Favorites},
    {"ProjectFiles", &FilesFlags::ProjectFiles}, {"Output", &FilesFlags::Output},
    {"NotMatching", &FilesFlags::NotMatching}, {"PreserveCase", &FilesFlags::PreserveCase}}};

// What the first word of an instruction line names.
enum class Op : std::uint8_t {
  Unknown, Else, EndIf, EndLoop, Loop, If, Simple, ExitLoop,
  ClearClipboard, Clipboard, CloseFile, NewFile, Save, SaveAll, Open, SaveAs, ColumnInsert, ColumnInsertNum,
  ColumnCut, ColumnDelete, HexInsert, HexDelete, InsertMode, OverStrikeMode, StartSelect, EndSelect, LegacyReOn,
  UnixReOn, PerlReOn, ExitMacro, Key, GotoLine, GotoLineSelect, GotoPage, GotoPageSelect, GotoBookmark,
  GotoBookmarkSelect, Find, Replace, FindInFiles, ReplInFiles, GetString, GetValue, Template, RunTool, PlayMacro,
  Command
};

// The instruction table's names, A–Z folded.
constexpr std::array<std::pair<std::string_view, Op>, 39> instruction_names{{
    {"clearclipboard", Op::ClearClipboard}, {"clipboard", Op::Clipboard}, {"closefile", Op::CloseFile},
    {"newfile", Op::NewFile}, {"save", Op::Save}, {"saveall", Op::SaveAll}, {"open", Op::Open},
    {"saveas", Op::SaveAs}, {"columninsert", Op::ColumnInsert}, {"columninsertnum", Op::ColumnInsertNum},
    {"columncut", Op::ColumnCut}, {"columndelete", Op::ColumnDelete}, {"hexinsert", Op::HexInsert},
    {"hexdelete", Op::HexDelete}, {"insertmode", Op::InsertMode}, {"overstrikemode", Op::OverStrikeMode},
    {"startselect", Op::StartSelect}, {"endselect", Op::EndSelect}, {"legacyreon", Op::LegacyReOn},
    {"unixreon", Op::UnixReOn}, {"perlreon", Op::PerlReOn}, {"exitmacro", Op::ExitMacro}, {"key", Op::Key},
    {"gotoline", Op::GotoLine}, {"gotolineselect", Op::GotoLineSelect}, {"gotopage", Op::GotoPage},
    {"gotopageselect", Op::GotoPageSelect}, {"gotobookmark", Op::GotoBookmark},
    {"gotobookmarkselect", Op::GotoBookmarkSelect}, {"find", Op::Find}, {"replace", Op::Replace},
    {"findinfiles", Op::FindInFiles}, {"replinfiles", Op::ReplInFiles}, {"getstring", Op::GetString},
    {"getvalue", Op::GetValue}, {"template", Op::Template}, {"runtool", Op::RunTool},
    {"playmacro", Op::PlayMacro}, {"command", Op::Command}}};

// A name, A–Z folded, zero-padded to four eight-byte words.
using FoldedName = std::array<std::uint64_t, 4>;

struct Keyword {
  std::size_t length = 0;
  FoldedName name{};
  Op op = Op::Unknown;
  std::uint8_t index = 0;  // the condition kind, or the simple operation's row
};

// Every name an instruction line may start with, in a small open hash table of folded names, so
// that a line's name is found with one hash and mostly one comparison.
class Keywords {
 public:
  static constexpr std::size_t longest = 31;

  Keywords() {
    // In the order the names are tried; where two rows fold alike the earlier wins.
    add("else", Op::Else);
    add("endif", Op::EndIf);
    add("endloop", Op::EndLoop);
    add("loop", Op::Loop);
    for (std::size_t i = 0; i < condition_keywords.size(); ++i) add(condition_keywords[i], Op::If, i);
    const auto simple = simple_operations();
    for (std::size_t i = 0; i < simple.size(); ++i) add(simple[i].keyword, Op::Simple, i);
    add("exitloop", Op::ExitLoop);
    for (const auto& [name, op] : instruction_names) add(name, op);
  }

  // The row of a name as written, or null.
  const Keyword* find(std::string_view written) const {
    if (written.size() > longest) return nullptr;
    const FoldedName name = folded(written);
    for (std::size_t slot = slot_of(name, written.size());; slot = (slot + 1) % slot_count) {
      if (slots_[slot] == 0) return nullptr;
      const Keyword& row = rows_[slots_[slot] - 1];
      if (row.length == written.size() && row.name == name) return &row;
    }
  }

 private:
  static constexpr std::size_t slot_count = 512;  // several times the rows, so probes stay short

  static FoldedName folded(std::string_view written) {
    FoldedName name{};
    std::memcpy(name.data(), written.data(), written.size());
    for (std::size_t at = 0; at * 8 < written.size(); ++at) name[at] = fold_eight(name[at]);
    return name;
  }
  // Folds A–Z in eight bytes at once; bytes from 0x80 stay as they are.
  static std::uint64_t fold_eight(std::uint64_t word) {
    constexpr std::uint64_t low7 = ~highs;
    // Seven-bit sums cannot carry into the next byte.
    const std::uint64_t at_least_a = (word & low7) + ones * (0x80 - 'A');
    const std::uint64_t above_z = (word & low7) + ones * (0x80 - 'Z' - 1);
    return word | ((at_least_a & ~above_z & ~word & highs) >> 2);
  }
  static std::size_t slot_of(const FoldedName& name, std::size_t length) {
    std::uint64_t hash = length * 0x9E3779B97F4A7C15ull;
    for (const std::uint64_t word : name) hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(hash >> 55) % slot_count;
  }
  void add(std::string_view name, Op op, std::size_t index = 0) {
    if (name.size() > longest || rows_.size() >= 255) std::abort();
    if (find(name)) return;
    rows_.push_back({name.size(), folded(name), op, static_cast<std::uint8_t>(index)});
    std::size_t slot = slot_of(rows_.back().name, name.size());
    while (slots_[slot] != 0) slot = (slot + 1) % slot_count;
    slots_[slot] = static_cast<std::uint8_t>(rows_.size());
  }

  std::vector<Keyword> rows_;
  std::array<std::uint8_t, slot_count> slots_{};  // a row's number from 1, or 0 for a free slot
};

const Keywords& keywords() {
  static const Keywords table;
  return table;
}

// The canonical key name of a Key instruction's words; a name written canonically is taken as is.
std::optional<std::string_view> key_name(std::string_view joined) {
  for (std::string_view canonical : canonical_key_names)
    if (canonical == joined) return canonical;
  return canonical_key_name(joined);
}

// Adds the step of the instruction table (not a block word, condition or simple operation) to `out`.
std::expected<void, Fail> instruction(Op op, Arguments& a, MacroSteps& out) {
  using namespace steps;
  const auto done = [&](auto step) -> std::expected<void, Fail> {
    if (auto end = a.end(); !end) return std::unexpected(end.error());
    out.emplace_back(std::move(step));
    return {};
  };
  switch (op) {
    case Op::ClearClipboard: return done(ClearClipboard{});
    case Op::Clipboard: {
      TRY(slot, a.non_negative());
      if (slot > 9) return std::unexpected(Fail{"clipboard slot must be 0\u20139"});
      return done(Clipboard{static_cast<std::uint8_t>(slot)});
    }
    case Op::CloseFile: return done(CloseFile{});
    case Op::NewFile: return done(NewFile{});
    case Op::Save: return done(Save{});
    case Op::SaveAll: return done(SaveAll{});
    case Op::Open: { TRY(path, a.text()); return done(Open{std::move(path)}); }
    case Op::SaveAs: { TRY(path, a.text()); return done(SaveAs{std::move(path)}); }
    case Op::ColumnInsert: { TRY(text, a.text()); return done(ColumnInsert{std::move(text)}); }
    case Op::ColumnInsertNum: {
      TRY(start, a.number());
      TRY(increment, a.number());
      TRY(zeros, a.number());
      TRY(base, a.number());
      if (base != 10 && base != 16) return std::unexpected(Fail{"base must be 10 or 16"});
      return done(ColumnInsertNum{start, increment, zeros != 0, base == 16});
    }
    case Op::ColumnCut: { TRY(n, a.non_negative()); return done(ColumnCut{n}); }
    case Op::ColumnDelete: { TRY(n, a.non_negative()); return done(ColumnDelete{n}); }
    case Op::HexInsert: { TRY(n, a.non_negative()); return done(HexInsert{n}); }
    case Op::HexDelete: { TRY(n, a.non_negative()); return done(HexDelete{n}); }
    case Op::InsertMode: return done(InsertMode{});
    case Op::OverStrikeMode: return done(OverStrikeMode{});
    case Op::StartSelect: return done(StartSelect{});
    case Op::EndSelect: return done(EndSelect{});
    case Op::LegacyReOn: return done(LegacyReOn{});
    case Op::UnixReOn: return done(UnixReOn{});
    case Op::PerlReOn: return done(PerlReOn{});
    case Op::ExitMacro: return done(ExitMacro{});
    case Op::Key: {
      const std::string joined = a.rest();
      const auto key = key_name(joined);
      if (!key) return std::unexpected(Fail{fmt::format("unsupported key {}", joined)});
      return done(Key{*key});
    }
    case Op::GotoLine:
    case Op::GotoLineSelect: {
      TRY(line, a.non_negative());
      std::uint64_t column = 0;
      if (a.left()) {
        TRY(c, a.non_negative());
        column = c;
      }
      return done(GotoLine{line, column, op == Op::GotoLineSelect});
    }
    case Op::GotoPage:
    case Op::GotoPageSelect: {
      TRY(page, a.non_negative());
      return done(GotoPage{page, op == Op::GotoPageSelect});
    }
    case Op::GotoBookmark:
    case Op::GotoBookmarkSelect: {
      TRY(index, a.number());
      return done(GotoBookmark{index, op == Op::GotoBookmarkSelect});
    }
    case Op::Find: {
      TRY(flags, a.flags<FindFlags>(find_flag_names));
      TRY(query, a.text());
      return done(Find{std::move(query), flags});
    }
    case Op::Replace: {
      TRY(flags, a.flags<FindFlags>(find_flag_names));
      TRY(first, a.text());
      if (!a.left()) return done(Replace{std::move(first), std::nullopt, flags});
      TRY(second, a.text());
      return done(Replace{std::move(second), std::move(first), flags});
    }
    case Op::FindInFiles:
    case Op::ReplInFiles: {
      TRY(flags, a.flags<FilesFlags>(files_flag_names));
      TRY(folder, a.text());
      TRY(patterns, a.text());
      TRY(query, a.text());
      if (op == Op::FindInFiles) return done(FindInFiles{std::move(folder), std::move(patterns), std::move(query), flags});
      TRY(replacement, a.text());
      return done(
          ReplInFiles{std::move(folder), std::move(patterns), std::move(query), std::move(replacement), flags});
    }
    case Op::GetString: { TRY(prompt, a.text()); return done(GetString{std::move(prompt)}); }
    case Op::GetValue: { TRY(prompt, a.text()); return done(GetValue{std::move(prompt)}); }
    case Op::Template: { TRY(index, a.non_negative()); return done(Template{index}); }
    case Op::RunTool: { TRY(tool, a.text()); return done(RunTool{std::move(tool)}); }
    case Op::PlayMacro: {
      TRY(count, a.non_negative());
      if (count == 0 || count > 0xFFFFFFFFu) return std::unexpected(Fail{"repetitions must be at least 1"});
      TRY(macro, a.text());
      return done(PlayMacro{std::move(macro), static_cast<std::uint32_t>(count)});
    }
    case Op::Command: {
      TRY(id, a.text());
      nlohmann::json params;
      if (a.left()) {
        TRY(text, a.view());
        auto value = brisa::json::read_sorted_json_value(text);
        if (!value) return std::unexpected(Fail{"parameters are not JSON: " + value.error().text()});
        params = std::move(*value);
      }
      return done(Command{std::move(id), std::move(params)});
    }
    case Op::Unknown:
    case Op::Else:
    case Op::EndIf:
    case Op::EndLoop:
    case Op::Loop:
    case Op::If:
    case Op::Simple:
    case Op::ExitLoop: break;
  }
  // The block words, conditions and simple operations are taken before the table.
  std::abort();
}

std::expected<MacroCondition, Fail> condition(MacroCondition::Kind kind, Arguments& a) {
  MacroCondition c;
  c.kind = kind;
  using K = MacroCondition::Kind;
  if (c.kind == K::IfCharIs || c.kind == K::IfCharGt) {
    TRY(ch, a.character());
    c.character = ch;
  } else if (c.kind == K::IfColNum || c.kind == K::IfColNumGt) {
    TRY(n, a.non_negative());
    c.number = n;
  } else if (c.kind == K::IfExtIs || c.kind == K::IfNameIs) {
    TRY(text, a.text());
    if (c.kind == K::IfExtIs) text.erase(0, text.find_first_not_of('.') == std::string::npos ? text.size() : text.find_first_not_of('.'));
    c.text = std::move(text);
  }
  if (auto end = a.end(); !end) return std::unexpected(end.error());
  return c;
}

#undef TRY

// The line feeds in `text`, eight bytes at a time.
std::size_t count_line_feeds(std::string_view text) {
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full, ones = 0x0101010101010101ull;
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    const std::uint64_t x = word ^ (ones * '\n');
    // The high bit of each byte of x that is zero, exactly (no borrow between bytes).
    count += static_cast<std::size_t>(std::popcount(~(((x & low7) + low7) | x | low7)));
  }
  return count + static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), '\n'));
}

// The terminal quote of a literal opened at `open`, in one pass: the first quote after which only
// blanks stand up to the line feed or the end of the text; npos when there is none. (A plain offset:
// an optional, stored in two parts and read back whole, stalled every literal.)
std::size_t terminal_quote(std::string_view text, std::size_t open) {
  constexpr std::size_t none = std::string_view::npos;
  std::size_t candidate = none;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      candidate = i;
    } else if (c == '\n') {
      if (candidate != none) return candidate;
    } else if (!is_blank_byte(c)) {
      candidate = none;
    }
  }
  return candidate;
}

}  // namespace

std::expected<MacroSteps, MacroParseError> parse_macro(std::string_view text) {
  using namespace steps;
  MacroSteps root;
  // Each step takes a line of at least one byte besides its line feed (a literal "" takes two), so
  // neither bound is ever short: reserving saves growing a long list step by step, which would move
  // and first-touch every step again. Untouched room costs no memory.
  const std::size_t lines = count_line_feeds(text) + 1;
  root.reserve(std::min(lines, text.size() / 2 + 1));
  const Keywords& names = keywords();
  std::vector<Block> stack;
  std::vector<Word> words;
  std::uint64_t line = 1;
  // The list the next step goes to.
  const auto steps_here = [&]() -> MacroSteps& {
    if (stack.empty()) return root;
    Block& b = stack.back();
    return b.else_steps ? *b.else_steps : b.then_steps;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (is_blank_byte(c)) {
      ++pos;
      continue;
    }
    if (c == '\n') {
      ++line;
      ++pos;
      continue;
    }
    if (c == '"') {
      const std::size_t close = terminal_quote(text, pos);
      if (close == std::string_view::npos)
        return std::unexpected(MacroParseError{"quoted literal has no terminal closing quote", line});
      const std::string_view content = text.substr(pos + 1, close - pos - 1);
      steps_here().emplace_back(Text{std::string(content)});
      line += count_line_feeds(content);
      pos = close + 1;
      continue;
    }
    const auto split = split_words(text, pos, words);
    if (!split) return std::unexpected(MacroParseError{split.error(), line});
    if (*split == 0 || words.front().quoted)
      return std::unexpected(MacroParseError{"expected an instruction name", line});
    const std::string_view written = words.front().text;
    const Keyword* keyword = names.find(written);
    const Op op = keyword ? keyword->op : Op::Unknown;
    const auto fail = [&](std::string_view message) {
      return std::unexpected(MacroParseError{fmt::format("{}: {}", written, message), line});
    };
    Arguments a(std::span<const Word>(words.data(), *split));
    if (op == Op::Else || op == Op::EndIf || op == Op::EndLoop) {
      if (a.left()) return fail("too many arguments");
      if (op == Op::Else) {
        if (stack.empty() || !stack.back().is_if) return fail("Else without If");
        if (stack.back().else_steps) return fail("second Else for one If");
        stack.back().else_steps.emplace();
        continue;
      }
      if (stack.empty()) return fail(op == Op::EndIf ? "EndIf without If" : "EndLoop without Loop");
      if (op == Op::EndIf && !stack.back().is_if) return fail("EndIf closes a Loop; expected EndLoop");
      if (op == Op::EndLoop && stack.back().is_if) return fail("EndLoop closes an If; expected EndIf");
      Block block = std::move(stack.back());
      stack.pop_back();
      if (block.is_if)
        steps_here().emplace_back(If{std::move(block.condition), std::move(block.then_steps), std::move(block.else_steps)});
      else
        steps_here().emplace_back(Loop{block.count, std::move(block.then_steps)});
      continue;
    }
    const bool names_if = written.size() >= 2 && ascii_lower(written[0]) == 'i' && ascii_lower(written[1]) == 'f';
    if (op == Op::Loop || names_if) {
      Block block;
      block.line = line;
      if (!names_if) {
        block.is_if = false;
        auto count = a.non_negative();
        if (!count) return fail(count.error().message);
        if (auto end_check = a.end(); !end_check) return fail(end_check.error().message);
        block.count = *count;
      } else {
        if (op != Op::If) return fail("unknown condition");
        auto cond = condition(static_cast<MacroCondition::Kind>(keyword->index), a);
        if (!cond) return fail(cond.error().message);
        block.condition = std::move(*cond);
      }
      if (stack.size() >= max_block_depth) return fail("blocks nested more than 512 deep");
      stack.push_back(std::move(block));
      continue;
    }
    if (op == Op::Unknown) return fail("unknown instruction");
    if (op == Op::Simple) {
      if (a.left()) return fail("too many arguments");
      steps_here().emplace_back(Simple{simple_operations()[keyword->index].keyword});
      continue;
    }
    if (op == Op::ExitLoop) {
      if (a.left()) return fail("too many arguments");
      if (std::none_of(stack.begin(), stack.end(), [](const Block& b) { return !b.is_if; }))
        return fail("ExitLoop outside a Loop");
      steps_here().emplace_back(ExitLoop{});
      continue;
    }
    if (auto added = instruction(op, a, steps_here()); !added) return fail(added.error().message);
  }
  if (!stack.empty()) {
    const Block& b = stack.back();
    return std::unexpected(MacroParseError{b.is_if ? "If without EndIf" : "Loop without EndLoop", b.line});
  }
  return root;
}

}  // namespace penwright::automation
