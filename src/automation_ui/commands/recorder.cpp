// The macro recorder's rules: which commands become steps, the find-again commands as a Find step
// with the find bar's query, the named-template command as a Template step, and the editor's keys.
#include "automation_ui/commands/recorder.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "automation_ui/automation_state.hpp"
#include "find/find_state.hpp"
#include "penwright-automation/macros.hpp"
#include "penwright-automation/simple_ops.hpp"

namespace penwright::automation_ui {
namespace {

namespace steps = automation::steps;

// Turns what the user does during a recording into macro steps. Commands and editor events first
// pass recording_of, which yields nothing when no recording runs. Commands are then filtered by
// id; find-again and named-template commands get steps of their own, and the rest go to the
// general command step. Typed text and keys from the editor are added directly, with selecting
// keys wrapped in a select pair.
constexpr std::array<std::string_view, 4> unrecorded_prefixes{"tools.", "view.toolbars-windows.", "help.",
                                                               "project."};
// Compared as whole ids, unlike the prefixes above: "search.find" is left out, while
// "search.find-next" can still be recorded.
constexpr std::array<std::string_view, 13> unrecorded_ids{
    "file.exit",        "file.open",         "file.save-as",          "file.new-window",
    "edit.settings",    "edit.insert-template.modify-templates",      "search.find",
    "search.goto",      "search.replace",    "search.quick-find",     "search.incremental-search",
    "search.find-in-files", "search.replace-in-files"};

// record_find_again reads direction and selection from the id's own text, so a new entry must
// contain "previous" or end in "select" where that applies.
constexpr std::array<std::string_view, 4> find_again_ids{"search.find-next", "search.find-previous",
                                                         "search.find-next-select", "search.find-previous-select"};

// The recording to add to, or null while nothing may be recorded.
Recording* recording_of(app::App& app) {
  AutomationState& state = *app.automation;
  // While a host call is under way nothing is recorded, even if a recording is active.
  if (state.host_call_depth > 0 || !state.recording) return nullptr;
  return &*state.recording;
}

// The find-again commands replay the find bar's search as it stood when they ran.
void record_find_again(automation::MacroSteps& list, const find::FindState& bar, std::string_view id) {
  std::string_view query = bar.find_text;
  // An empty find field falls back to the last query's pattern. If that is missing or empty too,
  // no step is added.
  if (query.empty() && bar.last_query) query = bar.last_query->pattern;
  if (query.empty()) return;
  // The step that chooses the regex dialect goes in before the Find step it applies to. A literal
  // search needs none, as its RegExp flag is false.
  switch (bar.dialect) {
    case search::Dialect::Literal: break;
    case search::Dialect::Caret: list.push_back({steps::LegacyReOn{}}); break;
    case search::Dialect::Unix: list.push_back({steps::UnixReOn{}}); break;
    case search::Dialect::Perl: list.push_back({steps::PerlReOn{}}); break;
  }
  automation::FindFlags flags;
  flags.MatchCase = bar.match_case;
  flags.MatchWord = bar.whole_word;
  flags.RegExp = bar.dialect != search::Dialect::Literal;
  // "search.find-previous-select" sets both Up and Select; "search.find-next" sets neither.
  flags.Up = id.find("previous") != std::string_view::npos;
  flags.Select = id.ends_with("select");
  flags.InSelection = bar.in_selection;
  automation::record_find_step(list, query, flags);
}

// Only a non-negative whole "index" names a slot; anything else records nothing.
void record_named_template(automation::MacroSteps& list, const nlohmann::json& args) {
  if (!args.is_object()) return;
  const auto index = args.find("index");
  if (index == args.end() || !index->is_number_unsigned()) return;
  list.push_back({steps::Template{index->get<std::uint64_t>()}});
}

// The filter runs first, then the two special cases, and only then the general step; otherwise
// those commands would be recorded as plain command steps.
void record_call(app::App& app, Recording& recording, std::string_view id, const nlohmann::json& args) {
  if (!is_recordable(id)) return;
  if (std::ranges::find(find_again_ids, id) != find_again_ids.end())
    return record_find_again(recording.steps, *app.find_bar, id);
  if (id == "edit.insert-template.named-templates") return record_named_template(recording.steps, args);
  automation::record_command_step(recording.steps, id, args);
}

}  // namespace

bool is_recordable(std::string_view id) {
  // The "tools." prefix also keeps the recorder's own commands, such as
  // "tools.macro.stop-recording", out of the macro.
  if (std::ranges::any_of(unrecorded_prefixes, [id](std::string_view p) { return id.starts_with(p); })) return false;
  return std::ranges::find(unrecorded_ids, id) == unrecorded_ids.end();
}

void record_command(app::App& app, const brisa::keymap::CommandCall& call) {
  // The arguments are parsed only when there is a recording to add to.
  if (Recording* recording = recording_of(app)) record_call(app, *recording, call.id, brisa::keymap::command_args(call));
}

void record_selecting_key(Recording& recording, std::string_view key_name) {
  const auto canonical = automation::canonical_key_name(key_name);
  // An unknown key returns before the list is touched, so an existing select pair stays closed.
  if (!canonical) return;
  automation::MacroSteps& list = recording.steps;
  // Joins neighbouring selecting keys into one selection: the closing EndSelect is removed and
  // added again after the new key. Two keys in a row give StartSelect, Key, Key, EndSelect rather
  // than two separate pairs.
  if (!list.empty() && automation::step_as<steps::EndSelect>(list.back()))
    list.pop_back();
  else
    list.push_back({steps::StartSelect{}});
  list.push_back({steps::Key{*canonical}});
  list.push_back({steps::EndSelect{}});
}

void record_editor_events(app::App& app, std::span<const view::RecorderEvent> events) {
  for (const view::RecorderEvent& event : events) {
    Recording* recording = recording_of(app);
    // Without a recording the rest of the batch is dropped, not just this event.
    if (!recording) return;
    using Kind = view::RecorderEvent::Kind;
    switch (event.kind) {
      case Kind::Text: automation::record_typed_text(recording->steps, event.text); break;
      case Kind::SelectingKey: record_selecting_key(*recording, event.text); break;
      case Kind::Key: automation::record_key_step(recording->steps, event.text); break;
      // Goes through record_command, so commands reported by the editor meet the same filter and
      // special cases. The call is built from the event's text alone.
      case Kind::Command: record_command(app, brisa::keymap::make_command_call(event.text)); break;
    }
  }
}

}  // namespace penwright::automation_ui
