// The window start over SDL2 with one Dear ImGui frame loop that hands every frame to the App.
//
// Index: window identity and start failures; opening the window with either renderer; the platform
// part of Dear ImGui's frame; the application and the frame loop.
#include "app/window_start.hpp"

#include "app/app_ops.hpp"
#include "app/exit.hpp"
#include "app/frame_layout.hpp"
#include "app/frame_update.hpp"
#include "app/frame_window.hpp"
#include "app/instance_channel.hpp"
#include "app/renderer_choice.hpp"
#include "app/terminal_panel.hpp"
#include "app/x11_clipboard.hpp"
#include "commands/clipboard_slots.hpp"
#include "commands/dispatcher_state.hpp"
#include "settings/store.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme_ui.hpp"

#include <brisa-ui/font_install.hpp>
#include <brisa-ui/sdl_events.hpp>
#include <brisa-ui/sdl_window.hpp>
#include <brisa-ui/ui.hpp>

#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <brisa-dialogs/file_dialog.hpp>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdlrenderer.h>
#include <penwright-io/encoding.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

namespace penwright::app {
namespace {

// ---- [SECTION] window identity and start failures

using brisa::ui::debug_line;

void set_window_identity(const WindowOptions& options) {
  // SDL takes the X11 window class and the Wayland application id from these variables.
  const std::string id(options.app_id);
  setenv("SDL_VIDEO_X11_WMCLASS", id.c_str(), 1);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", id.c_str(), 1);
  SDL_SetHint(SDL_HINT_APP_NAME, "Penwright");
}

int start_failure(const std::string& diagnostic) {
  show_error_box(fmt::format("Penwright could not start: {}", diagnostic));
  std::fprintf(stderr, "Error: %s\n", diagnostic.c_str());
  return 1;
}

// ---- [SECTION] opening the window

using brisa::ui::OpenFailure;
using brisa::ui::SdlWindow;

std::expected<SdlWindow, OpenFailure> open_window(const WindowOptions& o, bool second_renderer) {
  return brisa::ui::open_window(brisa::ui::WindowSpec{std::string(o.title), o.width, o.height, o.min_width, o.min_height},
                                second_renderer);
}

// Whether the layout's right Alt key is its level-3 shift (AltGr), which SDL reports as plain right Alt.
bool right_alt_is_level3(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  constexpr KeyCode kRightAltKeycode = 108;  // the evdev key code of the right Alt key
  const KeySym sym = XkbKeycodeToKeysym(info.info.x11.display, kRightAltKeycode, 0, 0);
  return sym == XK_ISO_Level3_Shift || sym == XK_Mode_switch;
}

// Native dialogs are parented to the window on X11; elsewhere they stay without an owner.
brisa::dialogs::ParentWindow parent_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return {static_cast<std::uint64_t>(info.info.x11.window), reinterpret_cast<std::uintptr_t>(info.info.x11.display)};
}

// ---- [SECTION] the platform part of the frame

class Cursors {
public:
  Cursors() {
    const std::array<SDL_SystemCursor, ImGuiMouseCursor_COUNT> kinds = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_SIZEALL,
        SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZENESW,
        SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_NO};
    for (std::size_t i = 0; i < kinds.size(); ++i) cursors_[i] = SDL_CreateSystemCursor(kinds[i]);
  }
  ~Cursors() {
    for (SDL_Cursor* c : cursors_) SDL_FreeCursor(c);
  }
  Cursors(const Cursors&) = delete;
  Cursors& operator=(const Cursors&) = delete;
  void apply(ImGuiMouseCursor cursor) {
    if (cursor == ImGuiMouseCursor_None) {
      SDL_ShowCursor(SDL_FALSE);
      return;
    }
    SDL_Cursor* c = cursors_[cursor] != nullptr ? cursors_[cursor] : cursors_[ImGuiMouseCursor_Arrow];
    if (c != current_) SDL_SetCursor(c);
    current_ = c;
    SDL_ShowCursor(SDL_TRUE);
  }

private:
  std::array<SDL_Cursor*, ImGuiMouseCursor_COUNT> cursors_{};
  SDL_Cursor* current_ = nullptr;
};

