// The SDL window with its renderer and the platform part of every frame.
#include "brisa-ui/sdl_window.hpp"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdlrenderer.h>

#include <cstdio>
#include <cstdlib>

namespace brisa::ui {

// With second_renderer false the window gets an OpenGL 3.3 core context, otherwise an SDL
// renderer, so a successful call sets just one of w.gl and w.renderer; the functions below pick
// their path by w.gl. The flag in OpenFailure is true on the OpenGL path and false on the other.
std::expected<SdlWindow, OpenFailure> open_window(const WindowSpec& o, bool second_renderer) {
  SdlWindow w;
  // Hidden until its first frames are drawn: keys can only reach a window that shows the editor
  // holding the keyboard, and no empty window flashes at the start.
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (!second_renderer) {
    // SDL uses these attributes when it creates the window and the context, so they are set before
    // both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    w.window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                                flags | SDL_WINDOW_OPENGL);
    if (w.window == nullptr) return std::unexpected(OpenFailure{SDL_GetError(), true});
    w.gl = SDL_GL_CreateContext(w.window);
    if (w.gl == nullptr) {
      // The error text is taken before the window is destroyed, as a later SDL call may replace
      // it. The caller gets no handle on failure, so the window must go here.
      OpenFailure failure{SDL_GetError(), true};
      SDL_DestroyWindow(w.window);
      return std::unexpected(failure);
    }
    SDL_GL_MakeCurrent(w.window, w.gl);
    // The swap interval applies to the current context, so this comes after SDL_GL_MakeCurrent.
    SDL_GL_SetSwapInterval(1);
  } else {
    w.window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    if (w.window == nullptr) return std::unexpected(OpenFailure{SDL_GetError(), false});
    w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_PRESENTVSYNC);
    // Without a driver that offers vertical sync, settle for a renderer that lacks it.
    if (w.renderer == nullptr) w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    if (w.renderer == nullptr) {
      OpenFailure failure{SDL_GetError(), false};
      SDL_DestroyWindow(w.window);
      return std::unexpected(failure);
    }
  }
  SDL_SetWindowMinimumSize(w.window, o.min_width, o.min_height);
  return w;
}

void close_window(SdlWindow& w) {
  // The context and the renderer depend on the window, so they go first. The reset at the end
  // clears the handles, so a second call does nothing.
  if (w.gl != nullptr) SDL_GL_DeleteContext(w.gl);
  if (w.renderer != nullptr) SDL_DestroyRenderer(w.renderer);
  if (w.window != nullptr) SDL_DestroyWindow(w.window);
  w = {};
}

void platform_new_frame(const SdlWindow& w, double dt) {
  ImGuiIO& io = ImGui::GetIO();
  int width = 0, height = 0, pixels_w = 0, pixels_h = 0;
  SDL_GetWindowSize(w.window, &width, &height);
  if (w.gl != nullptr) SDL_GL_GetDrawableSize(w.window, &pixels_w, &pixels_h);
  else SDL_GetRendererOutputSize(w.renderer, &pixels_w, &pixels_h);
  if (SDL_GetWindowFlags(w.window) & SDL_WINDOW_MINIMIZED) width = height = 0;
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  // Scale is pixels per point: 800 points over 1600 pixels give 2. A minimized window has size 0
  // and keeps its last scale, which avoids a division by zero.
  if (width > 0 && height > 0)
    io.DisplayFramebufferScale = ImVec2(static_cast<float>(pixels_w) / width, static_cast<float>(pixels_h) / height);
  // Dear ImGui needs a positive time step, and the first frame has none to measure.
  io.DeltaTime = static_cast<float>(dt > 0 ? dt : 1.0 / 60);
}

void present(const SdlWindow& w) {
  ImDrawData* data = ImGui::GetDrawData();
  if (w.gl != nullptr) {
    glViewport(0, 0, static_cast<int>(data->DisplaySize.x * data->FramebufferScale.x),
               static_cast<int>(data->DisplaySize.y * data->FramebufferScale.y));
    glClearColor(0.95f, 0.95f, 0.95f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(data);
    SDL_GL_SwapWindow(w.window);
  } else {
    // The same grey as the OpenGL path: 0.95 * 255 is about 242.
    SDL_SetRenderDrawColor(w.renderer, 242, 242, 242, 255);
    SDL_RenderClear(w.renderer);
    ImGui_ImplSDLRenderer_RenderDrawData(data);
    SDL_RenderPresent(w.renderer);
  }
}

void debug_line(const char* variable, const std::string& line) {
  const char* path = std::getenv(variable);
  // An unset or empty variable turns the logging off.
  if (path == nullptr || *path == '\0') return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

}  // namespace brisa::ui
