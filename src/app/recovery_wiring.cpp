// The App's side of the crash-recovery snapshots.
#include "app/recovery_wiring.hpp"

namespace penwright::app {

// recovery_snapshots: the snapshot store (src/files/recovery*) and the App's map of written
// revisions join here; until they do, no snapshot is written, offered or removed.
void write_recovery_snapshots(App&) {}
void restore_recovery(App&, bool) {}
void delete_recovery_files(App&) {}

}  // namespace penwright::app
