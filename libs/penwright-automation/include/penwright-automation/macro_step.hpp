// The macro step model: one instruction per step, If and Loop steps owning their nested lists.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace penwright::automation {

// Models a macro as a tree of values: each MacroStep holds one instruction in a variant, and If
// and Loop own vectors of further steps. Copying, comparing or destroying a list therefore
// recurses through its nested blocks, and no two trees share nodes. The kinds are defined before
// MacroStep, the variant that joins them, so the nested vectors start from a forward declaration.
// Large kinds sit behind Box, and readers go through step_as, which returns the plain kind
// wherever it is stored.
struct FindFlags {
  bool MatchCase = false, MatchWord = false, RegExp = false, Up = false, Select = false, PreserveCase = false,
       All = false, InSelection = false, AllFiles = false;
  friend bool operator==(const FindFlags&, const FindFlags&) = default;
};
// Independent switches: OpenFiles, Favorites and ProjectFiles can all be set at once, while a
// FilesRequest carries a single FilesScope, so a conversion has to choose between them.
struct FilesFlags {
  bool MatchCase = false, MatchWord = false, RegExp = false, Recursive = false, IgnoreHidden = false,
       Unicode = false, OpenFiles = false, Favorites = false, ProjectFiles = false, Output = false,
       NotMatching = false, PreserveCase = false;
  friend bool operator==(const FilesFlags&, const FilesFlags&) = default;
};

// The condition of an If, in declaration order; `character` for IfCharIs/IfCharGt, `number` for
// IfColNum/IfColNumGt, `text` for IfExtIs/IfNameIs.
struct MacroCondition {
  // Lines up with condition_keywords by position: IfColNum has value 2 and condition_keywords[2]
  // is "IfColNum". Reorder or insert in both places together.
  enum class Kind { IfCharIs, IfCharGt, IfColNum, IfColNumGt, IfEof, IfExtIs, IfFound, IfNameIs, IfNotFound, IfSel };
  Kind kind = Kind::IfEof;
  char32_t character = 0;
  std::uint64_t number = 0;
  std::string text;
  // Compares the fields the kind does not use as well, so two IfEof conditions are equal only if
  // their character, number and text also match; leave unused fields at their defaults.
  friend bool operator==(const MacroCondition&, const MacroCondition&) = default;
};
// The size is written out, so an eleventh keyword fails to compile until it is raised, but a
// removed one would silently leave an empty view at the end.
inline constexpr std::array<std::string_view, 10> condition_keywords{
    "IfCharIs", "IfCharGt", "IfColNum", "IfColNumGt", "IfEof", "IfExtIs", "IfFound", "IfNameIs", "IfNotFound", "IfSel"};

// std::vector accepts an incomplete element type as long as the type is complete before its
// members are used. That is what lets If and Loop hold MacroSteps inside the very variant that
// MacroStep wraps.
struct MacroStep;
using MacroSteps = std::vector<MacroStep>;

// Holds a rare, large step kind on the heap, so that every step stays small: a macro of a million
// steps then moves and touches a third of the memory.
template <class T>
class Box {
 public:
  Box(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT: a step converts implicitly
  // Copies the value, not the pointer, so editing one copy of a step leaves the other alone. The
  // source must not be a moved-from Box, whose pointer is null.
  Box(const Box& other) : value_(std::make_unique<T>(*other)) {}
  // Being noexcept matters: a growing std::vector copies its elements when their move might throw,
  // which here would duplicate whole step trees.
  Box(Box&&) noexcept = default;
  // The copy is finished before the old value is released, so a failed allocation leaves this Box
  // unchanged and self-assignment works.
  Box& operator=(const Box& other) { return *this = Box(other); }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return value_.get(); }
  T* operator->() { return value_.get(); }
  // Compares the held values; comparing the pointers would make equal steps in separate copies
  // differ.
  friend bool operator==(const Box& a, const Box& b) { return *a == *b; }

