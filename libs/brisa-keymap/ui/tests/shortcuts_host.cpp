// penwright-shortcuts-host DIR [--light] [--tabs]: the Keyboard Shortcuts window alone, over the bench
// keymap, with a set store, the keyboard view and a CSV export (the groups as tabs with --tabs), for the
// window scripts. The named widgets
// and the keyboard's holder go to DIR/widgets.tsv; the dialog's requests become files in DIR; OK or
// Cancel writes DIR/store.json and ends the program.
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdlrenderer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <brisa-keymap/set_actions.hpp>
#include <brisa-keymap/shortcuts_window.hpp>
#include <brisa-ui/font_install.hpp>
#include <brisa-ui/sdl_events.hpp>
#include <brisa-ui/sdl_window.hpp>
#include <brisa-ui/ui.hpp>
#include <nlohmann/json.hpp>

#include "../../tests/dialog_bench_keymap.hpp"

namespace fs = std::filesystem;
using namespace brisa::keymap;

namespace {

// Readers that poll DIR see either the old file or the whole new one: the text goes to a sibling,
// "store.json.part" for "store.json", and the rename then puts it in place.
void write_file(const fs::path& path, const std::string& text) {
  const fs::path part = path.string() + ".part";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes it
  // before the rename.
  std::ofstream(part, std::ios::binary) << text;
  fs::rename(part, path);
}

// Keeps a widgets.tsv record on one line with a fixed number of columns, since a tab or line break
// inside a label would split it. Each such character becomes one space.
std::string blanked(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

// The test's reader of a set file: each override becomes an item named by its command's first menu
// path, else its label.
std::optional<ImportReviewInput> read_set_file(const fs::path& path, const Keymap& keymap) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The false turns exceptions off: malformed text gives a discarded value, which fails
  // is_object() below and ends in nullopt.
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (!doc.is_object() || !doc.contains("overrides")) return std::nullopt;
  std::vector<std::pair<std::string, std::vector<std::string>>> entries;
  const nlohmann::json& o = doc["overrides"];
  // Two shapes are read. An object maps an id to one chord text, so {"file.save": "F2"} gives one
  // key and {"file.save": ""} gives none; otherwise each element carries "command" and a "keys"
  // array.
  if (o.is_object()) {
    for (const auto& [id, text] : o.items())
      entries.push_back({id, text.get<std::string>().empty() ? std::vector<std::string>{}
                                                              : std::vector<std::string>{text.get<std::string>()}});
  } else {
    for (const nlohmann::json& e : o) entries.push_back({e["command"].get<std::string>(), e["keys"].get<std::vector<std::string>>()});
  }
  ImportReviewInput input;
  if (doc.contains("name") && doc["name"].is_string()) input.file_set_name = doc["name"].get<std::string>();
  // Counts entries from 1, not lines of text in the file.
  std::uint64_t line = 0;
  for (const auto& [id, keys] : entries) {
    ImportItem item;
    item.line = ++line;
    const auto call = parse_command_text(id);
    const auto index = call ? find_command(keymap, *call) : std::nullopt;
    if (index) {
      const CommandSpec& spec = keymap.specs[*index];
      if (!spec.menu_paths.empty()) {
        // The first element of the path is the menu and the rest is the item's path: {"Edit",
        // "Duplicate Line"} gives menu "Edit" and path {"Duplicate Line"}.
        item.menu = spec.menu_paths.front().front();
        item.path.assign(spec.menu_paths.front().begin() + 1, spec.menu_paths.front().end());
      } else {
        item.path = {spec.label};
      }
      item.kind = command_kind(spec);
    } else {
      // An id that does not parse or is not in the keymap still becomes an item, under its raw id
      // and with no menu or kind set.
      item.path = {id};
    }
    for (const std::string& text : keys) {
      ImportKey key;
      key.text = text;
      if (auto binding = parse_chord(text)) {
        key.read = binding->chord;
        key.context = binding->scope;
      } else {
        // Text that is no chord stays in the item as an unknown key, so the entry keeps as many
        // keys as the file gave it.
        key.read = KeyReadUnknownKey{text};
      }
      item.keys.push_back(std::move(key));
    }
    input.items.push_back(std::move(item));
  }
  return input;
}

// Writes the active set's name and the custom sets only, each command id with its array of chord
// texts; built-in sets are left out. Starting from json::object() makes an empty store print {}
// and not null.
std::string store_json(const SetStore& store) {
  nlohmann::json custom = nlohmann::json::object();
  for (const auto& [name, table] : store.custom) {
    nlohmann::json set = nlohmann::json::object();
    for (const auto& [id, texts] : table.overrides) set[id] = texts;
    custom[name] = set;
  }
  return nlohmann::json{{"active", store.active}, {"custom", custom}}.dump(2);
}

struct Host {
  fs::path dir;
  Keymap keymap = dialog_bench_keymap();
  KeymapTexts texts;
  ShortcutsDialogOptions options;
  SetStore store;
  std::vector<BuiltinSet> builtins{BuiltinSet{"Default", {}}, BuiltinSet{"Classic", KeymapOverrides{{{"edit.cmd-1", {"F9"}}}, {}}}};
  // Members are initialised in the order of declaration, so store and builtins have to stay above
  // this one.
  ShortcutSets sets{store, builtins};
  ShortcutsDialogState state;
  std::map<std::string, int> counts;
  std::string widgets, last_widgets;