// The window's X11 id, and why the last clipboard read failed, for the status bar.
unsigned long own_x_window = 0;
std::optional<std::string> clipboard_failure;

// Another program's text may hold invalid UTF-8: each bad sequence becomes U+FFFD, as in a file.
std::string valid_utf8(std::string text) {
  const io::Bytes bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (io::is_valid_utf8(bytes)) return text;
  return io::decode_text(bytes, io::default_encoding()).text;
}

// The selection read directly where another program holds it (SDL gives nothing for a text sent in
// pieces), else SDL's text; valid UTF-8 either way.
std::optional<std::string> read_clipboard() {
  if (own_x_window != 0) {
    auto text = read_x11_clipboard(own_x_window);
    if (!text) {
      clipboard_failure = std::move(text.error());
      return std::nullopt;
    }
    if (*text) {
      if ((*text)->empty()) return std::nullopt;
      return valid_utf8(std::move(**text));
    }
  }
  if (!SDL_HasClipboardText()) return std::nullopt;
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return std::nullopt;
  std::string out(text);
  SDL_free(text);
  return valid_utf8(std::move(out));
}

void report_clipboard_failure(App& app, brisa::ui::Ui& ui) {
  if (!clipboard_failure) return;
  set_status(app, fmt::format("Could not read the clipboard: {}", *clipboard_failure), StatusKind::Problem);
  clipboard_failure.reset();
  ui.repaint().request_repaint();
}

// Images get textures of their own, so font atlas rebuilds leave them alone.
brisa::ui::TextureHooks texture_hooks(const SdlWindow& w) {
  if (w.gl != nullptr)
    return {[](const brisa::ui::RgbaPixels& p) -> void* {
              GLuint id = 0;
              glGenTextures(1, &id);
              glBindTexture(GL_TEXTURE_2D, id);
              glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
              glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
              glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
              glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, p.width, p.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.bytes.data());
              return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
            },
            [](void* texture) {
              const auto id = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture));
              glDeleteTextures(1, &id);
            }};
  SDL_Renderer* renderer = w.renderer;
  return {[renderer](const brisa::ui::RgbaPixels& p) -> void* {
            SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, p.width, p.height);
            if (t == nullptr) return nullptr;
            SDL_UpdateTexture(t, nullptr, p.bytes.data(), p.width * 4);
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            return t;
          },
          [](void* texture) { SDL_DestroyTexture(static_cast<SDL_Texture*>(texture)); }};
}

// The largest texture side the renderer takes; 0 when it names none.
int max_texture_size(const SdlWindow& w) {
  if (w.gl != nullptr) {
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return side;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(w.renderer, &info) != 0) return 0;
  return std::min(info.max_texture_width, info.max_texture_height);
}

// ---- [SECTION] the application and the frame loop

// The application creator: the flag first, so a later start failure is no renderer failure; then
// the fonts, the instance listener, the App, and the theme and editor font, which need the context.
std::unique_ptr<App> app_creator(ImGuiContext& ctx, const std::vector<std::string>& args, bool new_instance,
                                 const brisa::ui::RepaintNotifier& notifier) {
  mark_application_created();
  // The system font index wakes the window when characters waited for it.
  brisa::ui::set_font_wake(ctx, [notifier] { notifier.request(); });
  view::install_default_fonts(ctx);
  std::optional<platform::Receiver<ArgumentList>> instance_args;
  if (!new_instance) instance_args = start_instance_listener([notifier] { notifier.request(); });
  auto app = std::make_unique<App>(new_app(args, std::move(instance_args), [notifier] { notifier.request(); }));
  const settings::Appearance& look = app->settings->prefs.appearance;
  view::set_theme_index(ctx, static_cast<std::uint8_t>(look.theme));
  if (look.editor_font_file) (void)view::install_fonts(ctx, std::filesystem::path(*look.editor_font_file));
  return app;
}

