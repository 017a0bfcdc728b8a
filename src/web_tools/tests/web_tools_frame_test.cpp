// The formatter and validator commands driven through whole headless frames.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include <brisa-ui/headless.hpp>
#include <imgui.h>
#include <imgui_internal.h>
#include <platform/testing/env_var.hpp>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "app/frame_commands.hpp"
#include "app/frame_update.hpp"
#include "app/tests/access_clicks.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"
#include "doc/document.hpp"
#include "editor/tab.hpp"
#include "editor/typing.hpp"
#include "editor/view_state.hpp"
#include "lang/language.hpp"
#include "settings/store.hpp"
#include "web_tools/web_tools_state.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::web_tools {
namespace {

using brisa::ui::Event;
using brisa::ui::KeyEvent;
using brisa::ui::ToolkitKey;
using namespace std::chrono_literals;

class WebToolsFrame : public ::testing::Test {
 protected:
  platform::testing::TempDir fakes;
  platform::testing::EnvVar path{"PATH", (fakes.path().string() + ":" + std::getenv("PATH")).c_str()};
  brisa::ui::HeadlessDriver driver{1120, 760};
  app::App app;
  app::WindowFrame window;

  WebToolsFrame() {
    *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
    *app.keymap = commands::register_commands(*app.catalog, app.settings->prefs.shortcuts);
    app::new_untitled_document(app);
  }
  void fake(std::string_view name, std::string_view script) {
    chmod(fakes.write(name, "#!/bin/sh\n" + std::string(script) + "\n").c_str(), 0755);
  }
  void frame(std::vector<Event> events = {}) {
    window = app::WindowFrame{};
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { app::update_app(app, ui, window); });
  }
  void run(std::string_view id) { app::run_frame_command(app, driver.ui(), id); }
  template <typename Condition>
  bool frames_until(Condition condition) {
    for (int i = 0; i < 300 && !condition(); ++i) {
      frame();
      std::this_thread::sleep_for(10ms);
    }
    // A window shown in the last frame has the keyboard from the next one.
    frame();
    frame();
    return condition();
  }
  doc::Document& document() { return app::active_document_view(app)->entry.document; }
  editor::EditorView& view() { return app::active_document_view(app)->view; }
  std::string text() { return doc::text_of_range(document(), 0, doc::char_count(document())); }
  void type(std::string_view text) {
    ASSERT_TRUE(editor::insert_text_at_carets(document(), view(), text, doc::TransactionKind::Standalone));
  }
  std::string status() { return app.status ? app.status->text : ""; }
  static std::vector<Event> key(ToolkitKey k) { return {KeyEvent{k, k, true, false, {}}, KeyEvent{k, k, false, false, {}}}; }
  // A key as a user presses it: down and up in frames of their own, then a frame for what it did.
  void press(ToolkitKey k) {
    for (const bool down : {true, false}) frame({KeyEvent{k, k, down, false, {}}});
    frame();
  }
  const brisa::ui::AccessNode* node(std::string_view role, std::string_view label) {
    return app::testing::access_node(driver.ui(), role, label);
  }
  void click(std::string_view role, std::string_view label) {
    const auto one_frame = [&](std::vector<Event> events) { frame(std::move(events)); };
    ASSERT_TRUE(app::testing::click_labelled(driver.ui(), role, label, one_frame)) << label;
  }
  bool editing(std::string_view label) {
    const brisa::ui::AccessNode* n = node("text-field", label);
    return n != nullptr && ImGui::GetActiveID() == n->id;
  }
  std::string field(std::string_view label) {
    const brisa::ui::AccessNode* n = node("text-field", label);
    return n != nullptr ? n->value : "<no field " + std::string(label) + ">";
  }
};

