// A headless driver of the dispatcher: loads IN (UTF-8) into a window's App, runs each argument as a
// command ("id" or "id:{json}"; "caret:N" puts a caret at char N, "select-all" selects everything,
// "tab:N" makes tab N active),
// prints every status message it produced, and writes the text to OUT. IN and OUT may be lists
// joined by ",": each file opens in a tab of its own, the first active, and the document of tab i
// (also one a command opened) is written to the i-th OUT.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <brisa-keymap/keymap.hpp>
#include <penwright-io/encoding.hpp>
#include <platform/fs.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "brisa-ui/ui.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/dispatcher.hpp"
#include "commands/registration.hpp"
#include "editor/tab.hpp"

using namespace penwright;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: run_commands IN OUT [command[:json]]...\n";
    return 2;
  }
  const auto split = [](std::string list) {
    std::vector<std::string> items;
    for (std::size_t comma; (comma = list.find(',')) != std::string::npos; list.erase(0, comma + 1))
      items.push_back(list.substr(0, comma));
    items.push_back(list);
    return items;
  };
  app::App window;
  *window.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
  *window.keymap = commands::register_commands(*window.catalog, {});
  brisa::ui::Ui ui;
  for (const std::string& in : split(argv[1])) {
    auto bytes = platform::read_file(in, std::uint64_t{4} << 30);
    if (!bytes) {
      std::cerr << "cannot read " << in << ": " << bytes.error().text << "\n";
      return 1;
    }
    const auto ending = io::detect_line_ending(*bytes).value_or(io::LineEnding::Lf);
    app::add_document_tab(window, doc::Document::from_text(*bytes, ending, "UTF-8"));
  }
  window.active_tab = 0;

  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    auto dv = app::active_document_view(window);
    if (arg.starts_with("caret:")) {
      const std::uint64_t p = std::stoull(arg.substr(6));
      editor::set_selection(dv->view, p, p);
      continue;
    }
    if (arg.starts_with("tab:")) {
      window.active_tab = std::stoull(arg.substr(4));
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
  const std::vector<std::string> outs = split(argv[2]);
  for (std::size_t i = 0; i < outs.size() && i < window.tabs->size(); ++i) {
    std::ofstream out(outs[i], std::ios::binary);
    out << window.documents->at((*window.tabs)[i].document_id).document.text.to_string();
    if (!out) return 1;
  }
  return 0;
}
