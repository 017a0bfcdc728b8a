// The dialog's shared texts, each through the host's provider.
#include "brisa-keymap/dialog_texts.hpp"

#include <algorithm>

#include "brisa-keymap/groups.hpp"
#include "brisa-keymap/template.hpp"
#include "../keymap_internal.hpp"
#include "../utf8.hpp"

namespace brisa::keymap {

// Turns keymap data into the texts shown to the user: command labels, scopes, bindings, menu
// paths, conflicts and reasons for failures. Fixed wording is fetched through KeymapTexts and then
// filled by fill_template, while names from the data go through name_text. The small helpers here
// feed the larger ones: a command label or scope name is worked out first and then placed into a
// sentence or list. Nothing is stored between calls, and the keymap is only read. A command the
// keymap does not know is labelled with its bare id.
std::string keymap_command_label(const KeymapTexts& texts, const Keymap& keymap, const CommandCall& command) {
  const auto index = find_command(keymap, command);
  return index ? texts.command_label(keymap.specs[*index]) : command.id;
}

// Adds the scope in brackets only for a known command outside the application scope. An unknown
// command comes back as its id alone, because there is no spec to take a scope from.
std::string command_label_with_scope(const KeymapTexts& texts, const Keymap& keymap, const CommandCall& command) {
  const std::string label = keymap_command_label(texts, keymap, command);
  const auto index = find_command(keymap, command);
  if (!index || keymap.specs[*index].scope == kApplicationScope) return label;
  const std::string scope = scope_display_name(texts, keymap.specs[*index].scope);
  return fill_template(texts.text("{label} ({scope})"), {{"label", label}, {"scope", scope}});
}

// A missing scope and kApplicationScope give the same text. That name is looked up as fixed
// wording with text(), whereas other scopes are data and go through name_text().
std::string scope_display_name(const KeymapTexts& texts, std::optional<std::string_view> scope) {
  if (!scope || *scope == kApplicationScope) return texts.text(kApplicationScope);
  return texts.name_text(*scope);
}

std::string binding_display_text(const KeymapTexts& texts, ChordLayout layout, const Binding& binding,
                                 std::optional<std::string_view> reference) {
  std::string chord = chord_label(texts, binding.chord, layout);
  // The scope is left out when the binding has none or when it equals the reference the caller
  // already shows. Without a reference, a binding that has a scope gets it in brackets, the
  // application scope included.
  if (!binding.scope || (reference && *reference == *binding.scope)) return chord;
  const std::string scope = scope_display_name(texts, *binding.scope);
  return fill_template(texts.text("{chord} ({scope})"), {{"chord", chord}, {"scope", scope}});
}

// The result has one text per binding in the same order, so an index into one list fits the other.
std::vector<std::string> binding_display_texts(const KeymapTexts& texts, ChordLayout layout,
                                               const std::vector<Binding>& bindings,
                                               std::optional<std::string_view> reference) {
  std::vector<std::string> out;
  out.reserve(bindings.size());
  for (const Binding& binding : bindings) out.push_back(binding_display_text(texts, layout, binding, reference));
  return out;
}

std::string menu_path_text(const KeymapTexts& texts, const std::vector<std::string>& segments) {
  std::vector<std::string> parts;
  parts.reserve(segments.size());
  // Segments are passed through run_text one by one before joining, so the separators added below
  // stay outside those runs.
  for (const std::string& segment : segments) parts.push_back(texts.run_text(texts.name_text(segment)));
  const bool rtl = texts.is_right_to_left();
  // For right-to-left texts both the order and the arrow are turned round: {"File", "Export"}
  // gives "File › Export" left to right and "Export ‹ File" right to left. Changing only one of
  // the two would make the arrow point the wrong way.
  if (rtl) std::reverse(parts.begin(), parts.end());
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += rtl ? " \u2039 " : " \u203A ";
    out += parts[i];
  }
  return out;
}