TEST_F(WebToolsFrame, FormatterResultsNeverOverwriteTyping) {
  fake("upper", "tr a-z A-Z");
  fake("slowupper", "sleep 0.3; tr a-z A-Z");
  fake("upperline", "tr a-z A-Z; echo");
  document().language = "c";
  app.settings->prefs.formatters = {{"c", "upper"}};
  type("int a;\n");
  run("tools.artistic-style");
  EXPECT_EQ(status(), "Formatting with upper\u2026");
  ASSERT_TRUE(frames_until([&] { return !app.web_tools->formatter_job; }));
  EXPECT_EQ(text(), "INT A;\n");
  EXPECT_EQ(status(), "Formatted with upper");

  app.settings->prefs.formatters = {{"c", "slowupper"}};
  run("tools.artistic-style");
  frame();
  type("x");  // typed while the formatter runs
  ASSERT_TRUE(frames_until([&] { return !app.web_tools->formatter_job; }));
  EXPECT_EQ(text(), "INT A;\nx");
  EXPECT_EQ(status(), "The text changed while slowupper ran; it was not reformatted");

  // A selection that ends inside a line gets no line break from the formatter.
  app.settings->prefs.formatters = {{"c", "upperline"}};
  type("abc");
  editor::set_selection(view(), 7, 9);
  run("tools.artistic-style");
  ASSERT_TRUE(frames_until([&] { return !app.web_tools->formatter_job; }));
  EXPECT_EQ(text(), "INT A;\nXAbc");
}

TEST_F(WebToolsFrame, FormatterProblemsGoToTheOutputPanel) {
  fake("grumble", "cat >/dev/null; echo 'no good' >&2; exit 3");
  document().language = "c";
  app.settings->prefs.formatters = {{"c", "grumble -x"}};
  type("a");
  run("tools.artistic-style");
  ASSERT_TRUE(frames_until([&] { return !app.web_tools->formatter_job; }));
  EXPECT_EQ(text(), "a");
  EXPECT_EQ(status(), "grumble reported a problem; the text is unchanged");
  EXPECT_TRUE(app.output_panel->visible);
  EXPECT_EQ(app.output_panel->title, "Source Code Formatter \u2014 grumble -x");
  EXPECT_EQ(workspace::output_text(*app.output_panel), "no good");
  EXPECT_FALSE(app.web_tools->formatters_open);

  // A program that is not there reported nothing: the status says so and the formatters window opens.
  app.settings->prefs.formatters = {{"c", "penwright-no-such-formatter --x"}};
  run("tools.artistic-style");
  ASSERT_TRUE(frames_until([&] { return !app.web_tools->formatter_job; }));
  const std::string missing = "penwright-no-such-formatter is not installed or could not start: ";
  EXPECT_TRUE(status().starts_with(missing)) << status();
  EXPECT_TRUE(workspace::output_text(*app.output_panel).starts_with(missing));
  EXPECT_TRUE(app.web_tools->formatters_open);
  app.web_tools->formatters_open = false;

  document().language = "rust";
  app.settings->prefs.formatters = {{"rust", ""}};
  run("tools.artistic-style");
  EXPECT_EQ(status(), "No formatter is configured for Rust");
  EXPECT_TRUE(app.web_tools->formatters_open);
  frame();
  frame();
}

TEST_F(WebToolsFrame, FormattersWindowByKeysAloneThenByMouse) {
  std::vector<std::string_view> languages;
  for (const lang::LanguageDef& language : lang::LANGUAGES)
    if (language.id != "text") languages.push_back(language.name);
  ASSERT_EQ(languages.size(), 28u);
  type("fn main() {}\n");
  document().language = "rust";
  app.settings->prefs.formatters = {{"rust", ""}};
  for (int i = 0; i < 4; ++i) frame();
  run("tools.artistic-style");
  ASSERT_TRUE(app.web_tools->formatters_open);
  frame();
  frame();
  EXPECT_EQ(field("Rust"), "");
  EXPECT_EQ(field("C/C++"), "astyle");
  EXPECT_EQ(field(languages.back()), "");

  // Tab walks the fields in table order, then Restore Defaults; the keys never reach the text.
  press(ToolkitKey::Tab);
  ASSERT_TRUE(editing(languages[0]));
  frame({brisa::ui::TextEvent{"rustfmt"}});
  EXPECT_EQ(app.settings->prefs.formatters, (FormatterTable{{"rust", "rustfmt"}}));
  for (std::size_t i = 1; i < languages.size(); ++i) {
    press(ToolkitKey::Tab);
    ASSERT_TRUE(editing(languages[i])) << languages[i];
  }
  press(ToolkitKey::Tab);
  EXPECT_EQ(ImGui::GetCurrentContext()->NavId, node("button", "Restore Defaults")->id);
  press(ToolkitKey::Enter);
  EXPECT_TRUE(app.settings->prefs.formatters.empty());
  EXPECT_EQ(field("Rust"), "rustfmt --edition 2021 --emit stdout");
  EXPECT_EQ(text(), "fn main() {}\n");
  press(ToolkitKey::Escape);
  EXPECT_FALSE(app.web_tools->formatters_open);
  frame();
  EXPECT_TRUE(driver.ui().has_focus(*app::active_editor_id(app)));

  // By mouse: an edited field is stored as it is typed; Restore Defaults empties the table in the
  // frame it is clicked.
  app.web_tools->formatters_open = true;
  frame();
  frame();
  click("text-field", "Go");
  frame({brisa::ui::TextEvent{" -s"}});
  EXPECT_EQ(app.settings->prefs.formatters, (FormatterTable{{"go", "gofmt -s"}}));
  // The button stays inside the window while the rows scroll.
  const brisa::ui::AccessNode* window = node("window", "Source Code Formatters");
  ASSERT_NE(window, nullptr);
  EXPECT_LE(node("button", "Restore Defaults")->rect.y1, window->rect.y1);
  EXPECT_LE(window->rect.y1, 760);
  click("button", "Restore Defaults");
  EXPECT_TRUE(app.settings->prefs.formatters.empty());
  EXPECT_EQ(field("Go"), "gofmt");
  EXPECT_EQ(text(), "fn main() {}\n");
}

