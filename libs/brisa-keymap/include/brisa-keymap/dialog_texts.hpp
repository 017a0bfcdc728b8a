// The Keyboard Shortcuts dialog's shared texts: command labels, scope names, binding texts, menu
// paths, the capture prompt, conflict holder lists, scope choices and saved-problem lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-keymap/edits.hpp"
#include "brisa-keymap/groups.hpp"
#include "brisa-keymap/import_review.hpp"
#include "brisa-keymap/keymap.hpp"
#include "brisa-keymap/overrides.hpp"
#include "brisa-keymap/texts.hpp"

namespace brisa::keymap {

// The group's stable key, for automation ids: "all", "menu.{menu}", "tools", "panel.{scope}", "other",
// the extra group's own key, "fixed".
std::string group_key(const CommandGroup& group);
// The provider's label of the registered command, else the command id.
std::string keymap_command_label(const KeymapTexts& texts, const Keymap& keymap, const CommandCall& command);
// The label, with " ({scope})" when the command's scope is not "Application".
std::string command_label_with_scope(const KeymapTexts& texts, const Keymap& keymap, const CommandCall& command);
// "Application" through `text` for an absent or Application scope, else `name_text` of the scope.
std::string scope_display_name(const KeymapTexts& texts, std::optional<std::string_view> scope);
// "{chord}", or "{chord} ({scope})" when the binding has a scope other than the reference.
std::string binding_display_text(const KeymapTexts& texts, ChordLayout layout, const Binding& binding,
                                 std::optional<std::string_view> reference);
std::vector<std::string> binding_display_texts(const KeymapTexts& texts, ChordLayout layout,
                                               const std::vector<Binding>& bindings,
                                               std::optional<std::string_view> reference);
// The segments joined with " › " (reversed with " ‹ " right to left).
std::string menu_path_text(const KeymapTexts& texts, const std::vector<std::string>& segments);
// "press keys", or the held chord with "(press again for a double press)".
std::string capture_prompt_text(const KeymapTexts& texts, ChordLayout layout, const std::optional<Chord>& held);
// The distinct holder labels ("{label} ({scope})" for a holder with a scope), joined with ", ".
std::string conflict_labels(const KeymapTexts& texts, const Keymap& keymap, const std::vector<Conflict>& holders);
// The scopes offered for a new shortcut: absent (the command's own) first, then "Application" and the
// configured scopes that are valid names, without the command's own and without repeats.
std::vector<std::optional<std::string>> scope_choices(const Keymap& keymap, const CommandCall& command);
std::vector<std::string> scope_choice_names(const KeymapTexts& texts,
                                            const std::vector<std::optional<std::string>>& choices);
// The problem box's line for one saved problem.
std::string saved_problem_line(const KeymapTexts& texts, const KeymapProblem& problem);

// The reasons of the import review and its report.
std::string unmatched_reason_text(const KeymapTexts& texts, NotMatchedReason reason);
std::string unreadable_reason_text(const KeymapTexts& texts, const KeyRead& reason);
std::string skipped_reason_text(const KeymapTexts& texts, const Keymap& keymap, SkipReason reason,
                                const std::optional<CommandCall>& holder);
std::string not_changed_reason_text(const KeymapTexts& texts, bool failed_while_removing);

}  // namespace brisa::keymap
