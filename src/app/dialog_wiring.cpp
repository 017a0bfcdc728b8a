// The App's side of the native dialog broker.
#include "app/dialog_wiring.hpp"

namespace penwright::app {

// dialog_queue: the broker's running flag is read here once the queue joins the App; until then no
// native dialog can be showing.
bool native_dialog_running(const App&) { return false; }
void drain_dialog_answers(App&, brisa::ui::Ui&) {}
void pump_dialog_requests(App&) {}

}  // namespace penwright::app