TEST_F(WebToolsFrame, ValidatorLocationsPutTheCaretOnTheFinding) {
  // The selection starts mid-line, and its second line starts with a tab.
  type("<!DOCTYPE html>\nxx<p><img src=a.png>\n\t<b id=k></b><i id=k></i>\n");
  const auto row_of = [&](std::string_view message) {
    const auto& findings = app.web_tools->validator->findings;
    for (std::size_t i = 0; i < findings.size(); ++i)
      if (findings[i].message == message) return i;
    ADD_FAILURE() << message;
    return std::size_t{0};
  };
  editor::set_selection(view(), 18, doc::char_count(document()));
  run("tools.html-validator");
  ASSERT_TRUE(app.web_tools->validator);
  EXPECT_EQ(app.web_tools->validator->first_line, 1u);
  ASSERT_TRUE(frames_until([&] { return !app.web_tools->validator->tidy; }));
  // The keyboard starts on the first location (tidy's missing doctype at the selection's start);
  // Down walks the rows, Enter jumps.
  frame(key(ToolkitKey::Enter));
  EXPECT_EQ(editor::primary_selection(view()).head, 18u);
  editor::set_selection(view(), 18, doc::char_count(document()));
  run("tools.html-validator");
  ASSERT_TRUE(frames_until([&] { return !app.web_tools->validator->tidy; }));
  for (int i = 0; i < 3; ++i) {
    frame(key(ToolkitKey::ArrowDown));
    frame();  // a key released in the frame it was pressed in is up only in the next one
  }
  EXPECT_EQ(app.web_tools->validator->selected, 3u);
  frame(key(ToolkitKey::Enter));
  EXPECT_EQ(editor::primary_selection(view()).head, 21u);
  // The second line of the selection starts with a tab, counted as one column.
  run("tools.html-validator");
  ASSERT_TRUE(frames_until([&] { return !app.web_tools->validator->tidy; }));
  for (std::size_t i = 0; i < row_of("The id \"k\" is used more than once"); ++i) {
    frame(key(ToolkitKey::ArrowDown));
    frame();
  }
  frame(key(ToolkitKey::Enter));
  EXPECT_EQ(editor::primary_selection(view()).head, 50u);
  EXPECT_EQ(row_of("<img> has no alt text"), 3u);
  EXPECT_EQ(row_of("The id \"k\" is used more than once"), 5u);
  EXPECT_EQ(doc::char_count(document()), 63u);  // nothing typed into the text
  // The jump gave the keyboard to the text: a marker typed now lands on the finding.
  frame({brisa::ui::TextEvent{"@"}});
  frame();
  EXPECT_EQ(doc::text_of_range(document(), 50, 51), "@");
  run("tools.html-validator");
  frame();
  frame();
  frame(key(ToolkitKey::Escape));
  frame();
  EXPECT_FALSE(app.web_tools->validator);
}

}  // namespace
}  // namespace penwright::web_tools
