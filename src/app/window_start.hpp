// The window start: window options, the renderer (OpenGL, or the SDL_Renderer backend standing in for
// DirectX), the relaunch after an OpenGL failure, the start-failure message, and the frame loop that
// runs until the window closes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace penwright::app {

struct WindowOptions {
  std::string_view title = "Penwright";
  std::string_view app_id = "penwright";  // also the X11 window class
  int width = 1120;
  int height = 760;
  int min_width = 640;
  int min_height = 420;
};

// `raw_args` are the process's arguments as given (for a relaunch), `args` those left after
// "--new-instance" was taken out. The exit status: 0 after a normal close or a relaunch, 1 when the
// window could not start (the message was shown).
int run_window(const std::vector<std::string>& raw_args, std::vector<std::string> args, bool new_instance);

// Writes the text and a line break to standard error and shows it in a modal message box.
void show_error_box(std::string_view text);

}  // namespace penwright::app