  ShortcutsHost host() { return ShortcutsHost{keymap, &options, texts, &sets}; }
  // Each stem has its own count, raised before use: two exports and a summary give export-1.json,
  // export-2.json and summary-1.html.
  fs::path numbered(const std::string& stem, const std::string& ext) {
    return dir / (stem + "-" + std::to_string(++counts[stem]) + ext);
  }

  // True once the dialog is done.
  bool handle(const ShortcutsOutcome& outcome) {
    if (std::holds_alternative<Applied>(outcome) || std::holds_alternative<Cancelled>(outcome)) {
      write_file(dir / "store.json", store_json(store));
      return true;
    }
    if (const auto* save = std::get_if<SaveSetFile>(&outcome)) write_file(numbered("export", ".json"), save->text);
    if (const auto* snap = std::get_if<ExportSetSnapshot>(&outcome))
      write_file(numbered("snapshot", ".txt"), snap->name + "\n" + snap->format.name + "\n");
    if (const auto* summary = std::get_if<Summary>(&outcome)) write_file(numbered("summary", ".html"), summary->html);
    if (std::holds_alternative<OpenSetFile>(outcome)) {
      // There is no file chooser: the request reads DIR/import.json at that moment, so a script
      // puts the file there first. If it can't be read as a set, no review opens.
      if (auto input = read_set_file(dir / "import.json", keymap))
        open_import_review(state, make_shortcuts_context(state, host()), std::move(*input));
    }
    return false;
  }

