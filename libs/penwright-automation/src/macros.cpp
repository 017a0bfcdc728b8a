// The recorder's step builders and the loaded macro collection.
#include "penwright-automation/macros.hpp"

#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "penwright-automation/simple_ops.hpp"

namespace penwright::automation {

// Turns what the user does while recording into macro steps, and looks up and merges named macros.
// A command is tried as a simple operation first, then as a clipboard choice or file step, and
// becomes a generic step with its parameters when nothing else fits. Commands under "tools.macro."
// are dropped, so running or managing macros never lands in the recording. The list passed in is
// the only state the step builders share, and its last entry decides whether typed text starts a
// new step.
void record_command_step(MacroSteps& list, std::string_view command, const nlohmann::json& params) {
  using namespace steps;
  if (command.starts_with("tools.macro.")) return;
  if (const SimpleOperation* op = find_simple_operation(command, params)) {
    list.push_back({Simple{op->keyword}});
    return;
  }
  if (command == "edit.clipboards.system-clipboard") {
    list.push_back({Clipboard{0}});
    return;
  }
  for (std::uint8_t slot = 1; slot <= 9; ++slot)
    if (command == fmt::format("edit.clipboards.user-clipboard-{}", slot)) {
      list.push_back({Clipboard{slot}});
      return;
    }
  if (command == "file.save") return list.push_back({Save{}});
  if (command == "file.close") return list.push_back({CloseFile{}});
  if (command == "file.new-file") return list.push_back({NewFile{}});
  if (command == "file.save-all") return list.push_back({SaveAll{}});
  list.push_back({Command{std::string(command), params}});
}

void record_find_step(MacroSteps& list, std::string_view query, const FindFlags& flags) {
  list.push_back({steps::Find{std::string(query), flags}});
}

// Consecutive typing grows one step: "a" then "b" leaves a single "ab". Any other step in between
// ends the run.
void record_typed_text(MacroSteps& list, std::string_view text) {
  if (text.empty()) return;
  if (!list.empty())
    if (auto* last = std::get_if<steps::Text>(&list.back().step)) {
      last->text += text;
      return;
    }
  list.push_back({steps::Text{std::string(text)}});
}

// A key name with no canonical form leaves the list unchanged.
void record_key_step(MacroSteps& list, std::string_view key_name) {
  if (const auto key = canonical_key_name(key_name)) list.push_back({steps::Key{*key}});
}

// The pointer leads into the collection, so a later append_macros may leave it dangling.
const Macro* find_macro(const std::vector<Macro>& collection, std::string_view name) {
  for (const Macro& macro : collection)
    if (macro.name == name) return &macro;
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> append_macros(std::vector<Macro>& collection,
                                                               std::vector<Macro> incoming) {
  std::vector<std::pair<std::string, std::string>> renamed;
  std::unordered_set<std::string> taken;
  for (const Macro& macro : collection) taken.insert(macro.name);
  for (Macro& macro : incoming) {
    if (taken.contains(macro.name)) {
      std::string name;
      // With "A" and "A (2)" taken, an incoming "A" becomes "A (3)".
      for (std::uint64_t n = 2;; ++n) {
        name = fmt::format("{} ({})", macro.name, n);
        if (!taken.contains(name)) break;
      }
      renamed.emplace_back(macro.name, name);
      macro.name = std::move(name);
    }
    // Recording each final name also keeps two incoming macros of the same name apart.
    taken.insert(macro.name);
    collection.push_back(std::move(macro));
  }
  return renamed;
}

}  // namespace penwright::automation