// Fonts installed during the last frame reach the renderer before the next one. Before the first
// frame the backend uploads the atlas itself; a texture made earlier would be made twice.
void renderer_new_frame(const SdlWindow& w, ImGuiContext& ctx, bool first) {
  const bool fonts_changed = view::apply_pending_fonts(ctx);
  if (w.gl != nullptr) {
    if (fonts_changed && !first) {
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    ImGui_ImplOpenGL3_NewFrame();
  } else {
    if (fonts_changed && !first) {
      ImGui_ImplSDLRenderer_DestroyFontsTexture();
      ImGui_ImplSDLRenderer_CreateFontsTexture();
    }
    ImGui_ImplSDLRenderer_NewFrame();
  }
}

// Carries out what the App asked of the window in this frame. True when a close is to be asked next frame.
bool apply_window_requests(App& app, const WindowFrame& frame, SDL_Window* window) {
  if (frame.request_focus) SDL_RaiseWindow(window);
  if (frame.request_minimize) SDL_MinimizeWindow(window);
  if (app.dispatch->always_on_top_request) {
    SDL_SetWindowAlwaysOnTop(window, *app.dispatch->always_on_top_request ? SDL_TRUE : SDL_FALSE);
    app.dispatch->always_on_top_request.reset();
  }
  const bool close = frame.request_close || app.dispatch->close_requested;
  app.dispatch->close_requested = false;
  return close;
}

constexpr std::uint64_t shown_after_frame = 3;

bool is_modifier_key(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT: case SDLK_RALT:
    case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE: case SDLK_CAPSLOCK: return true;
    default: return false;
  }
}

