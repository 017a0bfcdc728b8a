// The App's crash-recovery snapshots: the writing pass of each frame, the restore offered at start,
// and the removal at exit. The snapshot files themselves belong to the recovery store.
#pragma once

#include "app/app.hpp"

namespace penwright::app {

// Once per frame; works at most once per `recovery_secs`.
void write_recovery_snapshots(App& app);

// The Unsaved Work Found answer: restore each snapshot (true) or delete them all (false).
void restore_recovery(App& app, bool restore);

// This process's snapshot files are removed; called by the exit clean-up.
void delete_recovery_files(App& app);

}  // namespace penwright::app
