// The load and save hooks and the end of their runs.
#include "automation_ui/runs/hooks.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/store.hpp"
#include "editor/tab.hpp"

namespace penwright::automation_ui {
namespace {

auto find_hook(std::vector<HookRun>& hooks, std::uint64_t document, MacroRunKind kind) {
  return std::ranges::find_if(hooks, [&](const HookRun& h) { return h.document == document && h.kind == kind; });
}

void make_active(app::App& app, std::uint64_t document) {
  const auto tab = std::ranges::find_if(*app.tabs, [&](const editor::Tab& t) { return t.document_id == document; });
  if (tab != app.tabs->end()) app.active_tab = static_cast<std::size_t>(tab - app.tabs->begin());
}

// The hook's macro when it may start now: named, loaded, a window to play in, and no run going.
std::optional<std::string> hook_to_start(const AutomationState& state, const std::optional<std::string>& hook) {
  if (!hook || !automation::find_macro(state.macros, *hook) || !state.gui_context || state.macro_run) return std::nullopt;
  return hook;
}

// Starts the hook's run for the entry just added; false (and the entry gone) when it could not start.
bool start_hook(app::App& app, std::string name, std::uint64_t document, MacroRunKind kind) {
  make_active(app, document);
  auto started = start_macro_run(app, *app.automation->gui_context->ui, MacroByName{std::move(name)}, false, 1,
                                 document, kind);
  if (started) return true;
  std::erase_if(app.automation->hooks_running,
                [&](const HookRun& h) { return h.document == document && h.kind == kind; });
  app::set_status(app, std::move(started.error()), app::StatusKind::Problem);
  return false;
}

bool ended_well(const MacroRunEnd& result) {
  const auto* outcome = std::get_if<automation::MacroRunOutcome>(&result);
  return outcome && outcome->end != automation::macro_end::stopped;
}

// A close queue waiting at this document for its deferred save goes on after the save, or after a
// prompt the save opened; without the save it is dropped, as a failed save drops it.
void release_close_queue(app::App& app, std::uint64_t document, bool saved) {
  auto& queue = app.close_queue;
  if (!queue || !queue->paused || queue->ids.empty() || queue->ids.front() != document) return;
  if (saved || app.pending_modal)
    queue->paused = false;
  else
    queue.reset();
}

}  // namespace

void run_load_hook(app::App& app, std::uint64_t document) {
  load_automation_files(app);
  AutomationState& state = *app.automation;
  auto name = hook_to_start(state, state.stored.load_hook);
  if (!name) return;
  if (find_hook(state.hooks_running, document, MacroRunKind::LoadHook) != state.hooks_running.end()) return;
  state.hooks_running.push_back({document, MacroRunKind::LoadHook, {}, false});
  start_hook(app, std::move(*name), document, MacroRunKind::LoadHook);
}

bool run_save_hook(app::App& app, std::uint64_t document, const std::filesystem::path& target, bool replace) {
  load_automation_files(app);
  AutomationState& state = *app.automation;
  auto name = hook_to_start(state, state.stored.save_hook);
  if (!name || state.host_call_depth > 0) return true;
  if (find_hook(state.hooks_running, document, MacroRunKind::SaveHook) != state.hooks_running.end()) return true;
  state.hooks_running.push_back({document, MacroRunKind::SaveHook, target, replace});
  return !start_hook(app, std::move(*name), document, MacroRunKind::SaveHook);
}

bool save_hook_running(const AutomationState& state, std::uint64_t document) {
  return std::ranges::any_of(state.hooks_running, [&](const HookRun& h) {
    return h.document == document && h.kind == MacroRunKind::SaveHook;
  });
}

void end_hook_run(app::App& app, std::uint64_t document, MacroRunKind kind, const MacroRunEnd& result) {
  auto& hooks = app.automation->hooks_running;
  const auto entry = find_hook(hooks, document, kind);
  if (entry == hooks.end()) return;
  if (kind == MacroRunKind::SaveHook) {
    const HookRun deferred = *entry;
    bool saved = false;
    if (ended_well(result)) {
      // The entry stays while saving, so that this save's own hook check lets it through.
      saved = app::save_document(app, document, deferred.save_target, deferred.save_replace);
    } else {
      app::set_status(app, std::string(save_hook_failed_text), app::StatusKind::Problem);
    }
    release_close_queue(app, document, saved);
  }
  std::erase_if(hooks, [&](const HookRun& h) { return h.document == document && h.kind == kind; });
}

}  // namespace penwright::automation_ui
