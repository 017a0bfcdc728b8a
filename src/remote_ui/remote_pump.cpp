// The remote pump: the first frame keeps the notifier and reads the store; every frame applies the
// events the workers sent.
#include "remote_ui/remote_pump.hpp"

#include "app/app.hpp"
#include "remote_ui/account_store.hpp"
#include "remote_ui/console_job.hpp"
#include "remote_ui/events.hpp"
#include "remote_ui/remote_state.hpp"

namespace penwright::remote_ui {

void pump_remote_events(app::App& app) {
  RemoteUiState& remote = *app.remote;
  if (!remote.repaint_notifier) remote.repaint_notifier = remote.window_repaint;
  load_remote_accounts(app);
  if (remote.event_receiver) {
    // What arrives while these are applied waits for the next frame.
    std::vector<std::pair<std::uint64_t, RemoteEvent>> waiting;
    while (auto message = remote.event_receiver->try_receive()) waiting.push_back(std::move(*message));
    for (auto& [connection_id, event] : waiting) apply_remote_events(app, connection_id, std::move(event));
  }
  pump_console_messages(app);
}

}  // namespace penwright::remote_ui
