// Names, storing and unloading of loaded macros, the prepared dialog records, templates and UUIDs.
#include "automation_ui/commands/macro_ops.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include <fmt/format.h>
#include <platform/random.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/host/host_lookup.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "automation_ui/store.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "editor/view_state.hpp"
#include "penwright-automation/macro_text.hpp"
#include "penwright-automation/templates.hpp"

namespace penwright::automation_ui {

using automation::Macro;

// Does the work on loaded macros, templates and UUIDs for the commands and windows. A finished
// recording goes either through store_macro into the collection or into a dialog record.
// store_macro keeps macro names unique, updates the hooks and `last_macro`, and saves the working
// copy. Template insertion expands a slot with the current selection and path, replaces the
// primary selection and then places the caret. Failures that concern the user come back as text
// for the caller to show.
std::string new_macro_name(const std::vector<Macro>& macros) {
  // Takes the lowest free number: with "Macro 1" and "Macro 3" loaded the result is "Macro 2". The
  // loop ends because the collection is finite.
  for (std::size_t n = 1;; ++n) {
    std::string name = fmt::format("Macro {}", n);
    if (automation::find_macro(macros, name) == nullptr) return name;
  }
}

std::optional<std::string> default_macro_name(const AutomationState& state, MacroChoice choice) {
  const auto& last = state.stored.last_macro;
  // The remembered name can outlive its macro, for example after another collection was loaded, so
  // it counts only while a loaded macro bears it.
  if (last && automation::find_macro(state.macros, *last) != nullptr) return *last;
  if (state.macros.empty()) return std::nullopt;
  return choice == MacroChoice::First ? state.macros.front().name : state.macros.back().name;
}

void stop_recording(app::App& app) {
  AutomationState& a = *app.automation;
  if (!a.recording) return;
  Macro macro = recording_to_macro(*a.recording);
  // The macro was built from the recording just before, so the recording can end here. Both paths
  // below then run with no recording active.
  a.recording.reset();
  if (!a.stored.show_post_record) {
    store_macro(app, std::move(macro));
    return;
  }
  // On this path the macro is not in the collection; it lives only in the dialog record. The steps
  // are moved, while the name and binding are copied.
  a.recorded_dialog = MacroRecordedDialog{macro.name, macro.binding.value_or(""), std::move(macro.steps),
                                          macro.on_find_failure == automation::OnFindFailure::continue_macro};
}

void store_macro(app::App& app, Macro macro, std::optional<std::string> replaced) {
  AutomationState& a = *app.automation;
  std::vector<Macro>& macros = a.macros;
  const auto named = [&](std::string_view name) {
    return std::ranges::find(macros, name, &Macro::name);
  };
  auto target = macros.end();
  if (replaced) target = named(*replaced);
  // Also covers a `replaced` name that no longer exists: the macro then takes its namesake's
  // place, or is appended if there is none.
  if (target == macros.end()) target = named(macro.name);
  std::optional<std::size_t> place;
  // Kept as an index because the erasures below invalidate iterators.
  if (target != macros.end()) place = static_cast<std::size_t>(target - macros.begin());
  // A namesake other than the target goes first, so that names stay unique.
  for (std::size_t i = macros.size(); i-- > 0;) {
    // An empty `place` equals no index, so nothing is skipped by mistake. Example: in A, B, C the
    // macro C is replaced by one named A. `place` starts at 2, A at index 0 is erased, `place`
    // drops to 1, and the result is B, A. Walking backwards keeps the indices still to visit
    // valid.
    if (place == i || macros[i].name != macro.name) continue;
    macros.erase(macros.begin() + static_cast<std::ptrdiff_t>(i));
    if (place && *place > i) --*place;
  }
  // The hooks refer to macros by name, so a rename would otherwise leave them pointing at a name
  // that is gone.
  if (replaced && *replaced != macro.name) {
    for (auto* hook : {&a.stored.load_hook, &a.stored.save_hook})
      if (*hook == *replaced) *hook = macro.name;
  }
  // Formatted before the macro is moved into the collection, which would leave its name and steps
  // unusable.
  const std::string status = fmt::format("Macro {} saved ({} steps)", macro.name, macro.steps.size());
  a.stored.last_macro = macro.name;
  if (place) {
    macros[*place] = std::move(macro);
  } else {
    macros.push_back(std::move(macro));
  }
  a.stored.macros_dirty = true;
  (void)save_macro_working_copy(app);
  app::set_status(app, status, app::StatusKind::Information);
}

// Clears the dirty flag without asking, so a caller that wants to warn about unsaved macros must
// do so first. `macro_file` is kept.
void unload_all_macros(app::App& app) {
  AutomationState& a = *app.automation;
  a.macros.clear();
  a.stored.macros_dirty = false;
  a.stored.last_macro.reset();
  (void)save_macro_working_copy(app);
  app::set_status(app, "Unloaded all macros", app::StatusKind::Information);
}

EditMacroDialog edit_dialog_for(const std::vector<Macro>& macros, const std::optional<std::string>& name) {
  // No name and an unknown name both end in the record for a new macro, whose `target` keeps its
  // default.
  const Macro* macro = name ? automation::find_macro(macros, *name) : nullptr;
  if (macro == nullptr) {
    EditMacroDialog fresh;
    fresh.name = "New Macro";
    return fresh;
  }
  return EditMacroDialog{.name = macro->name,
                         .target = macro->name,
                         .text = automation::format_macro(macro->steps),
                         .shortcut = macro->binding.value_or(""),
                         .parse_error = std::nullopt,
                         .continue_on_failure = macro->on_find_failure == automation::OnFindFailure::continue_macro};
}

void load_macro_properties(const std::vector<Macro>& macros, MacroPropertiesDialog& dialog, std::size_t index) {
  dialog.selected = index;
  // Drops the message that belonged to the previously shown macro.
  dialog.error.reset();
  if (index >= macros.size()) {
    dialog.name.clear();
    dialog.binding.clear();
    return;
  }
  const Macro& macro = macros[index];
  dialog.name = macro.name;
  dialog.binding = macro.binding.value_or("");
  dialog.continue_on_failure = macro.on_find_failure == automation::OnFindFailure::continue_macro;
}

std::expected<std::string, std::string> new_uuid() {
  std::array<std::byte, 16> bytes{};
  if (auto filled = platform::random_bytes(bytes); !filled)
    return std::unexpected(fmt::format("Could not make a UUID: {}", filled.error()));
  // Sets the version and variant bits over the random ones: the high half of byte 6 becomes 4 and
  // the top two bits of byte 8 become 10. So 0xA7 turns into 0x47, and 0xFF into 0xBF.
  bytes[6] = (bytes[6] & std::byte{0x0F}) | std::byte{0x40};
  bytes[8] = (bytes[8] & std::byte{0x3F}) | std::byte{0x80};
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits: 32 digits and 4
    // hyphens make the 36 reserved characters.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    fmt::format_to(std::back_inserter(text), "{:02x}", std::to_integer<unsigned>(bytes[i]));
  }
  return text;
}

