// The App's block for the formatters and the HTML Validator: the run awaited for each, and the
// windows' state. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "web_tools/formatter_run.hpp"
#include "web_tools/html_checker.hpp"

namespace penwright::web_tools {

// One formatter run whose result is awaited; a newer request replaces it and stops its program.
struct FormatterJob {
  BackgroundRun run;
  std::uint64_t document_id = 0;
  std::uint64_t anchor = 0, head = 0;  // the character range sent
  std::uint64_t revision = 0;          // the document's revision when it was sent
  std::string command_line;
  bool drop_declaration = false;  // xmllint's added declaration would land mid-document
};

struct HtmlValidatorState {
  std::optional<BackgroundRun> tidy;  // present while Tidy's report is awaited
  std::vector<HtmlFinding> findings;
  bool capped = false;  // the checker's or Tidy's findings were cut at kMaxHtmlFindings
  std::optional<std::string> note;
  std::uint64_t document_id = 0;
  std::uint64_t first_line = 0;   // 0-based document line of the text checked
  std::uint64_t start_char = 0;   // the document character the text checked starts at
  std::size_t selected = 0;       // the row the keyboard is on
  bool focus = true;              // the selected row's location takes the keyboard in this frame
  bool follow = false;            // Up or Down moved the selection: its row is scrolled to and focused
};

struct WebToolsState {
  bool formatters_open = false;
  std::optional<FormatterJob> formatter_job;
  std::optional<HtmlValidatorState> validator;
  std::function<void()> repaint;  // safe from any thread; the App sets it
};

}  // namespace penwright::web_tools
