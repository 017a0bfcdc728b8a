// The SDL window with either renderer (OpenGL, or SDL_Renderer standing in for DirectX) and the
// platform steps of each Dear ImGui frame that every program with a window shares.
#pragma once

#include <expected>
#include <string>

struct SDL_Window;
struct SDL_Renderer;

namespace brisa::ui {

struct SdlWindow {
  SDL_Window* window = nullptr;
  void* gl = nullptr;                // the OpenGL context
  SDL_Renderer* renderer = nullptr;  // the second renderer
};

struct WindowSpec {
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

struct OpenFailure {
  std::string text;
  bool opengl = false;  // the OpenGL window, context or backend failed
};

// A hidden, resizable window; the caller shows it once its first frames are drawn.
std::expected<SdlWindow, OpenFailure> open_window(const WindowSpec& spec, bool second_renderer);
void close_window(SdlWindow& window);
// Display size, framebuffer scale and time step for the next Dear ImGui frame.
void platform_new_frame(const SdlWindow& window, double dt);
// Renders the last Dear ImGui frame and swaps.
void present(const SdlWindow& window);
// Appends the line to the file named by the environment variable, when it is set: the window
// scripts wait on the events read and the frames drawn.
void debug_line(const char* variable, const std::string& line);

}  // namespace brisa::ui