std::optional<std::string> active_selection_text(const app::App& app) {
  const app::DocumentEntry* entry = app::active_document(app);
  if (entry == nullptr) return std::nullopt;
  const doc::Selection s = editor::primary_selection(editor::active_pane((*app.tabs)[app.active_tab]));
  return doc::text_of_range(entry->document, s.start(), s.end());
}

namespace {

std::uint64_t char_count_of(std::string_view text) {
  // Counts the bytes that do not continue a UTF-8 character: "aé" has three bytes and counts as 2.
  return static_cast<std::uint64_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

// The converted text before the expansion's caret; a caret inside a character or past the end
// counts as the end of the text.
std::string text_before_caret(const automation::ExpandedTemplate& expanded, doc::LineEnding ending) {
  std::string_view text = expanded.text;
  // The caller must have checked that `caret` is set. It is a byte offset into the unconverted
  // text.
  const std::size_t caret = *expanded.caret;
  const bool on_boundary = caret <= text.size() && (caret == text.size() || (text[caret] & 0xC0) != 0x80);
  // Cut first, then converted like the inserted text, so the count made from it matches what is
  // really in the document.
  return to_document_line_breaks(on_boundary ? text.substr(0, caret) : text, ending);
}

}  // namespace

std::expected<void, std::string> insert_template(app::App& app, std::uint64_t slot) {
  const automation::TemplateSlots& slots = app.automation->templates;
  if (slot >= slots.size() || !slots[slot]) return std::unexpected(fmt::format("Template {} is empty", slot));
  const automation::Template chosen = *slots[slot];
  const auto view = app::active_document_view(app);
  if (!view) return std::unexpected(std::string("No document is open"));
  doc::Document& doc = view->entry.document;
  // Read before the replacement, since the expansion may use the text that is about to be
  // replaced.
  const std::string selection = active_selection_text(app).value_or("");
  const std::filesystem::path* path = doc.path ? &*doc.path : nullptr;
  const automation::ExpandedTemplate expanded =
      automation::expand_template(chosen.body, automation::make_template_context(path, selection));
  // Tested before `group_closed` is set, so a refusal leaves the document untouched.
  if (doc.read_only) return std::unexpected(std::string("The document is read-only"));
  const std::string text = to_document_line_breaks(expanded.text, doc.line_ending);
  // Set before the edit, so that the insertion does not join an undo group that is still open.
  doc.group_closed = true;
  const doc::Selection primary = editor::primary_selection(view->view);
  const doc::Selection range{primary.start(), primary.end()};
  const auto carets = doc::replace_ranges(doc, doc::TransactionKind::Standalone, {range}, {text});
  if (!carets) return std::unexpected(std::string("The document is read-only"));
  if (expanded.caret) {
    // Document positions count characters, not bytes. With the range starting at 10 and "aé"
    // before the caret, it lands at 12.
    const std::uint64_t caret = range.start() + char_count_of(text_before_caret(expanded, doc.line_ending));
    editor::set_selection(view->view, caret, caret);
  } else {
    editor::set_selections(view->view, *carets);
  }
  view->view.reveal_caret = true;
  return {};
}

}  // namespace penwright::automation_ui
