// A headless driver of the dispatcher: loads IN (UTF-8) into a window's App, runs each argument as a
// command ("id" or "id:{json}"; "caret:N" puts a caret at char N, "select-all" selects everything),
// prints every status message it produced, and writes the text to OUT.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include <penwright-io/encoding.hpp>
#include <platform/fs.hpp>

#include "app/app_ops.hpp"
#include "brisa-ui/ui.hpp"
#include "commands/dispatcher.hpp"
#include "commands/registration.hpp"

using namespace penwright;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: run_commands IN OUT [command[:json]]...\n";
    return 2;
  }
  auto bytes = platform::read_file(argv[1]);
  if (!bytes) {
    std::cerr << "cannot read " << argv[1] << ": " << bytes.error().text << "\n";
    return 1;
  }
  app::App window;
  window.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
  window.keymap = commands::register_commands(window.catalog, {});
  brisa::ui::Ui ui;
  const auto ending = io::detect_line_ending(*bytes).value_or(io::LineEnding::Lf);
  app::add_document_tab(window, doc::Document::from_text(*bytes, ending, "UTF-8"));

  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    auto dv = app::active_document_view(window);
    if (arg.starts_with("caret:")) {
      const std::uint64_t p = std::stoull(arg.substr(6));
      editor::set_selection(dv->view, p, p);
      continue;
    }
    if (arg == "select-all") {
      editor::set_selection(dv->view, 0, doc::char_count(dv->entry.document));
      continue;
    }
    const std::size_t colon = arg.find(':');
    const auto call = colon == std::string::npos
                          ? brisa::keymap::make_command_call(arg)
                          : brisa::keymap::make_command_call(arg.substr(0, colon), nlohmann::json::parse(arg.substr(colon + 1)));
    window.status.reset();
    const commands::DispatchResult result = commands::run_command(window, ui, call);
    if (window.status) std::cout << window.status->text << "\n";
    if (result != commands::DispatchResult::Done) {
      std::cerr << arg << ": not done\n";
      return 1;
    }
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << app::active_document(window)->document.text.to_string();
  return out ? 0 : 1;
}
