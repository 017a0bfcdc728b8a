// parse_macro: literals, instruction lines split into words, arguments by kind, blocks on a stack.
#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <brisa-json/reader.hpp>

#include "penwright-automation/macro_text.hpp"
#include "penwright-automation/simple_ops.hpp"
#include "utf8.hpp"

namespace penwright::automation {

std::string MacroParseError::text() const { return fmt::format("line {}: {}", line, message); }

namespace {

using namespace steps;

struct Word {
  std::string text;
  bool quoted = false;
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

constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The length of the white-space character at i, or 0; ASCII without decoding.
std::size_t white_space_length(std::string_view line, std::size_t i) {
  const auto c = static_cast<unsigned char>(line[i]);
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20 ? 1 : 0;
  return is_unicode_white_space(utf8_decode_at(line, i)) ? utf8_length_at(line, i) : 0;
}

// Splits an instruction line (no line feed) into words; trailing white space is ignored.
// `words` is reused from line to line, so its room and its texts' buffers are kept.
std::expected<void, std::string> split_words(std::string_view line, std::vector<Word>& words) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    if (const std::size_t blank = white_space_length(line, i)) {
      i += blank;
      continue;
    }
    if (count == words.size()) words.emplace_back();
    Word& word = words[count++];
    word.text.clear();
    word.quoted = false;
    if (line[i] == '"') {
      word.quoted = true;
      ++i;
      for (;;) {
        if (i >= line.size()) return std::unexpected(std::string("unterminated string"));
        const std::size_t run = std::min(line.find_first_of("\"\\", i), line.size());
        word.text.append(line.substr(i, run - i));
        i = run;
        if (i >= line.size()) continue;
        if (line[i] == '"') {
          ++i;
          break;
        }
        if (i + 1 >= line.size()) return std::unexpected(std::string("unterminated string"));
        switch (line[i + 1]) {
          case '"': word.text += '"'; break;
          case '\\': word.text += '\\'; break;
          case 'n': word.text += '\n'; break;
          case 'r': word.text += '\r'; break;
          case 't': word.text += '\t'; break;
          default:
            return std::unexpected(
                fmt::format("unknown escape \\{}", line.substr(i + 1, utf8_length_at(line, i + 1))));
        }
        i += 2;
      }
    } else {
      const std::size_t start = i;
      while (i < line.size() && line[i] != '"' && white_space_length(line, i) == 0) i += utf8_length_at(line, i);
      word.text.assign(line.substr(start, i - start));
    }
  }
  words.resize(count);
  return {};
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

nlohmann::json to_json(const nlohmann::ordered_json& v) {
  if (v.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [k, e] : v.items()) out[k] = to_json(e);
    return out;
  }
  if (v.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& e : v) out.push_back(to_json(e));
    return out;
  }
  switch (v.type()) {
    case nlohmann::ordered_json::value_t::string: return v.get<std::string>();
    case nlohmann::ordered_json::value_t::boolean: return v.get<bool>();
    case nlohmann::ordered_json::value_t::number_unsigned: return v.get<std::uint64_t>();
    case nlohmann::ordered_json::value_t::number_integer: return v.get<std::int64_t>();
    case nlohmann::ordered_json::value_t::number_float: return v.get<double>();
    default: return nullptr;
  }
}

// The arguments of one instruction line, read by kind.
class Arguments {
 public:
  explicit Arguments(std::vector<Word>& words) : words_(words) {}
  bool left() const { return next_ < words_.size(); }

  std::expected<std::string, Fail> text() {
    if (!left()) return std::unexpected(Fail{"missing argument"});
    return std::move(words_[next_++].text);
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
      const std::string& word = words_[next_].text;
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
    for (; next_ < words_.size(); ++next_) joined += (joined.empty() ? "" : " ") + words_[next_].text;
    return joined;
  }
  std::expected<void, Fail> end() const {
    if (left()) return std::unexpected(Fail{"too many arguments"});
    return {};
  }

