// The dispatcher's own command groups. Each answers none when the id is not one of its own, so that
// the dispatcher goes on; otherwise Done or Refused. Internal to the dispatcher and its tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatcher.hpp"

namespace penwright::commands {

inline constexpr DispatchResult done = DispatchResult::Done;

struct Call {
  app::App& app;
  brisa::ui::Ui& ui;
  const CommandCall& call;
  const editor::EditOptions& options;
};

std::optional<DispatchResult> run_file_command(const Call& c);
std::optional<DispatchResult> run_window_command(const Call& c);
std::optional<DispatchResult> run_edit_command(const Call& c);
std::optional<DispatchResult> run_caret_command(const Call& c);
std::optional<DispatchResult> run_view_command(const Call& c);
std::optional<DispatchResult> run_transform_command(const Call& c);
// The find bar and the find in the active document.
std::optional<DispatchResult> run_find_bar_command(const Call& c);
// `edit.clipboards.*` and `edit.paste-copy`; they sit in the chain where the auxiliary tools' handler does.
std::optional<DispatchResult> run_clipboard_command(const Call& c);

// The typing group is closed before an edit that is to be its own undo step.
void close_typing_group(doc::Document& document);

// The whole-text conversions: each tab to spaces up to the next stop (columns count chars), and
// each line's leading run of spaces to tabs and the remaining spaces. A width of 0 counts as 1.
std::string tabs_to_spaces(std::string_view text, std::uint64_t tab_width);
std::string spaces_to_tabs(std::string_view text, std::uint64_t tab_width);
// "{} words, {} characters, {} lines, {} bytes" of the whole text.
std::string word_count_text(const doc::Document& document);
// The character report at `head`; none at or past the end of the text.
std::optional<std::string> character_report(const doc::Document& document, std::uint64_t head);

}  // namespace penwright::commands