// A key that is not text: a chord, Enter, Tab, Escape, an arrow. Modifier keys are not: holding one
// back would part a chord from its key.
bool is_command_key(const SDL_Event& e) {
  if (e.type != SDL_KEYDOWN) return false;
  const SDL_Keycode key = e.key.keysym.sym;
  if (is_modifier_key(key)) return false;
  const bool text_key = (key & SDLK_SCANCODE_MASK) == 0 && key >= 0x20 && key != 0x7f;
  return !text_key || (e.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0;
}

// Whether the event waits for the next frame. A command key gets a frame of its own, with the text
// it types itself (AltGr): within one frame the commands run before the editor takes its text, and
// focus moves only when the frame ends, so the text typed right before Ctrl+S would be saved without
// it, and the text typed right after Escape or Tab would go to the menu or field being left.
class FrameBatch {
 public:
  // While the keyboard returns to the editor after a menu, keys wait for it.
  explicit FrameBatch(bool keyboard_returning) : returning_(keyboard_returning) {}

  bool holds(const SDL_Event& e) {
    if (returning_ && (e.type == SDL_KEYDOWN || e.type == SDL_TEXTINPUT)) return true;
    const bool command = is_command_key(e);
    if (command_ && (e.type == SDL_KEYDOWN ? !is_modifier_key(e.key.keysym.sym) : e.type == SDL_TEXTINPUT && !own_text_))
      return true;
    if (command && (typed_ || keys_)) return true;
    own_text_ = command;
    command_ = command_ || command;
    typed_ = typed_ || e.type == SDL_TEXTINPUT;
    keys_ = keys_ || (e.type == SDL_KEYDOWN && !is_modifier_key(e.key.keysym.sym));
    return false;
  }

 private:
  bool command_ = false;   // a command key was read
  bool own_text_ = false;  // the last event read was that key
  bool typed_ = false;
  bool keys_ = false;      // a key other than a modifier was read
  bool returning_;
};

// Frames that may hold the keys back while the keyboard returns: a bound, so that no state of the
// focus can stop the typing.
constexpr int max_returning_frames = 4;

// While a terminal's output waits, the time between frames feeds the screen: at least until this long
// after a frame's start, and for this many times what the frame took, so that a slow renderer (a
// frame of a software renderer costs many times what the screen takes in that time) leaves the most
// of the time to the output.
constexpr auto flood_frame_interval = std::chrono::milliseconds(33);
constexpr int flood_feed_per_frame = 3;
// One feeding step between two looks for events: the most an event waits.
constexpr auto flood_feed_step = std::chrono::milliseconds(2);

// Feeds waiting output until `until`; an event other than a repaint request ends it and starts the
// next frame (`held`). Repaint requests are met by the frame that follows at once.
void feed_until_next_frame(App& app, brisa::ui::Ui& ui, std::chrono::steady_clock::time_point until,
                           Uint32 repaint_event, std::optional<SDL_Event>& held) {
  using clock = std::chrono::steady_clock;
  bool fed = false;
  for (auto now = clock::now(); now < until; now = clock::now()) {
    SDL_Event event;
    bool input = false;
    while (!input && SDL_PollEvent(&event) != 0) input = event.type != repaint_event;
    if (input) {
      held = event;
      break;
    }
    fed = true;
    if (!feed_waiting_output(app, std::min(until, now + flood_feed_step))) break;
  }
  if (fed) ui.repaint().request_repaint();
}

int run_frames(SdlWindow& w, const std::vector<std::string>& args, bool new_instance) {
  ImGuiContext& ctx = *ImGui::GetCurrentContext();
  const Uint32 repaint_event = SDL_RegisterEvents(1);
  const brisa::ui::RepaintNotifier notifier(repaint_event);
  {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(w.window, &info) && info.subsystem == SDL_SYSWM_X11) own_x_window = info.info.x11.window;
  }
  commands::set_system_clipboard_reader(read_clipboard);
  brisa::ui::Ui ui(brisa::ui::PlatformHooks{read_clipboard, [](const std::string& t) { SDL_SetClipboardText(t.c_str()); }});
  ui.images().set_texture_hooks(texture_hooks(w));
  brisa::ui::set_max_texture_size(ctx, max_texture_size(w));
  brisa::ui::SdlEventCollector collector(read_clipboard);
  collector.set_right_alt_is_level3(right_alt_is_level3(w.window));
  Cursors cursors;
  const std::unique_ptr<App> app = app_creator(ctx, args, new_instance, notifier);
  *app->parent_window = parent_window(w.window);

  const auto started = std::chrono::steady_clock::now();
  auto last = started;
  brisa::ui::Modifiers modifiers = collector.modifiers_from_sdl(SDL_GetModState());
  bool close_asked = false;  // the App asked to close in the last frame
  bool shown = false;
  std::optional<SDL_Event> held;  // the event that starts the next frame
  int returning_frames = 0;       // frames in a row that held keys while the keyboard returned
  for (bool first = true;; first = false) {
    SDL_Event event;
    bool have = false;
    if (held) {
      event = *std::exchange(held, std::nullopt);
      have = true;
    } else {
      const int timeout = close_asked || !shown ? 0 : ui.repaint().wait_timeout_ms(std::chrono::steady_clock::now());
      have = timeout == 0  ? SDL_PollEvent(&event) != 0
             : timeout < 0 ? SDL_WaitEvent(&event) != 0
                           : SDL_WaitEventTimeout(&event, timeout) != 0;
    }
    brisa::ui::FrameInput input;
    input.modifiers = modifiers;
    WindowFrame frame;
    frame.close_requested = close_asked;
    FrameBatch batch(returning_frames > 0 && returning_frames <= max_returning_frames);
    while (have) {
      if (batch.holds(event)) {
        held = event;
        break;
      }
      collector.add(event, input);
      if (event.type == SDL_QUIT) frame.close_requested = true;
      if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
          event.window.windowID == SDL_GetWindowID(w.window))
        frame.close_requested = true;
      if (event.type == SDL_DROPFILE && event.drop.file != nullptr) {
        frame.dropped_files.emplace_back(event.drop.file);
        SDL_free(event.drop.file);
      }
      if (event.type == SDL_KEYMAPCHANGED) collector.set_right_alt_is_level3(right_alt_is_level3(w.window));
      have = SDL_PollEvent(&event) != 0;
    }
    modifiers = input.modifiers;
    frame.insert_key_held = SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_INSERT] != 0;
    if (close_request_hook(*app, frame) && frame.close_requested) break;

    const auto now = std::chrono::steady_clock::now();
    input.time = std::chrono::duration<double>(now - started).count();
    const bool had_input = !input.raw.empty();
    report_clipboard_failure(*app, ui);
    ui.begin_frame(std::move(input), now);
    for (const brisa::ui::Event& e : ui.input().raw) debug_line("PENWRIGHT_DEBUG_EVENTS", brisa::ui::describe_event(e));
    ui.feed_imgui();
    if (const auto due = view::set_editor_font_size(ctx, app->settings->prefs.appearance.font_size, now))
      ui.repaint().request_repaint_after(*due - now, now);
    renderer_new_frame(w, ctx, first);
    platform_new_frame(w, ui.toolkit_seconds(std::chrono::duration<double>(now - last).count()));
    last = now;
    ImGui::NewFrame();
    update_app(*app, ui, frame);
    report_clipboard_failure(*app, ui);
    ui.end_frame();
    cursors.apply(ImGui::GetMouseCursor());
    ImGui::Render();
    const std::chrono::duration<double, std::milli> laid_out = std::chrono::steady_clock::now() - now;
    present(w);
    // The window tests wait on this line rather than on the clock: a frame drawn after their input,
    // with the time the program took to lay it out (the drawing that follows is the GL driver's),
    // and whether input read so far still waits for a later frame (a field being activated).
    debug_line("PENWRIGHT_DEBUG_FRAMES", fmt::format("frame {} {:.1f} ms{}", app->frame_count, laid_out.count(),
                                                     ui.holds_input() || held ? " holding" : ""));
    close_asked = apply_window_requests(*app, frame, w.window);
    returning_frames = keyboard_returning(*app, ui) ? returning_frames + 1 : 0;
    if (returning_frames > 0) ui.repaint().request_repaint();
    if (shown && !close_asked && !held && !ui.holds_input() && returning_frames == 0 && output_waiting(*app)) {
      const std::chrono::steady_clock::duration took = std::chrono::steady_clock::now() - now;
      const auto until = now + std::max<std::chrono::steady_clock::duration>(flood_frame_interval, took * (1 + flood_feed_per_frame));
      feed_until_next_frame(*app, ui, until, repaint_event, held);
    }
    // The editor asks for the keyboard in frame 2 and holds it once frame 3 is drawn; until then
    // frames follow each other without waiting for events, which a hidden window does not get.
    if (!shown && app->frame_count >= shown_after_frame) {
      SDL_ShowWindow(w.window);
      shown = true;
    }

    // Input settles over one more frame (hover, a press released within the frame).
    if (had_input) ui.repaint().request_repaint();
  }
  on_exit(*app);
  return 0;
}

}  // namespace