 private:
  std::vector<Word>& words_;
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

// A step of the instruction table (not a block word, condition or simple operation).
std::expected<std::optional<MacroStep>, Fail> instruction(std::string_view name, Arguments& a) {
  const auto done = [&](auto step) -> std::expected<std::optional<MacroStep>, Fail> {
    if (auto end = a.end(); !end) return std::unexpected(end.error());
    return MacroStep{std::move(step)};
  };
  if (name == "clearclipboard") return done(ClearClipboard{});
  if (name == "clipboard") {
    TRY(slot, a.non_negative());
    if (slot > 9) return std::unexpected(Fail{"clipboard slot must be 0\u20139"});
    return done(Clipboard{static_cast<std::uint8_t>(slot)});
  }
  if (name == "closefile") return done(CloseFile{});
  if (name == "newfile") return done(NewFile{});
  if (name == "save") return done(Save{});
  if (name == "saveall") return done(SaveAll{});
  if (name == "open") { TRY(path, a.text()); return done(Open{path}); }
  if (name == "saveas") { TRY(path, a.text()); return done(SaveAs{path}); }
  if (name == "columninsert") { TRY(text, a.text()); return done(ColumnInsert{text}); }
  if (name == "columninsertnum") {
    TRY(start, a.number());
    TRY(increment, a.number());
    TRY(zeros, a.number());
    TRY(base, a.number());
    if (base != 10 && base != 16) return std::unexpected(Fail{"base must be 10 or 16"});
    return done(ColumnInsertNum{start, increment, zeros != 0, base == 16});
  }
  if (name == "columncut") { TRY(n, a.non_negative()); return done(ColumnCut{n}); }
  if (name == "columndelete") { TRY(n, a.non_negative()); return done(ColumnDelete{n}); }
  if (name == "hexinsert") { TRY(n, a.non_negative()); return done(HexInsert{n}); }
  if (name == "hexdelete") { TRY(n, a.non_negative()); return done(HexDelete{n}); }
  if (name == "insertmode") return done(InsertMode{});
  if (name == "overstrikemode") return done(OverStrikeMode{});
  if (name == "startselect") return done(StartSelect{});
  if (name == "endselect") return done(EndSelect{});
  if (name == "legacyreon") return done(LegacyReOn{});
  if (name == "unixreon") return done(UnixReOn{});
  if (name == "perlreon") return done(PerlReOn{});
  if (name == "exitmacro") return done(ExitMacro{});
  if (name == "key") {
    const std::string joined = a.rest();
    const auto key = canonical_key_name(joined);
    if (!key) return std::unexpected(Fail{fmt::format("unsupported key {}", joined)});
    return done(Key{*key});
  }
  if (name == "gotoline" || name == "gotolineselect") {
    TRY(line, a.non_negative());
    std::uint64_t column = 0;
    if (a.left()) {
      TRY(c, a.non_negative());
      column = c;
    }
    return done(GotoLine{line, column, name == "gotolineselect"});
  }
  if (name == "gotopage" || name == "gotopageselect") {
    TRY(page, a.non_negative());
    return done(GotoPage{page, name == "gotopageselect"});
  }
  if (name == "gotobookmark" || name == "gotobookmarkselect") {
    TRY(index, a.number());
    return done(GotoBookmark{index, name == "gotobookmarkselect"});
  }
  if (name == "find") {
    TRY(flags, a.flags<FindFlags>(find_flag_names));
    TRY(query, a.text());
    return done(Find{query, flags});
  }
  if (name == "replace") {
    TRY(flags, a.flags<FindFlags>(find_flag_names));
    TRY(first, a.text());
    if (!a.left()) return done(Replace{first, std::nullopt, flags});
    TRY(second, a.text());
    return done(Replace{second, first, flags});
  }
  if (name == "findinfiles" || name == "replinfiles") {
    TRY(flags, a.flags<FilesFlags>(files_flag_names));
    TRY(folder, a.text());
    TRY(patterns, a.text());
    TRY(query, a.text());
    if (name == "findinfiles") return done(FindInFiles{folder, patterns, query, flags});
    TRY(replacement, a.text());
    return done(ReplInFiles{folder, patterns, query, replacement, flags});
  }
  if (name == "getstring") { TRY(prompt, a.text()); return done(GetString{prompt}); }
  if (name == "getvalue") { TRY(prompt, a.text()); return done(GetValue{prompt}); }
  if (name == "template") { TRY(index, a.non_negative()); return done(Template{index}); }
  if (name == "runtool") { TRY(tool, a.text()); return done(RunTool{tool}); }
  if (name == "playmacro") {
    TRY(count, a.non_negative());
    if (count == 0 || count > 0xFFFFFFFFu) return std::unexpected(Fail{"repetitions must be at least 1"});
    TRY(macro, a.text());
    return done(PlayMacro{macro, static_cast<std::uint32_t>(count)});
  }
  if (name == "command") {
    TRY(id, a.text());
    nlohmann::json params;
    if (a.left()) {
      TRY(text, a.text());
      auto value = brisa::json::read_json_value(text);
      if (!value) return std::unexpected(Fail{"parameters are not JSON: " + value.error().text()});
      params = to_json(*value);
    }
    return done(Command{id, std::move(params)});
  }
  return std::optional<MacroStep>();
}

std::expected<MacroCondition, Fail> condition(std::string_view name, Arguments& a) {
  MacroCondition c;
  std::size_t index = 0;
  while (index < condition_keywords.size() && lower_ascii(condition_keywords[index]) != name) ++index;
  if (index == condition_keywords.size()) return std::unexpected(Fail{"unknown condition"});
  c.kind = static_cast<MacroCondition::Kind>(index);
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

// The terminal quote of a literal opened at `open`, in one pass: the first quote after which only
// blanks stand up to the line feed or the end of the text.
std::optional<std::size_t> terminal_quote(std::string_view text, std::size_t open) {
  std::optional<std::size_t> candidate;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      candidate = i;
    } else if (c == '\n') {
      if (candidate) return candidate;
    } else if (!is_blank(c)) {
      candidate.reset();
    }
  }
  return candidate;
}

}  // namespace

