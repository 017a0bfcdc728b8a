// format_macro and count_macro_steps, and the comparisons of the step kinds that own lists.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <brisa-json/writer.hpp>

#include "penwright-automation/macro_text.hpp"
#include "penwright-automation/simple_ops.hpp"
#include "utf8.hpp"

namespace penwright::automation {

namespace steps {
// Turns a tree of macro steps back into macro source and counts the steps of such a tree.
// format_macro hands one string to format_steps, which appends the keyword and operands of each
// step and calls itself one level deeper for the bodies of If and Loop. The helpers for quoted
// operands, flags and literal text append to that same string, so the order of the calls is the
// order of the text. The comparisons of the step kinds stand apart from this and share only
// json_equal's idea of equal numbers.
bool If::operator==(const If&) const = default;
bool Loop::operator==(const Loop&) const = default;
// json_equal is used because the library's own == treats 1 and 1.0 as equal, while here they make
// two different commands.
bool Command::operator==(const Command& other) const { return id == other.id && json_equal(params, other.params); }
}  // namespace steps

namespace {

// Appends one operand with the space that separates it from what stands before. Line feeds and
// carriage returns are escaped so that an instruction stays on one line; bytes of multi-byte UTF-8
// characters pass unchanged. The text a"b comes out as "a\"b".
void quoted(std::string& out, std::string_view text) {
  out += ' ';
  out += '"';
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  out += '"';
}

// Cut after every quote that only blanks separate from a line feed, in one pass; each piece is
// one literal line.
void text_lines(std::string& out, std::string_view text) {
  // `start` is where the piece not yet written begins; `quote` is the latest quote followed so far
  // by nothing but blanks. Literal lines have no escapes, so such a quote before a line feed would
  // look like the end of the literal.
  std::size_t start = 0;
  std::optional<std::size_t> quote;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      quote = i;
    } else if (c == '\n') {
      if (quote) {
        // For the text a, quote, line feed, b the first piece is a and the quote, and the second
        // begins with the line feed. Joined, the pieces give the text back unchanged.
        out += '"';
        out.append(text.substr(start, *quote + 1 - start));
        out += "\"\n";
        start = *quote + 1;
      }
      // Without this reset a second line feed right after the first would cut at the same quote
      // again and write an empty piece.
      quote.reset();
    } else if (c != ' ' && c != '\t' && c != '\r') {
      // Any other character means the quote cannot be taken for the end of a line, so no cut is
      // needed there.
      quote.reset();
    }
  }
  // The remainder is written without a condition, so an empty text still gives one literal, "".
  out += '"';
  out.append(text.substr(start));
  out += "\"\n";
}

// Rebuilds the value in the ordered type that is handed to the JSON writer. The source keeps its
// object keys sorted and the copy keeps them in the order of insertion, so equal parameters give
// the same text.
nlohmann::ordered_json to_ordered(const nlohmann::json& v) {
  if (v.is_object()) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [k, e] : v.items()) out[k] = to_ordered(e);
    return out;
  }
  if (v.is_array()) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& e : v) out.push_back(to_ordered(e));
    return out;
  }
  // Each number class is copied as itself: 5 stays unsigned, -5 signed and 5.0 floating. Merging
  // them would change the outcome of json_equal once the text is read again.
  switch (v.type()) {
    case nlohmann::json::value_t::string: return v.get<std::string>();
    case nlohmann::json::value_t::boolean: return v.get<bool>();
    case nlohmann::json::value_t::number_unsigned: return v.get<std::uint64_t>();
    case nlohmann::json::value_t::number_integer: return v.get<std::int64_t>();
    case nlohmann::json::value_t::number_float: return v.get<double>();
    // Null ends here, as does any kind not named above.
    default: return nullptr;
  }
}