 private:
  // Null only after a move; such a Box may be assigned to or destroyed, but not read, copied or
  // compared.
  std::unique_ptr<T> value_;
};
template <class T>
const T& unbox(const T& value) { return value; }
// Overload resolution prefers this more specialised form for a Box. Both forms return a reference
// into their argument, so it must outlive the result.
template <class T>
const T& unbox(const Box<T>& value) { return *value; }

namespace steps {
struct Text { std::string text; bool operator==(const Text&) const = default; };
// The view owns nothing: it must point at text that outlives every copy of the step, such as a
// static table, and never at a temporary string. The same holds for Key.
struct Simple { std::string_view keyword; bool operator==(const Simple&) const = default; };  // a table row's text
struct ClearClipboard { bool operator==(const ClearClipboard&) const = default; };
struct Clipboard { std::uint8_t slot = 0; bool operator==(const Clipboard&) const = default; };
struct CloseFile { bool operator==(const CloseFile&) const = default; };
struct NewFile { bool operator==(const NewFile&) const = default; };
struct Open { std::string path; bool operator==(const Open&) const = default; };
struct Save { bool operator==(const Save&) const = default; };
struct SaveAll { bool operator==(const SaveAll&) const = default; };
struct SaveAs { std::string path; bool operator==(const SaveAs&) const = default; };
struct ColumnInsert { std::string text; bool operator==(const ColumnInsert&) const = default; };
struct ColumnInsertNum {
  std::int64_t start = 0, increment = 0;
  bool leading_zeros = false, hex = false;
  bool operator==(const ColumnInsertNum&) const = default;
};
struct ColumnCut { std::uint64_t count = 0; bool operator==(const ColumnCut&) const = default; };
struct ColumnDelete { std::uint64_t count = 0; bool operator==(const ColumnDelete&) const = default; };
struct HexInsert { std::uint64_t count = 0; bool operator==(const HexInsert&) const = default; };
struct HexDelete { std::uint64_t count = 0; bool operator==(const HexDelete&) const = default; };
struct InsertMode { bool operator==(const InsertMode&) const = default; };
struct OverStrikeMode { bool operator==(const OverStrikeMode&) const = default; };
struct Key { std::string_view key; bool operator==(const Key&) const = default; };  // a canonical key name
struct GotoLine { std::uint64_t line = 0, column = 0; bool select = false; bool operator==(const GotoLine&) const = default; };
struct GotoPage { std::uint64_t page = 0; bool select = false; bool operator==(const GotoPage&) const = default; };
struct GotoBookmark { std::int64_t index = 0; bool select = false; bool operator==(const GotoBookmark&) const = default; };
struct StartSelect { bool operator==(const StartSelect&) const = default; };
struct EndSelect { bool operator==(const EndSelect&) const = default; };
struct LegacyReOn { bool operator==(const LegacyReOn&) const = default; };
struct UnixReOn { bool operator==(const UnixReOn&) const = default; };
struct PerlReOn { bool operator==(const PerlReOn&) const = default; };
struct Find { std::string query; FindFlags flags; bool operator==(const Find&) const = default; };
struct Replace {
  std::string replacement;
  // Absent and empty are different values and compare unequal, so test for presence rather than
  // for an empty text.
  std::optional<std::string> query;
  FindFlags flags;
  bool operator==(const Replace&) const = default;
};
struct FindInFiles {
  std::string folder, patterns, query;
  FilesFlags flags;
  bool operator==(const FindInFiles&) const = default;
};
struct ReplInFiles {
  std::string folder, patterns, query, replacement;
  FilesFlags flags;
  bool operator==(const ReplInFiles&) const = default;
};
struct GetString { std::string prompt; bool operator==(const GetString&) const = default; };
struct GetValue { std::string prompt; bool operator==(const GetValue&) const = default; };
struct Template { std::uint64_t index = 0; bool operator==(const Template&) const = default; };
struct RunTool { std::string name; bool operator==(const RunTool&) const = default; };
struct PlayMacro { std::string name; std::uint32_t count = 1; bool operator==(const PlayMacro&) const = default; };
// Comparison is only declared here because comparing the nested vectors needs the complete
// MacroStep.
struct If {
  MacroCondition condition;
  MacroSteps then_steps;
  // An If without an else list is not equal to one whose else list is present but empty.
  std::optional<MacroSteps> else_steps;
  bool operator==(const If&) const;
};
struct Loop {
  std::uint64_t count = 0;
  MacroSteps steps;
  bool operator==(const Loop&) const;
};
struct ExitLoop { bool operator==(const ExitLoop&) const = default; };
struct ExitMacro { bool operator==(const ExitMacro&) const = default; };
// Parameters compare by their JSON equality (number classes kept), not nlohmann's ==.
struct Command { std::string id; nlohmann::json params; bool operator==(const Command&) const; };
}  // namespace steps