std::string capture_prompt_text(const KeymapTexts& texts, ChordLayout layout, const std::optional<Chord>& held) {
  if (!held) return texts.text("press keys");
  const std::string chord = chord_label(texts, *held, layout);
  const std::string filled =
      fill_template(texts.text("{chord} (press again for a double press)"), {{"chord", chord}});
  // The chord is located again inside the filled sentence, so that the words around it go through
  // run_text separately and the chord itself is inserted unchanged. This works wherever a
  // translation puts {chord}.
  return mark_search_match(texts, filled, chord);
}

// Joins the holders' labels with commas in the order given. The scope is taken from the binding
// that conflicts, not from the command's spec, and is added whenever that binding has one.
std::string conflict_labels(const KeymapTexts& texts, const Keymap& keymap, const std::vector<Conflict>& holders) {
  std::vector<std::string> labels;
  for (const Conflict& holder : holders) {
    std::string label = keymap_command_label(texts, keymap, holder.call);
    if (holder.binding.scope) {
      const std::string scope = scope_display_name(texts, *holder.binding.scope);
      label = fill_template(texts.text("{label} ({scope})"), {{"label", label}, {"scope", scope}});
    }
    // Duplicates are judged on the finished label. One command holding two conflicting bindings in
    // the same scope is listed once, but with two different scopes it appears twice.
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(std::move(label));
  }
  std::string out;
  for (std::size_t i = 0; i < labels.size(); ++i) out += (i > 0 ? ", " : "") + labels[i];
  return out;
}

// Builds a text key from kind and payload: a Menu group with payload "File" gives "menu.File". The
// prefixes keep a menu and a panel of the same name apart, while a custom group's payload is used
// as it stands.
std::string group_key(const CommandGroup& group) {
  switch (group.kind) {
    case GroupKind::All: return "all";
    case GroupKind::Menu: return "menu." + group.payload;
    case GroupKind::Tools: return "tools";
    case GroupKind::Panel: return "panel." + group.payload;
    case GroupKind::Other: return "other";
    case GroupKind::Custom: return group.payload;
    case GroupKind::FixedKeys: return "fixed";
  }
  return "all";
}

// Lists the scopes to offer for a command, starting with nullopt for its default. With own scope
// "layers" and panels "layers" and "brushes", the result is nullopt, kApplicationScope, "brushes",
// followed by the overlay scopes.
std::vector<std::optional<std::string>> scope_choices(const Keymap& keymap, const CommandCall& command) {
  const auto index = find_command(keymap, command);
  const std::optional<std::string_view> own =
      index ? std::optional<std::string_view>(keymap.specs[*index].scope) : std::nullopt;
  std::vector<std::optional<std::string>> choices{std::nullopt};
  auto offer = [&](std::string_view name) {
    // The command's own scope is already covered by the leading nullopt entry. For an unknown
    // command own is empty, so nothing is left out here.
    if (own && *own == name) return;
    if (std::find(choices.begin(), choices.end(), std::optional<std::string>(name)) != choices.end()) return;
    choices.emplace_back(std::string(name));
  };
  // Configured names with surrounding blanks are rejected rather than trimmed, since the offered
  // name must match the configured one exactly.
  auto valid = [](std::string_view name) { return detail::trim(name) == name && detail::valid_scope_name(name); };
  offer(kApplicationScope);
  for (const auto* list : {&keymap.config.panels, &keymap.config.overlay_scopes})
    for (const std::string& name : *list)
      if (valid(name)) offer(name);
  return choices;
}

// Names match choices index by index. The nullopt choice has to be caught here, because
// scope_display_name would turn it into the application scope's text instead of "Default".
std::vector<std::string> scope_choice_names(const KeymapTexts& texts,
                                            const std::vector<std::optional<std::string>>& choices) {
  std::vector<std::string> names;
  names.reserve(choices.size());
  for (const auto& choice : choices)
    names.push_back(choice ? scope_display_name(texts, *choice) : texts.text("Default"));
  return names;
}