  // Adds the keyboard's holder as a last row, in the same columns as a widget but with an empty
  // label, then writes the file only if the text differs from the last frame's.
  void publish_widgets() {
    if (const auto focus = brisa::ui::keyboard_focus_rect()) {
      std::ostringstream line;
      line << "focus\t" << focus->x0 << '\t' << focus->y0 << '\t' << focus->x1 << '\t' << focus->y1 << "\t\n";
      widgets += line.str();
    }
    if (widgets != last_widgets) write_file(dir / "widgets.tsv", widgets);
    last_widgets = std::move(widgets);
    // A moved-from string has an unspecified value, so it is emptied explicitly.
    widgets.clear();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: penwright-shortcuts-host DIR [--light] [--tabs]\n");
    return 2;
  }
  // Starts at 2 to skip the program name and DIR; arguments it is not asked about are ignored.
  const auto flag = [&](std::string_view name) {
    for (int i = 2; i < argc; ++i)
      if (name == argv[i]) return true;
    return false;
  };
  const bool light = flag("--light");
  Host h;
  h.dir = argv[1];
  h.options.keyboard_view = true;
  h.options.area_tabs = flag("--tabs");
  h.options.sets.export_formats = {HostFormat{"csv", "CSV"}};
  h.options.automation_hook = [&h](std::string_view id, WidgetBox b, std::string_view label) {
    std::ostringstream line;
    line << id << '\t' << b.x0 << '\t' << b.y0 << '\t' << b.x1 << '\t' << b.y1 << '\t' << blanked(label) << '\n';
    h.widgets += line.str();
  };
  h.store.active = "Default";
  // The active name has to be set first, as it picks the overrides. "Default" has none, so the
  // bench starts on its own bindings.
  set_overrides(h.keymap, active_set_overrides(h.store, h.builtins));

  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) return 1;
  auto opened = brisa::ui::open_window(brisa::ui::WindowSpec{"Shortcuts Host", 1280, 860, 640, 480}, false);
  if (!opened) opened = brisa::ui::open_window(brisa::ui::WindowSpec{"Shortcuts Host", 1280, 860, 640, 480}, true);
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().text.c_str());
    return 1;
  }
  brisa::ui::SdlWindow& w = *opened;
  ImGui::CreateContext();
  ImGuiContext& ctx = *ImGui::GetCurrentContext();
  // Keeps Dear ImGui from loading or saving its ini file, so no layout carries over between runs.
  ImGui::GetIO().IniFilename = nullptr;
  // xdotool on a busy machine can hold a key past the toolkit's repeat delay, and one press would
  // move the keyboard twice.
  ImGui::GetIO().KeyRepeatDelay = 10.0f;
  light ? ImGui::StyleColorsLight() : ImGui::StyleColorsDark();
  // The same test on w.gl picks the backend here, in every frame and at shutdown; the three must
  // agree.
  if (w.gl != nullptr) {
    ImGui_ImplOpenGL3_Init("#version 330");
  } else {
    ImGui_ImplSDLRenderer_Init(w.renderer);
  }
  brisa::ui::set_text_styles(ctx, {brisa::ui::TextStyle{"body", brisa::ui::ToolkitFamily::proportional(), 15}});
  brisa::ui::install_font_set(brisa::ui::new_font_set(), ctx);
  const auto read_clipboard = []() -> std::optional<std::string> {
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* text = SDL_GetClipboardText();
    std::string out = text != nullptr ? text : "";
    // SDL allocated the text, so SDL must free it, after the copy is made.
    SDL_free(text);
    return out;
  };
  brisa::ui::Ui ui(brisa::ui::PlatformHooks{read_clipboard, [](const std::string& t) { SDL_SetClipboardText(t.c_str()); }});
  brisa::ui::SdlEventCollector collector(read_clipboard);
  const auto started = std::chrono::steady_clock::now();
  auto last = started;
  brisa::ui::Modifiers modifiers;
  bool done = false;
  for (std::uint64_t frame = 0; !done; ++frame) {
    SDL_Event event;
    // Frames 0 to 2 never wait. Later, 0 polls, a negative timeout sleeps until an event comes,
    // and a positive one is an upper limit in milliseconds.
    const int timeout = frame < 3 ? 0 : ui.repaint().wait_timeout_ms(std::chrono::steady_clock::now());
    bool have = timeout == 0 ? SDL_PollEvent(&event) != 0
                : timeout < 0 ? SDL_WaitEvent(&event) != 0
                              : SDL_WaitEventTimeout(&event, timeout) != 0;
    brisa::ui::FrameInput input;
    // Each frame's input starts fresh, so the modifiers are carried over: Ctrl pressed in one
    // frame still counts for an S in the next.
    input.modifiers = modifiers;
    bool quit = false;
    for (; have; have = SDL_PollEvent(&event) != 0) {
      collector.add(event, input);
      // Only noted here; the frame still runs with the events collected so far, and the quit is
      // acted on after it.
      quit = quit || event.type == SDL_QUIT;
    }
    modifiers = input.modifiers;
    const auto now = std::chrono::steady_clock::now();
    input.time = std::chrono::duration<double>(now - started).count();
    ui.begin_frame(std::move(input), now);
    // What the frame reads, held events handed over from an earlier frame included.
    const bool had_input = !ui.input().raw.empty();
    for (const brisa::ui::Event& e : ui.input().raw) brisa::ui::debug_line("PENWRIGHT_DEBUG_EVENTS", brisa::ui::describe_event(e));
    ui.feed_imgui();
    // Has to come before NewFrame, because Dear ImGui's font atlas must not change during a frame.
    // On frame 0 the backend's own NewFrame creates the texture; later changes need it rebuilt.
    const bool fonts_changed = brisa::ui::apply_pending_fonts(ctx);
    if (w.gl != nullptr) {
      if (fonts_changed && frame > 0) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
      }
      ImGui_ImplOpenGL3_NewFrame();
    } else {
      if (fonts_changed && frame > 0) {
        ImGui_ImplSDLRenderer_DestroyFontsTexture();
        ImGui_ImplSDLRenderer_CreateFontsTexture();
      }
      ImGui_ImplSDLRenderer_NewFrame();
    }
    brisa::ui::platform_new_frame(w, std::chrono::duration<double>(now - last).count());
    last = now;
    ImGui::NewFrame();
    std::optional<ShortcutsOutcome> outcome;
    const auto lay_out = [&] {
      // A second layout pass reports every widget again, so the first pass's rows are dropped to
      // avoid duplicates and outdated rectangles.
      h.widgets.clear();
      outcome = show_shortcuts_dialog(ui, h.host(), h.state);
    };
    lay_out();
    if (ui.begin_relayout_pass()) lay_out();
    h.publish_widgets();
    ui.end_frame();
    ImGui::Render();
    brisa::ui::present(w);
    // Input can show its effect a frame late, so another frame is asked for and not left to the
    // next event.
    if (had_input || frame < 3 || ui.holds_input()) ui.repaint().request_repaint();
    // As the editor's window does, a frame that holds input back for a later one says so; and one
    // that another follows at once says "more": a script waits for the window to settle rather than
    // for the clock.
    const bool more = ui.repaint().wait_timeout_ms(std::chrono::steady_clock::now()) == 0;
    brisa::ui::debug_line("PENWRIGHT_DEBUG_FRAMES", "frame " + std::to_string(frame) + (more ? " more" : "") +
                                                        (ui.holds_input() ? " holding" : ""));
    if (frame == 2) SDL_ShowWindow(w.window);
    // Runs after the frame has ended, so opening an import review changes the state between frames
    // and not in the middle of a layout.
    if (outcome) done = h.handle(*outcome);
    // Closing the window counts as Cancel, store.json included. If OK or Cancel already finished
    // in this frame, that result stands.
    if (quit && !done) {
      cancel_dialog(h.state, h.host());
      done = h.handle(Cancelled{});
    }
  }
  // The backend goes before the context it is attached to, and the window before SDL itself.
  if (w.gl != nullptr) {
    ImGui_ImplOpenGL3_Shutdown();
  } else {
    ImGui_ImplSDLRenderer_Shutdown();
  }
  ImGui::DestroyContext();
  brisa::ui::close_window(w);
  SDL_Quit();
  return 0;
}