// The 41 kinds in order; index() is the kind's number.
struct MacroStep {
  // Position is the kind number: Text is 0, Simple 1, ClearClipboard 2, so inserting a kind in the
  // middle renumbers all later ones. Text being first also makes a default-constructed MacroStep
  // an empty Text step.
  std::variant<steps::Text, steps::Simple, steps::ClearClipboard, steps::Clipboard, steps::CloseFile, steps::NewFile,
               steps::Open, steps::Save, steps::SaveAll, steps::SaveAs, steps::ColumnInsert, steps::ColumnInsertNum,
               steps::ColumnCut, steps::ColumnDelete, steps::HexInsert, steps::HexDelete, steps::InsertMode,
               steps::OverStrikeMode, steps::Key, steps::GotoLine, steps::GotoPage, steps::GotoBookmark,
               steps::StartSelect, steps::EndSelect, steps::LegacyReOn, steps::UnixReOn, steps::PerlReOn, steps::Find,
               Box<steps::Replace>, Box<steps::FindInFiles>, Box<steps::ReplInFiles>, steps::GetString,
               steps::GetValue, steps::Template, steps::RunTool, steps::PlayMacro, Box<steps::If>, steps::Loop,
               steps::ExitLoop, steps::ExitMacro, steps::Command>
      step;
  friend bool operator==(const MacroStep&, const MacroStep&) = default;
};
// With 32-byte strings and a 16-byte JSON value, Command takes 48 bytes and the variant's index,
// padded, 8 more: exactly 56. An unboxed Replace would need 88 for its two strings and flags
// alone. A new kind above 48 bytes belongs in a Box.
static_assert(sizeof(MacroStep) <= 56);

// Maps a kind to the type the variant stores, by default the kind itself. Each boxed kind needs a
// specialisation; without one, step_as for it fails to compile, since the bare type is not among
// the alternatives.
template <class T>
struct HeldAs { using type = T; };
template <> struct HeldAs<steps::Replace> { using type = Box<steps::Replace>; };
template <> struct HeldAs<steps::FindInFiles> { using type = Box<steps::FindInFiles>; };
template <> struct HeldAs<steps::ReplInFiles> { using type = Box<steps::ReplInFiles>; };
template <> struct HeldAs<steps::If> { using type = Box<steps::If>; };

// The step as kind T (boxed or not), or null.
template <class T>
const T* step_as(const MacroStep& step) {
  // For steps::If this looks up Box<steps::If> and returns the If inside; for steps::Loop it looks
  // up Loop directly. The pointer refers into the step, so changing or destroying the step
  // invalidates it, and for an unboxed kind so does growth of the vector holding it.
  const auto* held = std::get_if<typename HeldAs<T>::type>(&step.step);
  return held ? &unbox(*held) : nullptr;
}

struct MacroParseError {
  std::string message;
  std::uint64_t line = 1;
  std::string text() const;  // "line {}: {}"
  friend bool operator==(const MacroParseError&, const MacroParseError&) = default;
};

}  // namespace penwright::automation
