// What the window shell tells the per-frame update about the window, and what the update asks back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace penwright::app {

// One per frame, filled by the shell before the App's frame and read by it afterwards.
struct WindowFrame {
  bool close_requested = false;  // in: the window was asked to close in this frame
  std::vector<std::filesystem::path> dropped_files;  // in: files dropped onto the window
  bool insert_key_held = false;  // in: the system's key state of Insert at this moment
  bool request_close = false;  // out: ask the window to close (the hook sees it next frame)
  bool request_focus = false;  // out: bring the window to the front
  bool request_minimize = false;  // out: the menu's Minimize
  std::vector<std::string> panels;  // out: the ids of the panels drawn, in drawing order
};

}  // namespace penwright::app
