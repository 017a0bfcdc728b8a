// The update step: the daily schedule, the workers' results and the window's answers.
#include "update_ui/update_step.hpp"

#include <chrono>
#include <cstdlib>

#include <brisa-settings/store.hpp>
#include <brisa-ui/ui.hpp>
#include <platform/app_dirs.hpp>
#include <platform/desktop.hpp>
#include <platform/spawn.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "extras/extras_state.hpp"
#include "settings/changes.hpp"
#include "settings/store.hpp"
#include "update/site.hpp"
#include "update_ui/update_check.hpp"
#include "update_ui/update_window.hpp"

namespace penwright::update_ui {

namespace {

using namespace std::chrono_literals;

constexpr double kFirstCheckAfter = 3.0;           // seconds of window time
constexpr std::uint64_t kCheckEvery = 86'400;      // seconds
constexpr auto kSpinnerFrame = 50ms;
constexpr int kSettleFrames = 2;

update::InstallKind kind_of(const UpdateCheck& u) { return u.injected_kind.value_or(update::install_kind()); }

// A user's check does not pass through here: start_update_check spawns it whatever this returns.
// PENWRIGHT_NO_UPDATE_CHECK counts by being present, so even an empty value or "0" stops the daily
// check. PENWRIGHT_CONFIG_DIR is the reverse: unset or naming a folder it allows the check, and
// only set but empty does it stop it.
bool automatic_checks_allowed(const app::App& app) {
  if (!app.settings->prefs.services.update_notifications) return false;
  if (std::getenv("PENWRIGHT_NO_UPDATE_CHECK")) return false;
  const char* config = std::getenv("PENWRIGHT_CONFIG_DIR");
  return !(config && *config == '\0');
}

bool any_document_modified(const app::App& app) {
  for (const auto& [id, entry] : *app.documents)
    if (app::document_is_modified(entry)) return true;
  return false;
}

// The exit flow is under way: asked for this frame, going through the close queue or the Unsaved
// Macros prompt, or confirmed.
bool exit_under_way(const app::App& app, const app::WindowFrame& window) {
  if (app.exit_confirmed || window.request_close) return true;
  if (app.close_queue && app.close_queue->exit_when_done) return true;
  return app.pending_modal && std::holds_alternative<app::UnsavedMacros>(*app.pending_modal);
}

void open_page(std::string_view url) { (void)platform::open_address(url); }

// A present update_check_rx is what marks a check as running. The assignment drops a receiver
// already held, so both callers test for one first.
void spawn_check(app::App& app) {
  const std::string url = update::update_feed_url(app.settings->prefs.services.update_url);
  app.update_check->update_check_rx = update::spawn_update_check(url, app.extras->repaint);
}

void automatic_schedule(app::App& app, brisa::ui::Ui& ui) {
  if (!automatic_checks_allowed(app)) return;
  const double time = ui.input().time;
  // Asked before the tests below, so that an idle program still comes back here: after 3 seconds
  // while it is starting, then within the hour, which is how the end of a day gets noticed.
  ui.repaint().request_repaint_after(time < kFirstCheckAfter ? 3s : 3600s);
  UpdateCheck& u = *app.update_check;
  if (time < kFirstCheckAfter || u.update_check_rx || u.update_install_rx) return;
  const auto now_point = app.settings->core.clock.system();
  // The seconds below are unsigned and counted from 1970, so an earlier clock has no value there.
  // Nothing is stored and no check starts.
  if (now_point < std::chrono::system_clock::time_point{}) return;
  const std::uint64_t now = brisa::settings::unix_seconds(now_point);
  const std::uint64_t last = app.settings->prefs.services.last_update_check;
  // A stored time ahead of the clock would wrap the unsigned subtraction, so it counts as nothing
  // elapsed. With last at 1,000,000, a now of 1,086,399 gives 86,399 and waits, and 1,086,400
  // gives 86,400 and checks.
  if ((now > last ? now - last : 0) < kCheckEvery) return;
  // Stored before the worker exists, so that a check that fails waits for the next day.
  settings::mark_update_checked(*app.settings);
  u.update_check_manual = false;
  spawn_check(app);
}

// Opens the window, or changes what it shows; only an absent window gets its keyboard rule anew.
template <class S, class... Args>
void show_state(UpdateCheck& u, bool asked_by_user, Args&&... args) {
  if (!u.update_state) u.window_takes_keyboard = asked_by_user;
  // emplace destroys the old state before it builds the new one, so the arguments must not point
  // into it. The callers pass parts of a worker's result or a local string.
  u.update_state.emplace(std::in_place_type<S>, std::forward<Args>(args)...);
}

void take_check_result(app::App& app) {
  UpdateCheck& u = *app.update_check;
  if (!u.update_check_rx) return;
  std::optional<update::CheckResult> result = u.update_check_rx->try_receive();
  if (!result) return;
  u.update_check_rx.reset();
  // Read when the result arrives, not when the check started: the user may have asked during an
  // automatic check, which makes the result theirs, or closed the Checking window, which makes it
  // silent.
  const bool manual = std::exchange(u.update_check_manual, false);
  if (!*result) {
    if (manual) show_state<CheckFailed>(u, true, std::move(result->error()));
    return;
  }
  update::Release& release = **result;
  if (update::version_is_newer(release.version, update::program_version)) {
    // The skipped version is compared as a whole string: with "2.1" skipped, an automatic check
    // that finds 2.1 stays silent and one that finds 2.2 opens the window. A user's check shows
    // 2.1 again.
    if (manual || release.version != app.settings->prefs.services.skipped_version)
      show_state<Available>(u, manual, std::move(release));
  } else if (manual) {
    show_state<UpToDate>(u, true);
  }
}

void take_install_result(app::App& app, app::WindowFrame& window) {
  UpdateCheck& u = *app.update_check;
  if (!u.update_install_rx) return;
  std::optional<update::InstallResult> result = u.update_install_rx->try_receive();
  if (!result) return;
  u.update_install_rx.reset();
  std::string version = std::exchange(u.installing_version, {});
  if (!*result) {
    show_state<InstallFailed>(u, true, std::move(result->error()));
  } else if (kind_of(u) == update::InstallKind::windows_setup) {
    // No Installed state here: the installer works while the program is closed, so success leads
    // straight to the exit. restart_after_exit is not set on this path.
    u.update_state.reset();
    window.request_close = true;
  } else {
    show_state<Installed>(u, true, std::move(version));
  }
}

void update_now(app::App& app, const update::Release& release) {
  UpdateCheck& u = *app.update_check;
  const update::InstallKind kind = kind_of(u);
  if (kind == update::InstallKind::none) {
    // The release's page is opened only when it is an https address. An empty one or another
    // scheme gives way to the fixed download page.
    open_page(release.page.starts_with("https://") ? std::string_view(release.page) : update::download_page_url);
    u.update_state.reset();
    return;
  }
  // Only this kind closes the program by itself when the install succeeds. With linux_deb the
  // program goes on running, and the documents are looked at when Restart Now is pressed.
  if (kind == update::InstallKind::windows_setup && any_document_modified(app)) {
    u.update_state = UnsavedDocuments{Available{release}};
    return;
  }
  // A second worker would write the same ".part" and run a second apt-get: the running one is shown.
  if (!u.update_install_rx) {
    u.update_install_rx = update::spawn_update_install(release, kind, app.extras->repaint);
    u.installing_version = release.version;
  }
  // The version comes from the running install, not from `release`: if 2.1 is being installed when
  // a check finds 2.2, Update Now shows 2.1.
  u.update_state = Installing{u.installing_version};
}

// Needs a present update_state, which run_update_step makes sure of. The std::get calls rely on
// the window offering each button only in the state that holds its data.
void apply_answers(app::App& app, const WindowAnswers& a, app::WindowFrame& window) {
  UpdateCheck& u = *app.update_check;
  if (a.notifications != app.settings->prefs.services.update_notifications)
    settings::set_update_notifications(*app.settings, a.notifications);
  UpdateState& state = *u.update_state;
  if (a.skip) {
    settings::set_skipped_version(*app.settings, std::get<Available>(state).release.version);
    u.update_state.reset();
    return;
  }
  if (a.open_page) open_page(update::download_page_url);
  if (auto* unsaved = std::get_if<UnsavedDocuments>(&state); unsaved && (a.back || a.title_close)) {
    // Moved to a local first, because `previous` lives inside the state that the next line
    // overwrites.
    UpdateState previous = std::visit([](auto& s) -> UpdateState { return std::move(s); }, unsaved->previous);
    u.update_state = std::move(previous);
    return;
  }
  if (a.update_now) {
    // A copy, since update_now resets or replaces the state that holds the release.
    const update::Release release = std::get<Available>(state).release;
    update_now(app, release);
    return;
  }
  if (a.restart_now) {
    if (any_document_modified(app)) {
      u.update_state = UnsavedDocuments{std::get<Installed>(state)};
      return;
    }
    // The new program starts from the exit, after this one has written what it keeps.
    u.restart_after_exit = true;
    window.request_close = true;
    u.update_state.reset();
    return;
  }
  if (a.close) u.update_state.reset();
  if (a.title_close) {
    // An install cannot be dismissed from the title bar. A check can: its worker goes on, and with
    // the flag cleared its result is treated as an automatic one's.
    if (std::holds_alternative<Installing>(state)) return;
    if (std::holds_alternative<Checking>(state)) u.update_check_manual = false;
    u.update_state.reset();
  }
}

}  // namespace

void start_update_check(app::App& app, bool manual) {
  UpdateCheck& u = *app.update_check;
  if (manual) {
    u.update_check_manual = true;
    if (!u.update_state) u.window_takes_keyboard = true;
    u.update_state = Checking{};
    if (u.update_check_rx) return;
  } else {
    // Leaves before the flag is touched, so an automatic request cannot silence a check the user
    // is waiting for.
    if (u.update_check_rx) return;
    u.update_check_manual = false;
  }
  spawn_check(app);
}

void run_update_step(app::App& app, brisa::ui::Ui& ui, app::WindowFrame& window) {
  UpdateCheck& u = *app.update_check;
  // An exit that was called off must not leave the flag behind, or a later ordinary exit would
  // start the program again.
  if (u.restart_after_exit && !exit_under_way(app, window)) u.restart_after_exit = false;
  automatic_schedule(app, ui);
  take_check_result(app);
  take_install_result(app, window);
  if (!u.update_state) {
    // Makes the next opening count as a change of state, so the settle frames are asked for again.
    u.drawn_state = std::variant_npos;
    return;
  }
  const UpdateState shown = *u.update_state;
  if (std::holds_alternative<Checking>(shown) || std::holds_alternative<Installing>(shown))
    ui.repaint().request_repaint_after(kSpinnerFrame);
  if (shown.index() != u.drawn_state) {
    u.drawn_state = shown.index();
    u.settle_frames = kSettleFrames;
  }
  // The frame that sees the change takes the count from 2 to 1 and the next one from 1 to 0, each
  // asking for another, so two more frames follow the change.
  if (u.settle_frames > 0) {
    --u.settle_frames;
    ui.repaint().request_repaint();
  }
  const WindowAnswers answers = show_update_window(ui, shown, kind_of(u), app.settings->prefs.services.update_notifications,
                                                   u.window_takes_keyboard, ui.input().time);
  apply_answers(app, answers, window);
  // What the answers changed shows in the next frame, not at the next input.
  if (u.update_state && u.update_state->index() != u.drawn_state) ui.repaint().request_repaint();
}

void restart_if_asked(const app::App& app) {
  if (!app.update_check->restart_after_exit) return;
  // Once replaced by the package, the path names the new program.
  if (const auto program = platform::program_path()) (void)platform::spawn_detached(*program, {}, {});
}

}  // namespace penwright::update_ui
