// The start-up window: SDL2 + OpenGL 3 with one Dear ImGui frame loop. It lists what the command
// line asked for, since documents open only once the application object exists.
#include "app/startup_window.hpp"

#include "app/command_line.hpp"
#include "app/instance_channel.hpp"

#include <SDL.h>
#include <SDL_opengl.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace penwright::app {
namespace {

// Stands in for the application object: what it would open is shown in the window, and written to
// the file named by PENWRIGHT_DEBUG_LOG when that is set.
class StartupTarget : public CommandLineTarget {
public:
  // The frame loop draws this whole list on each pass, in the order the lines were added. Command
  // lines that arrive later append to it.
  std::vector<std::string> lines;

  void open_path_or_report(const std::string& path, std::optional<FilePosition> pos) override {
    // With a position of 12 and 3, the path a.txt gives "open a.txt at 12:3"; without one it gives
    // "open a.txt".
    add(pos ? fmt::format("open {} at {}:{}", path, pos->first, pos->second) : fmt::format("open {}", path));
  }
  void mark_active_read_only() override { add("read-only"); }
  void set_problem_status(const std::string& text) override { add(text); }
  void set_pending_macro_run(std::string) override { add("-m is not available in this build"); }
  void set_pending_script_run(std::string) override { add("-s is not available in this build"); }

private:
  // The log is opened, appended to and closed for each line, so a line is in the file as soon as
  // this returns. An unset or empty variable, or a log that cannot be opened, skips only the
  // logging. The move into `lines` comes last because the log needs the text.
  void add(std::string line) {
    if (const char* log = std::getenv("PENWRIGHT_DEBUG_LOG"); log != nullptr && *log != '\0') {
      if (std::FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
      }
    }
    lines.push_back(std::move(line));
  }
};

// Builds the text for the box before showing it, because later SDL calls may replace the error
// SDL_GetError reports. The returned 1 becomes the process's exit status.
int fail(const char* what) {
  std::string text = fmt::format("Penwright could not start: {}", SDL_GetError());
  std::fprintf(stderr, "Error: %s: %s\n", what, SDL_GetError());
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Penwright", text.c_str(), nullptr);
  return 1;
}

Uint32 repaint_event = 0;

}  // namespace

int run_startup_window(std::vector<std::string> args, bool new_instance) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) return fail("SDL_Init");
  // Must come before the listener starts, whose callback stamps its events with this type.
  repaint_event = SDL_RegisterEvents(1);
  // SDL reads the GL attributes when it creates the window and the context, so they are set before
  // both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  SDL_Window* window = SDL_CreateWindow("Penwright", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1120, 760,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) return fail("SDL_CreateWindow");
  SDL_SetWindowMinimumSize(window, 640, 420);
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (gl == nullptr) return fail("SDL_GL_CreateContext");
  SDL_GL_MakeCurrent(window, gl);
  // Applies to the current context, hence after SDL_GL_MakeCurrent. The buffer swap then waits for
  // the display, which paces the loop while events keep coming.
  SDL_GL_SetSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  // Without a file name ImGui neither reads nor writes its imgui.ini.
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::StyleColorsLight();
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  ImGui_ImplOpenGL3_Init("#version 330");

  StartupTarget target;
  std::optional<platform::Receiver<ArgumentList>> instance_args;
  if (!new_instance) {
    // SDL_PushEvent may be called from any thread; the event only ends the loop's wait, and the
    // arguments themselves are taken from the receiver.
    instance_args = start_instance_listener([] {
      SDL_Event e{};
      e.type = repaint_event;
      SDL_PushEvent(&e);
    });
  }
  apply_command_line(target, args);

  bool running = true;
  while (running) {
    SDL_Event event;
    // Sleep until something happens, and wake at least once a second.
    if (SDL_WaitEventTimeout(&event, 1000)) {
      // Takes all queued events before drawing, so a burst of input costs one frame.
      do {
        ImGui_ImplSDL2_ProcessEvent(&event);
        if (event.type == SDL_QUIT) running = false;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
            event.window.windowID == SDL_GetWindowID(window))
          running = false;
      } while (SDL_PollEvent(&event));
    }
    // Checked on each pass, also after a timeout, so a list whose wake-up event was not queued
    // waits about a second at most.
    if (instance_args) {
      while (auto list = instance_args->try_receive()) {
        apply_command_line(target, *list);
        SDL_RaiseWindow(window);
      }
    }

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    ImGui::Begin("###penwright-empty-window", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted("Penwright");
    for (const std::string& line : target.lines) ImGui::TextUnformatted(line.c_str());
    ImGui::End();
    ImGui::Render();

    int w = 0, h = 0;
    // On a high-DPI display the drawable has more pixels than the window size says, and glViewport
    // counts pixels.
    SDL_GL_GetDrawableSize(window, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0.95f, 0.95f, 0.95f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);
  }

  remove_instance_file();
  // Teardown runs in reverse: the renderer backend frees its GL objects while the context still
  // exists, and both backends go before the ImGui context they belong to.
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

}  // namespace penwright::app
