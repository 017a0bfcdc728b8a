// The child process of the fresh-start benchmarks: opens a file as the program does, draws frames
// headless until the document's first one, and reports its memory; for "save" it then appends one
// character, waits for the parent's go and saves. Lines on stdout, "name value", one per fact.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <brisa-keymap/keymap.hpp>
#include <brisa-ui/headless.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/frame_update.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "settings/store.hpp"

namespace {

using namespace penwright;

long status_field(const char* name) {
  std::ifstream in("/proc/self/status");
  std::string key;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::string(name).size() + 1)) * 1024;
  }
  return -1;
}

void report(const char* name, double value) {
  std::printf("%s %.6f\n", name, value);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fresh_child open|save FILE\n");
    return 2;
  }
  const std::string mode = argv[1];
  report("rss_empty", static_cast<double>(status_field("VmRSS:")));
  brisa::ui::HeadlessDriver driver(1120, 760);
  app::App app;
  *app.settings = settings::open_settings_store(
                      brisa::settings::settings_store_options(brisa::settings::SettingsLocationRequest::InMemory))
                      .store;
  *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
  *app.keymap = commands::register_commands(*app.catalog, app.settings->prefs.shortcuts);
  if (auto opened = app::open_path(app, argv[2], std::nullopt, true); !opened) {
    std::fprintf(stderr, "open failed: %s\n", opened.error().c_str());
    return 1;
  }
  app::WindowFrame window;
  auto frame = [&] {
    window = app::WindowFrame{};
    driver.frame({}, [&](brisa::ui::Ui& ui) { app::update_app(app, ui, window); });
  };
  // The loading frame, then the frame that reads and draws the document.
  for (int i = 0; i < 10 && app.tabs->empty(); ++i) frame();
  if (app.tabs->empty()) return 1;
  report("first_frame", 1);
  report("rss_loaded", static_cast<double>(status_field("VmRSS:")));
  report("rss_peak", static_cast<double>(status_field("VmHWM:")));
  // A frame of the loaded document: what every frame costs, which must not grow with the file.
  const auto frame_started = std::chrono::steady_clock::now();
  frame();
  report("next_frame_ms",
         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frame_started).count());
  if (mode != "save") return 0;

  const std::uint64_t id = (*app.tabs)[0].document_id;
  doc::Document& document = app.documents->at(id).document;
  const std::uint64_t end = document.text.len_chars();
  doc::replace_ranges(document, doc::TransactionKind::Typing, {doc::Selection{end, end}}, {"!"});
  report("ready", 1);
  std::string go;
  std::getline(std::cin, go);  // the parent has reset the peak meanwhile
  const auto started = std::chrono::steady_clock::now();
  const bool saved = app::save_document(app, id, argv[2], false);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!saved) return 1;
  report("save_seconds", seconds);
  report("save_peak", static_cast<double>(status_field("VmHWM:")));
  return 0;
}