// Which fields of the problem matter depends on its kind: TooManyCommands uses only the count, and
// BadChord also words the parse error. The views taken here point into problem and are used only
// during the call.
std::string saved_problem_line(const KeymapTexts& texts, const KeymapProblem& problem) {
  const std::string_view key = problem.key;
  const std::string_view text = problem.text;
  switch (problem.kind) {
    case KeymapProblemKind::UnknownCommand:
      return fill_template(texts.text("{key}: no command has this name"), {{"key", key}});
    case KeymapProblemKind::BadChord: {
      const std::string error = chord_error_text(problem.error, texts);
      return fill_template(texts.text("{key}: \u201C{text}\u201D is not a shortcut ({error})"),
                           {{"key", key}, {"text", text}, {"error", error}});
    }
    case KeymapProblemKind::Reserved:
      return fill_template(texts.text("{key}: {text} is reserved by the system"), {{"key", key}, {"text", text}});
    case KeymapProblemKind::UnknownScope:
      return fill_template(texts.text("{key}: the scope in \u201C{text}\u201D is unknown"),
                           {{"key", key}, {"text", text}});
    case KeymapProblemKind::ListedTwice:
      return fill_template(texts.text("{key}: listed more than once"), {{"key", key}});
    case KeymapProblemKind::PartDropped:
      return fill_template(texts.text("{key}: part of the entry was dropped"), {{"key", key}});
    case KeymapProblemKind::TooManyCommands:
      return texts.plural(problem.count, "{n} entry was ignored: too many commands",
                          "{n} entries were ignored: too many commands");
  }
  return {};
}

std::string unmatched_reason_text(const KeymapTexts& texts, NotMatchedReason reason) {
  switch (reason) {
    case NotMatchedReason::NoCommand: return texts.text("no command has this name");
    case NotMatchedReason::Ambiguous: return texts.text("more than one command fits");
    case NotMatchedReason::OtherContext: return texts.text("in a context that is not imported");
    case NotMatchedReason::OtherKind: return texts.text("only a command of the other kind fits (tool or menu command)");
  }
  return {};
}

std::string unreadable_reason_text(const KeymapTexts& texts, const KeyRead& reason) {
  if (std::holds_alternative<KeyReadTooLong>(reason)) return texts.text("the shortcut is too long");
  if (const auto* unknown = std::get_if<KeyReadUnknownKey>(&reason))
    return fill_template(texts.text("unknown key {key}"), {{"key", unknown->key}});
  if (const auto* modifier = std::get_if<KeyReadUnsupportedModifier>(&reason))
    return fill_template(texts.text("unsupported modifier {key}"), {{"key", modifier->key}});
  // Whatever alternative was not tested above ends here, so a new kind of KeyRead would be
  // reported as an empty shortcut until it gets its own branch.
  return texts.text("empty shortcut");
}

std::string skipped_reason_text(const KeymapTexts& texts, const Keymap& keymap, SkipReason reason,
                                const std::optional<CommandCall>& holder) {
  switch (reason) {
    case SkipReason::Taken:
      // The holder matters only for Taken. Without one there is no command to name, so the text
      // speaks of a later entry instead.
      if (!holder) return texts.text("taken by a later entry");
      return fill_template(texts.text("taken by {label}"), {{"label", keymap_command_label(texts, keymap, *holder)}});
    case SkipReason::Reserved: return texts.text("reserved by the system");
    case SkipReason::UnknownScope: return texts.text("the scope is unknown");
  }
  return {};
}

std::string not_changed_reason_text(const KeymapTexts& texts, bool failed_while_removing) {
  return texts.text(failed_while_removing ? "the shortcuts could not be removed"
                                          : "the set's shortcuts could not be added");
}

}  // namespace brisa::keymap