// Tells which characters a condition writes as a code point: controls, blanks, the quote and the
// backslash, which would be invisible or need an escape between quotes. A space gives 32 and a
// no-break space 160, while A is written as "A".
bool character_as_number(char32_t c) {
  return c <= 0x20 || c == 0x22 || c == 0x5C || (c >= 0x7F && c <= 0x9F) || is_unicode_white_space(c);
}

std::string utf8(char32_t cp) {
  std::string out;
  brisa::json::append_utf8(out, cp);
  return out;
}

// Appends the names of the set flags in table order, each after a space. Both arrays share N, so a
// difference in length does not compile, but a difference in order would go unnoticed and write
// the wrong word.
template <class Flags, std::size_t N>
void flag_words(std::string& out, const Flags& flags, const std::array<std::string_view, N>& names,
                const std::array<bool Flags::*, N>& members) {
  for (std::size_t i = 0; i < N; ++i)
    if (flags.*members[i]) {
      out += ' ';
      out += names[i];
    }
}

// Name i belongs to member i of find_members. Find and Replace share the pair, and its order is
// the order of the words in the text.
constexpr std::array<std::string_view, 9> find_names{"MatchCase", "MatchWord", "RegExp", "Up", "Select",
                                                     "PreserveCase", "All", "InSelection", "AllFiles"};
constexpr std::array<bool FindFlags::*, 9> find_members{
    &FindFlags::MatchCase, &FindFlags::MatchWord, &FindFlags::RegExp, &FindFlags::Up, &FindFlags::Select,
    &FindFlags::PreserveCase, &FindFlags::All, &FindFlags::InSelection, &FindFlags::AllFiles};
// The same pairing with files_members, shared by FindInFiles and ReplInFiles.
constexpr std::array<std::string_view, 12> files_names{"MatchCase", "MatchWord", "RegExp", "Recursive",
                                                       "IgnoreHidden", "Unicode", "OpenFiles", "Favorites",
                                                       "ProjectFiles", "Output", "NotMatching", "PreserveCase"};
constexpr std::array<bool FilesFlags::*, 12> files_members{
    &FilesFlags::MatchCase, &FilesFlags::MatchWord, &FilesFlags::RegExp, &FilesFlags::Recursive,
    &FilesFlags::IgnoreHidden, &FilesFlags::Unicode, &FilesFlags::OpenFiles, &FilesFlags::Favorites,
    &FilesFlags::ProjectFiles, &FilesFlags::Output, &FilesFlags::NotMatching, &FilesFlags::PreserveCase};