std::expected<MacroSteps, MacroParseError> parse_macro(std::string_view text) {
  MacroSteps root;
  // Each step takes a line, and few lines are blank: reserving saves growing a long list step by
  // step, which would move and first-touch every step several times. Untouched room costs no memory.
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  root.reserve(std::min(lines, text.size() / 4 + 1));
  std::vector<Block> stack;
  std::vector<Word> words;
  std::uint64_t line = 1;
  const auto add = [&](MacroStep step) {
    if (stack.empty()) return root.push_back(std::move(step));
    Block& b = stack.back();
    (b.else_steps ? *b.else_steps : b.then_steps).push_back(std::move(step));
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (is_blank(c)) {
      ++pos;
      continue;
    }
    if (c == '\n') {
      ++line;
      ++pos;
      continue;
    }
    if (c == '"') {
      const auto close = terminal_quote(text, pos);
      if (!close) return std::unexpected(MacroParseError{"quoted literal has no terminal closing quote", line});
      const std::string_view content = text.substr(pos + 1, *close - pos - 1);
      add(MacroStep{Text{std::string(content)}});
      line += static_cast<std::uint64_t>(std::count(content.begin(), content.end(), '\n'));
      pos = *close + 1;
      continue;
    }
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    const auto split = split_words(text.substr(pos, end - pos), words);
    pos = end;
    if (!split) return std::unexpected(MacroParseError{split.error(), line});
    if (words.empty() || words.front().quoted)
      return std::unexpected(MacroParseError{"expected an instruction name", line});
    const std::string written = words.front().text;
    const std::string lowered = lower_ascii(written);
    const std::string_view name = lowered;
    const auto fail = [&](std::string message) {
      return std::unexpected(MacroParseError{written + ": " + message, line});
    };
    Arguments a(words);
    if (name == "else" || name == "endif" || name == "endloop") {
      if (a.left()) return fail("too many arguments");
      if (name == "else") {
        if (stack.empty() || !stack.back().is_if) return fail("Else without If");
        if (stack.back().else_steps) return fail("second Else for one If");
        stack.back().else_steps.emplace();
        continue;
      }
      if (stack.empty()) return fail(name == "endif" ? "EndIf without If" : "EndLoop without Loop");
      if (name == "endif" && !stack.back().is_if) return fail("EndIf closes a Loop; expected EndLoop");
      if (name == "endloop" && stack.back().is_if) return fail("EndLoop closes an If; expected EndIf");
      Block block = std::move(stack.back());
      stack.pop_back();
      if (block.is_if)
        add(MacroStep{If{std::move(block.condition), std::move(block.then_steps), std::move(block.else_steps)}});
      else
        add(MacroStep{Loop{block.count, std::move(block.then_steps)}});
      continue;
    }
    if (name == "loop" || name.starts_with("if")) {
      Block block;
      block.line = line;
      if (name == "loop") {
        block.is_if = false;
        auto count = a.non_negative();
        if (!count) return fail(count.error().message);
        if (auto end_check = a.end(); !end_check) return fail(end_check.error().message);
        block.count = *count;
      } else {
        auto cond = condition(name, a);
        if (!cond) return fail(cond.error().message);
        block.condition = std::move(*cond);
      }
      if (stack.size() >= max_block_depth) return fail("blocks nested more than 512 deep");
      stack.push_back(std::move(block));
      continue;
    }
    if (const SimpleOperation* op = simple_operation_by_keyword(written)) {
      if (a.left()) return fail("too many arguments");
      add(MacroStep{Simple{op->keyword}});
      continue;
    }
    if (name == "exitloop") {
      if (a.left()) return fail("too many arguments");
      if (std::none_of(stack.begin(), stack.end(), [](const Block& b) { return !b.is_if; }))
        return fail("ExitLoop outside a Loop");
      add(MacroStep{ExitLoop{}});
      continue;
    }
    auto step = instruction(name, a);
    if (!step) return fail(step.error().message);
    if (!*step) return fail("unknown instruction");
    add(std::move(**step));
  }
  if (!stack.empty()) {
    const Block& b = stack.back();
    return std::unexpected(MacroParseError{b.is_if ? "If without EndIf" : "Loop without EndLoop", b.line});
  }
  return root;
}

}  // namespace penwright::automation