void show_error_box(std::string_view text) {
  const std::string message(text);
  std::fprintf(stderr, "%s\n", message.c_str());
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Penwright", message.c_str(), nullptr);
}

int run_window(const std::vector<std::string>& raw_args, std::vector<std::string> args, bool new_instance) {
  const WindowOptions options;
  const bool second_renderer = use_directx_renderer();
  set_window_identity(options);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) return start_failure(SDL_GetError());
  // Without a display SDL falls back to a driver that draws nowhere; that is a start failure of its
  // own, never one of OpenGL, so it writes no marker.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!display_present(driver != nullptr ? driver : "")) {
    const int status = start_failure(fmt::format("no display is available (video driver {})", driver != nullptr ? driver : "none"));
    SDL_Quit();
    return status;
  }

  std::expected<SdlWindow, OpenFailure> opened = open_window(options, second_renderer);
  if (opened) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.BackendPlatformName = "penwright-sdl2";
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    ImGui::StyleColorsLight();
    const bool backend = opened->gl != nullptr ? ImGui_ImplOpenGL3_Init("#version 330")
                                               : ImGui_ImplSDLRenderer_Init(opened->renderer);
    if (!backend) {
      ImGui::DestroyContext();
      close_window(*opened);
      opened = std::unexpected(OpenFailure{"the renderer could not be set up", !second_renderer});
    }
  }
  if (!opened) {
    const OpenFailure failure = opened.error();
    if (failure.opengl) {
      SDL_Quit();
      if (relaunch_with_directx(raw_args)) return 0;
      SDL_Init(SDL_INIT_VIDEO);
    }
    const int status = start_failure(failure.text);
    SDL_Quit();
    return status;
  }

  const int status = run_frames(*opened, args, new_instance);
  if (opened->gl != nullptr) ImGui_ImplOpenGL3_Shutdown();
  else ImGui_ImplSDLRenderer_Shutdown();
  ImGui::DestroyContext();
  close_window(*opened);
  SDL_Quit();
  return status;
}

}  // namespace penwright::app