void format_steps(std::string& out, const MacroSteps& list, std::size_t depth) {
  using namespace steps;
  // Two spaces per level, so a step at depth 2 starts after four.
  const std::string indent(2 * depth, ' ');
  for (const MacroStep& step : list) {
    if (const auto* t = std::get_if<Text>(&step.step)) {
      // Literal text is written without the indent at any depth. text_lines ends its own lines,
      // hence the continue past the line feed at the bottom of the loop.
      text_lines(out, t->text);
      continue;
    }
    out += indent;
    // The branches are chosen at compile time by the type of the step. There is no final else, so
    // a kind without a branch would still compile and leave a line holding only the indent; a new
    // kind needs its branch here.
    std::visit(
        [&](const auto& held) {
          // If and Loop are tested below by their own types, so the box around a held step has to
          // come off first.
          const auto& s = unbox(held);
          using T = std::decay_t<decltype(s)>;
          const auto name = [&](std::string_view n) { out += n; };
          // The step carries its keyword, so this one branch serves all the operations without
          // operands of their own.
          if constexpr (std::is_same_v<T, Simple>) name(s.keyword);
          else if constexpr (std::is_same_v<T, ClearClipboard>) name("ClearClipboard");
          else if constexpr (std::is_same_v<T, Clipboard>) out += fmt::format("Clipboard {}", s.slot);
          else if constexpr (std::is_same_v<T, CloseFile>) name("CloseFile");
          else if constexpr (std::is_same_v<T, NewFile>) name("NewFile");
          else if constexpr (std::is_same_v<T, Open>) { name("Open"); quoted(out, s.path); }
          else if constexpr (std::is_same_v<T, Save>) name("Save");
          else if constexpr (std::is_same_v<T, SaveAll>) name("SaveAll");
          else if constexpr (std::is_same_v<T, SaveAs>) { name("SaveAs"); quoted(out, s.path); }
          else if constexpr (std::is_same_v<T, ColumnInsert>) { name("ColumnInsert"); quoted(out, s.text); }
          else if constexpr (std::is_same_v<T, ColumnInsertNum>)
            out += fmt::format("ColumnInsertNum {} {} {} {}", s.start, s.increment, s.leading_zeros ? 1 : 0, s.hex ? 16 : 10);
          else if constexpr (std::is_same_v<T, ColumnCut>) out += fmt::format("ColumnCut {}", s.count);
          else if constexpr (std::is_same_v<T, ColumnDelete>) out += fmt::format("ColumnDelete {}", s.count);
          else if constexpr (std::is_same_v<T, HexInsert>) out += fmt::format("HexInsert {}", s.count);
          else if constexpr (std::is_same_v<T, HexDelete>) out += fmt::format("HexDelete {}", s.count);
          else if constexpr (std::is_same_v<T, InsertMode>) name("InsertMode");
          else if constexpr (std::is_same_v<T, OverStrikeMode>) name("OverStrikeMode");
          else if constexpr (std::is_same_v<T, Key>) { name("Key "); name(s.key); }
          else if constexpr (std::is_same_v<T, GotoLine>)
            out += fmt::format("GotoLine{} {} {}", s.select ? "Select" : "", s.line, s.column);
          else if constexpr (std::is_same_v<T, GotoPage>) out += fmt::format("GotoPage{} {}", s.select ? "Select" : "", s.page);
          else if constexpr (std::is_same_v<T, GotoBookmark>)
            out += fmt::format("GotoBookmark{} {}", s.select ? "Select" : "", s.index);
          else if constexpr (std::is_same_v<T, StartSelect>) name("StartSelect");
          else if constexpr (std::is_same_v<T, EndSelect>) name("EndSelect");
          else if constexpr (std::is_same_v<T, LegacyReOn>) name("LegacyReOn");
          else if constexpr (std::is_same_v<T, UnixReOn>) name("UnixReOn");
          else if constexpr (std::is_same_v<T, PerlReOn>) name("PerlReOn");
          else if constexpr (std::is_same_v<T, Find>) {
            name("Find");
            flag_words(out, s.flags, find_names, find_members);
            quoted(out, s.query);
          } else if constexpr (std::is_same_v<T, Replace>) {
            name("Replace");
            flag_words(out, s.flags, find_names, find_members);
            // The query is optional and comes first, so a Replace with a single quoted operand has
            // only its replacement.
            if (s.query) quoted(out, *s.query);
            quoted(out, s.replacement);
          } else if constexpr (std::is_same_v<T, FindInFiles> || std::is_same_v<T, ReplInFiles>) {
            name(std::is_same_v<T, FindInFiles> ? "FindInFiles" : "ReplInFiles");
            flag_words(out, s.flags, files_names, files_members);
            quoted(out, s.folder);
            quoted(out, s.patterns);
            quoted(out, s.query);
            // The two kinds differ only in the keyword and in this last operand, which exists on
            // ReplInFiles alone.
            if constexpr (std::is_same_v<T, ReplInFiles>) quoted(out, s.replacement);
          } else if constexpr (std::is_same_v<T, GetString>) { name("GetString"); quoted(out, s.prompt); }
          else if constexpr (std::is_same_v<T, GetValue>) { name("GetValue"); quoted(out, s.prompt); }
          else if constexpr (std::is_same_v<T, Template>) out += fmt::format("Template {}", s.index);
          else if constexpr (std::is_same_v<T, RunTool>) { name("RunTool"); quoted(out, s.name); }
          else if constexpr (std::is_same_v<T, PlayMacro>) { out += fmt::format("PlayMacro {}", s.count); quoted(out, s.name); }
          else if constexpr (std::is_same_v<T, If>) {
            const MacroCondition& c = s.condition;
            // The keyword is found by the numeric value of the kind, so condition_keywords must
            // keep the order of that enumeration.
            name(condition_keywords[static_cast<std::size_t>(c.kind)]);
            using K = MacroCondition::Kind;
            if (c.kind == K::IfCharIs || c.kind == K::IfCharGt) {
              // The missing quotes mark a code point: the character 5 is written as "5", whereas a
              // bare 5 would be the control character with that number.
              if (character_as_number(c.character)) out += fmt::format(" {}", static_cast<std::uint32_t>(c.character));
              else quoted(out, utf8(c.character));
            } else if (c.kind == K::IfColNum || c.kind == K::IfColNumGt) {
              out += fmt::format(" {}", c.number);
            } else if (c.kind == K::IfExtIs || c.kind == K::IfNameIs) {
              quoted(out, c.text);
            }
            // Ends the header line before the body. The body's steps end their own lines, and
            // EndIf gets its line feed from the bottom of the loop.
            out += '\n';
            format_steps(out, s.then_steps, depth + 1);
            // Tests whether the list is present, not whether it has steps: an empty else part
            // still writes Else, so it stays distinct from an If without one.
            if (s.else_steps) {
              out += indent + "Else\n";
              format_steps(out, *s.else_steps, depth + 1);
            }
            out += indent;
            name("EndIf");
          } else if constexpr (std::is_same_v<T, Loop>) {
            // A Loop of 3 around one Key step at depth 0 gives Loop 3, the key line indented by
            // two spaces, then EndLoop.
            out += fmt::format("Loop {}\n", s.count);
            format_steps(out, s.steps, depth + 1);
            out += indent;
            name("EndLoop");
          } else if constexpr (std::is_same_v<T, ExitLoop>) name("ExitLoop");
          else if constexpr (std::is_same_v<T, ExitMacro>) name("ExitMacro");
          else if constexpr (std::is_same_v<T, Command>) {
            name("Command");
            quoted(out, s.id);
            // Only null leaves the operand out. An empty object is written, since json_equal does
            // not treat {} as null.
            if (!s.params.is_null()) {
              std::string json;
              (void)brisa::json::write_json_value(json, to_ordered(s.params));
              // The JSON passes through quoted like any other operand, so each quote around its
              // keys and strings becomes \" in the macro text.
              quoted(out, json);
            }
          }
        },
        step.step);
    out += '\n';
  }
}

}  // namespace

// `depth` is the level of the outer list, for text that is to sit inside a block: 1 indents its
// steps by two spaces, literal text excepted.
std::string format_macro(const MacroSteps& steps, std::size_t depth) {
  std::string out;
  // Room for a typical line per step of the outer list, so a long macro is not copied over and over
  // while it grows; counting the nested steps too would walk the whole tree once more.
  out.reserve(steps.size() * 32);
  format_steps(out, steps, depth);
  return out;
}

// Counts the steps as written, not as played: a Loop of 10 around two steps counts 3. An If counts
// itself and the steps of both its parts; Else, EndIf and EndLoop are not steps and add nothing.
std::size_t count_macro_steps(const MacroSteps& list) {
  using namespace steps;
  std::size_t count = 0;
  for (const MacroStep& step : list) {
    ++count;
    if (const auto* s = step_as<If>(step)) {
      count += count_macro_steps(s->then_steps);
      if (s->else_steps) count += count_macro_steps(*s->else_steps);
    } else if (const auto* l = step_as<Loop>(step)) {
      count += count_macro_steps(l->steps);
    }
  }
  return count;
}

}  // namespace penwright::automation
