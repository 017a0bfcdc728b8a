// Program entry: information options, the command line, the hand-off to a running window, the window.
#include "app/command_line.hpp"
#include "app/instance_channel.hpp"
#include "app/print_files.hpp"
#include "app/window_start.hpp"

#include <brisa-print/ticket/confirm.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

using namespace penwright::app;

int main(int argc, char** argv) {
  // With SIGPIPE ignored, writing to a pipe or socket whose reader has gone fails with an error
  // instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  brisa::print::set_ticket_warning_sink([](std::string_view warning) {
    std::fprintf(stderr, "penwright: %.*s\n", static_cast<int>(warning.size()), warning.data());
  });
  // The arguments as given; args loses --new-instance below, and run_window receives both lists.
  const std::vector<std::string> raw_args(argv + 1, argv + argc);
  std::vector<std::string> args = raw_args;

  auto given = [&](const char* a, const char* b) { return std::ranges::any_of(args, [&](const std::string& s) { return s == a || s == b; }); };
  if (given("-h", "--help")) {
    std::printf("%.*s\n", static_cast<int>(usage_text.size()), usage_text.data());
    return 0;
  }
  if (given("-V", "--version")) {
    std::printf("%.*s\n", static_cast<int>(version_text.size()), version_text.data());
    return 0;
  }
  // Erased before parsing, so that neither parse_command_line nor the hand-off sees the option.
  bool new_instance = std::erase(args, std::string("--new-instance")) > 0;

  CommandLine cl = parse_command_line(args);
  // Errors are reported but do not stop the start.
  for (const std::string& e : cl.errors) std::fprintf(stderr, "penwright: %s\n", e.c_str());
  if (cl.print) print_files_and_exit(cl.files);
  // Tried only after the print request, and not at all with --new-instance; a successful hand-off
  // ends this process.
  if (!new_instance && hand_off_to_running_instance(args)) return 0;
  return run_window(raw_args, std::move(args), new_instance);
}
