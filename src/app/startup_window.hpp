// The window the program opens until the application object takes over: it proves the toolkit stack
// and answers the single-instance channel.
#pragma once

#include <string>
#include <vector>

namespace penwright::app {

// Runs until the window is closed; the exit status of the process.
int run_startup_window(std::vector<std::string> args, bool new_instance);

}  // namespace penwright::app
