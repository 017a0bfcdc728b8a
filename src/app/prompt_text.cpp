// The prompts' texts and buttons, and the Go To and hex-count readers.
#include "app/prompt_text.hpp"
#include "app/overloaded.hpp"

#include <charconv>

#include <fmt/format.h>

#include "hex/hex_search.hpp"

namespace penwright::app {
namespace {

// Builds what each prompt shows from the pending modal, and reads the numbers typed into the Go To
// and Hex Insert/Delete fields. `prompt_text` visits the modal variant, and its branches go
// through `make` for the parts they share. A button's place in `choices` fixes its answer number,
// the first being 1, so the order here must match the tests on `choice` in `answer_pending_modal`.
// The readers trim and convert text, give nullopt for input they cannot use, and touch no
// application state.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Decimal with an optional leading "+", fitting 64 bits.
std::optional<std::uint64_t> read_number(std::string_view s) {
  // `from_chars` accepts no plus sign, so one is dropped here: "+12" reads as 12, while "++12" and
  // "-3" are refused.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The error code catches 18446744073709551616, one past the largest value; the end test catches
  // trailing text, as in "12a", where reading stops at the "a".
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Gives a prompt its usual left button, "Cancel", with Escape choosing it. A prompt that needs
// otherwise changes the result afterwards.
PromptText make(std::string title, float width, std::string message, std::vector<PromptChoice> choices) {
  return PromptText{std::move(title), width, std::move(message), "Cancel", std::move(choices), true};
}

}  // namespace

PromptText prompt_text(const PendingModal& modal) {
  return std::visit(
      Overloaded{
          [](const UnsavedChanges& m) {
            // Save is answer 1 and sits at the right edge; Don't Save is answer 2, to its left.
            return make("Unsaved Changes", 420, fmt::format("Save the changes to {} before closing?", m.name),
                        {{"Save", 80, {}}, {"Don't Save", 96, {}}});
          },
          [](const RevertToSaved& m) {
            return make("Revert to Saved", 420,
                        fmt::format("Discard your changes to {} and reload it from disk? You can still undo the reload.",
                                    m.title),
                        {{"Revert", 80, {}}});
          },
          [](const CharactersCannotBeSaved& m) {
            return make("Characters Cannot Be Saved", 440,
                        fmt::format("{} character(s) cannot be represented in {}; the first is on line {}. Save anyway "
                                    "with replacement characters, or cancel and choose another encoding?",
                                    m.count, m.encoding_description, m.first_line),
                        {{"Save With Replacement", 150, {}}});
          },
          [](const LargeFile& m) {
            // A path that ends in a separator has no file name, and the message then starts with
            // an empty name.
            const std::string name = m.path.has_filename() ? m.path.filename().string() : std::string();
            // The size is divided by 2^20, so 157286400 bytes show as "150.0 MB".
            return make("Large File", 460,
                        fmt::format("{} is {:.1f} MB, above the large-file threshold. Open it in the large-file viewer "
                                    "(read-only, pages read from disk as needed) or load it fully into memory for "
                                    "normal editing?",
                                    name, static_cast<double>(m.size) / 1048576.0),
                        {{"Large-File Viewer", 120, {}}, {"Load Into Memory", 120, {}}});
          },
          [](const HexInsertDelete&) { return make("Hex Insert/Delete", 340, {}, {{"Apply", 80, {}}}); },
          [](const UnsavedMacros&) {
            return make("Unsaved Macros", 440,
                        "The macro collection has changes that are not saved to a file. Save it before exiting?",
                        {{"Save Macros…", 110, {}}, {"Exit Anyway", 100, {}}});
          },
          [](const UnsavedWorkFound& m) {
            PromptText t = make("Unsaved Work Found", 440,
                                fmt::format("The last session ended without saving {} modified document(s). Restore them?",
                                            m.count),
                                {{"Restore", 90, {}}});
            t.left_label = "Discard";
            // The left button here deletes the snapshots instead of backing out, so Escape must
            // not choose it; the prompt stays until a button is chosen.
            t.escape_chooses_left = false;
            return t;
          },
          [](const FileChangedOnDisk& m) {
            // Overwrite, Reload From Disk and Compare are answers 1, 2 and 3, from the right.
            return make("File Changed on Disk", 460,
                        fmt::format("{} was changed by another program after you opened it. Saving now replaces those "
                                    "changes.",
                                    m.path.string()),
                        {{"Overwrite", 100, {}},
                         {"Reload From Disk", 120, "Discard my changes (the reload can be undone)"},
                         {"Compare", 90, "Show my text beside the file on disk"}});
          },
          [](const CharactersWouldBeLost& m) {
            return make("Characters Would Be Lost", 440,
                        fmt::format("{} character(s) cannot be represented in {}. Cancel to keep the current encoding, "
                                    "or allow them to be replaced when the document is saved.",
                                    m.count, m.encoding_description),
                        {{"Allow Replacement", 140, {}}});
          },
      },
      modal);
}

std::optional<LineColumn> parse_goto_line(std::string_view text) {
  text = trim(text);
  const std::size_t sep = text.find_first_of(":,");
  const auto line = read_number(trim(text.substr(0, sep)));
  if (!line) return std::nullopt;
  std::uint64_t column = 1;
  if (sep != std::string_view::npos) {
    std::string_view rest = text.substr(sep + 1);
    // A second separator ends the column, so "120:8:3" still means column 8.
    rest = trim(rest.substr(0, rest.find_first_of(":,")));
    // An empty or unreadable column is no error: "120:" and "120:x" both give column 1.
    if (const auto c = read_number(rest)) column = *c;
  }
  return LineColumn{*line, column};
}

std::optional<std::uint64_t> parse_hex_count(std::string_view text) {
  const auto count = hex::parse_offset(text);
  // Both ends are allowed: 1073741824 passes and 1073741825 does not. The limit must agree with
  // the text of `hex_count_error`.
  if (!count || *count < 1 || *count > (std::uint64_t{1} << 30)) return std::nullopt;
  return count;
}

}  // namespace penwright::app
