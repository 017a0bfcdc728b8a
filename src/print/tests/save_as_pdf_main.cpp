// A headless driver of Save as PDF: opens the FILEs in a window's App (settings from
// PENWRIGHT_CONFIG_DIR), asks for Save as PDF on the first tab, makes tab K active meanwhile when
// asked, and runs frames until the real dialog broker's answer (zenity on PATH) is in.
//
//   penwright_save_as_pdf [--select A B] [--selection-only] [--pages F-L] [--switch-to K] FILE...
//
// Prints {"status": text or null, "kind": 0 result, 1 problem, or null}.
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <brisa-ui/headless.hpp>
#include <platform/channel.hpp>
#include <nlohmann/json.hpp>

#include "app/app_ops.hpp"
#include "app/dialog_purpose.hpp"
#include "app/dialog_wiring.hpp"
#include "app/frame_update.hpp"
#include "app/frame_window.hpp"
#include "editor/tab.hpp"
#include "print/save_as_pdf.hpp"

using namespace penwright;

namespace {

struct Options {
  std::optional<doc::Selection> select;
  bool selection_only = false;
  std::optional<brisa::print::PageRange> pages;
  std::optional<std::size_t> switch_to;
  std::vector<std::string> files;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options o;
  try {
    int i = 1;
    for (; i < argc && std::string_view(argv[i]).starts_with("--"); ++i) {
      const std::string_view flag = argv[i];
      if (flag == "--selection-only") {
        o.selection_only = true;
      } else if (flag == "--select" && i + 2 < argc) {
        o.select = doc::Selection{std::stoull(argv[i + 1]), std::stoull(argv[i + 2])};
        i += 2;
      } else if (flag == "--pages" && i + 1 < argc) {
        const std::string value = argv[++i];
        const std::size_t dash = value.find('-');
        if (dash == std::string::npos) return std::nullopt;
        o.pages = brisa::print::PageRange{std::stoul(value.substr(0, dash)), std::stoul(value.substr(dash + 1))};
      } else if (flag == "--switch-to" && i + 1 < argc) {
        o.switch_to = std::stoul(argv[++i]);
      } else {
        return std::nullopt;
      }
    }
    for (; i < argc; ++i) o.files.emplace_back(argv[i]);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (o.files.empty()) return std::nullopt;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::cerr << "usage: penwright_save_as_pdf [--select A B] [--selection-only] [--pages F-L] [--switch-to K] FILE...\n";
    return 2;
  }
  brisa::ui::HeadlessDriver driver(1120, 760);
  app::App app = app::new_app(options->files, std::nullopt);
  app::WindowFrame window;
  const auto frame = [&] {
    window = app::WindowFrame{};
    driver.frame({}, [&](brisa::ui::Ui& ui) { app::update_app(app, ui, window); });
  };
  for (int i = 0; i < 1000 && !app.pending_loads.empty(); ++i) frame();
  if (app.tabs->size() < options->files.size()) {
    std::cerr << "not every file opened" << (app.status ? ": " + app.status->text : std::string()) << "\n";
    return 1;
  }
  if (options->switch_to && (*options->switch_to < 1 || *options->switch_to > app.tabs->size())) {
    std::cerr << "--switch-to " << *options->switch_to << ": there is no such tab\n";
    return 2;
  }
  app.active_tab = 0;
  if (options->select) {
    editor::EditorView& view = editor::active_pane_mut(app.tabs->front());
    view.selections = {*options->select};
    view.primary = 0;
  }
  frame();
  app.status.reset();

  print::request_save_as_pdf(app, options->selection_only, options->pages);
  if (options->switch_to) app.active_tab = *options->switch_to - 1;
  frame();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((app::native_dialog_running(app) || app.dialog_queue->queued() > 0) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    frame();
  }
  // A dialog that ended while it was being started finishes in the pump; the next frame takes it.
  frame();
  nlohmann::json out = {{"status", nullptr}, {"kind", nullptr}};
  if (app.status) out = {{"status", app.status->text}, {"kind", static_cast<int>(app.status->kind)}};
  std::cout << out.dump() << "\n";
  return 0;
}
