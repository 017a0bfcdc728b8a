// The seven windows as a new user meets them: with the program's fonts in a small main window every
// control stays inside its window; the keyboard lands in the first field, Escape closes a window that
// has nothing to lose and the editor gets the keyboard back.
#include <gtest/gtest.h>

#include <functional>

#include "app/app_ops.hpp"
#include "automation_ui/tests/automation_test_support.hpp"
#include "automation_ui/commands/macro_ops.hpp"
#include "management_and_insert_windows_fixture.hpp"
#include "view/fonts_ui.hpp"

namespace penwright::automation_ui {
namespace {

automation::ScriptEntry script_at(std::string path) {
  automation::ScriptEntry entry;
  entry.path = std::move(path);
  return entry;
}

// A main window as small as the program allows, with the program's fonts.
class SmallWindow : public AutomationWindows {
protected:
  SmallWindow() : AutomationWindows(640, 420) {
    view::install_default_fonts(*ImGui::GetCurrentContext());
    view::apply_pending_fonts(*ImGui::GetCurrentContext());
  }
  // Fails for each control of the last frame whose right edge lies past the window's inner edge,
  // and for each two controls drawn over each other.
  void expect_all_inside(const char* title) {
    const ImGuiWindow* window = ImGui::FindWindowByName(title);
    ASSERT_NE(window, nullptr) << title;
    const float right = window->InnerClipRect.Max.x + 0.5f;
    EXPECT_LE(window->Pos.x + window->Size.x, 640.5f) << title;
    std::vector<const brisa::ui::AccessNode*> controls;
    for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
      if (n.role != "window" && n.role != "option") controls.push_back(&n);
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const auto& r = controls[i]->rect;
      EXPECT_LE(r.x1, right) << title << ": " << controls[i]->role << " " << controls[i]->label;
      if (controls[i]->role == "row") continue;  // a list clips its rows
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        if (controls[j]->role == "row") continue;
        const auto& q = controls[j]->rect;
        const bool overlap = r.x0 < q.x1 - 0.5f && q.x0 < r.x1 - 0.5f && r.y0 < q.y1 - 0.5f && q.y0 < r.y1 - 0.5f;
        EXPECT_FALSE(overlap) << title << ": " << controls[i]->label << " over " << controls[j]->label;
      }
    }
  }
};

TEST_F(SmallWindow, EveryControlStaysInsideItsWindow) {
  f.w.open_text("");
  a().macros = {testing::named("Alpha"), testing::named("Beta")};
  a().stored.scripts.scripts = {script_at("/tmp/a-rather-long-folder-name/and-a-long-script-name.js")};
  a().templates.assign(3, std::nullopt);
  a().templates[0] = automation::Template{"Greeting", {}, "Hello ^"};
  struct Case {
    const char* title;
    std::function<void()> open;
  };
  const Case cases[] = {
      {"Number Converter", [&] { a().number_converter = NumberConverterDialog{"-0x7fffffff", 16}; }},
      {"UUID Generator", [&] { a().uuid_window = UuidDialog{"9cb39153-9e08-44e1-aa18-ee6f581e7b95"}; }},
      {"Insert Template", [&] { a().insert_template_window = InsertTemplateDialog{}; }},
      {"Delete Macro / Modify Properties",
       [&] {
         a().properties_window = MacroPropertiesDialog{};
         load_macro_properties(a().macros, *a().properties_window, 0);
       }},
      {"Scripts", [&] { a().scripts_window = ScriptsDialog{0}; }},
      {"Tool Configuration",
       [&] { a().tool_config_window = ToolConfigurationDialog{0, {testing::tool_named("Lister")}, false, std::nullopt}; }},
      {"Templates", [&] { a().templates_window = TemplatesDialog{a().templates, "", 0}; }},
  };
  for (const Case& c : cases) {
    c.open();
    for (int i = 0; i < 3; ++i) frame();  // a window that fits its content settles in its second frame
    expect_all_inside(c.title);
    if (const auto* insert = node("button", "Insert"); insert != nullptr && c.title == std::string_view("Tool Configuration")) {
      // The list's buttons stay in its 210-point column, clear of the tool's fields beside it.
      EXPECT_LE(node("button", "\u25BC")->rect.x1, insert->rect.x0 + 210);
    }
    a().number_converter.reset();
    a().uuid_window.reset();
    a().insert_template_window.reset();
    a().properties_window.reset();
    a().scripts_window.reset();
    a().tool_config_window.reset();
    a().templates_window.reset();
    frame();
  }
}

TEST_F(SmallWindow, TemplateBodyIsMonospaceAtTheFieldsSize) {
  ASSERT_EQ(view::fonts::monospace_body()->FontSize, view::fonts::proportional()->FontSize);
  a().templates.assign(1, automation::Template{"Greeting", {}, "Hello"});
  a().templates_window = TemplatesDialog{a().templates, "", 0};
  frame();
  frame();
  const brisa::ui::AccessNode* body = node("text-area", "##tpl-body");
  ASSERT_NE(body, nullptr);
  const float twelve_rows = 12 * view::fonts::monospace_body()->FontSize + 2 * ImGui::GetStyle().FramePadding.y;
  EXPECT_NEAR(body->rect.y1 - body->rect.y0, twelve_rows, 0.5f);
}

// Whether the last frame's keyboard focus is on the field with this label.
class KeyboardPaths : public AutomationWindows {
protected:
  bool typing_into(std::string_view field) {
    const brisa::ui::AccessNode* n = node("text-field", field);
    return n != nullptr && ImGui::GetActiveID() == n->id;
  }
  void open_frames() {
    frame();
    frame();
  }
};

TEST_F(KeyboardPaths, FirstFieldTakesTheKeysAndEscapeGivesThemBackToTheEditor) {
  f.w.open_text("");
  a().macros = {testing::named("Alpha")};
  a().templates.assign(1, automation::Template{"Greeting", {}, "Hello"});
  struct Case {
    const char* field;
    std::function<void()> open;
    std::function<bool()> is_open;
    std::function<std::string()> typed;
  };
  const Case cases[] = {
      {"##number-input", [&] { a().number_converter = NumberConverterDialog{}; },
       [&] { return a().number_converter.has_value(); }, [&] { return a().number_converter->input; }},
      {"##template-filter", [&] { a().insert_template_window = InsertTemplateDialog{}; },
       [&] { return a().insert_template_window.has_value(); }, [&] { return a().insert_template_window->filter; }},
      {"##props-name",
       [&] {
         a().properties_window = MacroPropertiesDialog{};
         load_macro_properties(a().macros, *a().properties_window, 0);
       },
       [&] { return a().properties_window.has_value(); }, [&] { return a().properties_window->name; }},
      {"##tpl-filter", [&] { a().templates_window = TemplatesDialog{a().templates, "", 0}; },
       [&] { return a().templates_window.has_value(); }, [&] { return a().templates_window->filter; }},
  };
  for (const Case& c : cases) {
    c.open();
    open_frames();
    EXPECT_TRUE(typing_into(c.field)) << c.field;
    frame({TextEvent{"7"}});
    frame();
    EXPECT_EQ(c.typed(), "7") << c.field;  // the field took the key, not the document
    EXPECT_EQ(f.w.text(), "");
    app().focus_countdown = 0;
    press(ToolkitKey::Escape);
    frame();
    EXPECT_FALSE(c.is_open()) << c.field;
    EXPECT_EQ(app().focus_countdown, 3) << c.field << ": the editor asks for the keyboard back";
  }
}

TEST_F(KeyboardPaths, EscapeKeepsAWindowWithUnsavedEditsAndTheTypedBody) {
  f.w.open_text("");
  a().templates.assign(1, std::nullopt);
  a().templates_window = TemplatesDialog{a().templates, "", 0};
  open_frames();
  const brisa::ui::AccessNode* create = node("button", "Create Template");
  ASSERT_NE(create, nullptr);
  const float x = (create->rect.x0 + create->rect.x1) / 2, y = (create->rect.y0 + create->rect.y1) / 2;
  frame({PointerMoved{x, y}});
  frame({PointerButtonEvent{x, y, PointerButton::Primary, true, {}}});
  frame({PointerButtonEvent{x, y, PointerButton::Primary, false, {}}});
  // The Name field takes the keys in the next frame: it must come before the next key does.
  EXPECT_TRUE(driver.ui().repaint().deadline());
  frame();
  EXPECT_TRUE(typing_into("##tpl-name")) << "a new template is named first";
  frame({TextEvent{"Mail"}});
  frame();
  click("text-area", "##tpl-body");
  frame({TextEvent{"Dear ^"}});
  frame();
  press(ToolkitKey::Escape);
  frame();
  ASSERT_TRUE(a().templates_window) << "Escape must not drop an unsaved template";
  EXPECT_EQ(a().templates_window->slots[0]->name, "Mail");
  EXPECT_EQ(a().templates_window->slots[0]->body, "Dear ^") << "Escape in the body keeps what was typed";

  a().tool_config_window = ToolConfigurationDialog{};
  open_frames();
  click("button", "Insert");
  EXPECT_TRUE(typing_into("##tool-name")) << "a new tool is named first";
  frame({TextEvent{"Lister"}});
  frame();
  press(ToolkitKey::Escape);
  frame();
  ASSERT_TRUE(a().tool_config_window);
  EXPECT_EQ(a().tool_config_window->tools.at(0).name, "Lister");

  a().stored.scripts.scripts = {script_at("/tmp/a.js")};
  a().scripts_window = ScriptsDialog{0};
  open_frames();
  type_into("##script-label", "Run me");
  press(ToolkitKey::Escape);  // leaves the field; the window stays with the label
  frame();
  ASSERT_TRUE(a().scripts_window);
  press(ToolkitKey::Escape);
  frame();
  EXPECT_FALSE(a().scripts_window);
  EXPECT_EQ(f.stored_on_disk().scripts.scripts.at(0).label, "Run me");
}

// A keyboard-only user reaches every button and check box: Tab steps through the controls, Space or
// Enter presses the highlighted one, and that Enter is not also the window's own (Insert Template's).
TEST_F(KeyboardPaths, TabReachesTheButtonsAndSpaceOrEnterPressesThem) {
  f.w.open_text("");
  a().templates.assign(1, automation::Template{"Greeting", {}, "Hello"});
  // Tab until the navigation highlight is on that control; false when a whole round never gets there.
  const auto tab_to = [&](std::string_view role, std::string_view label) {
    for (int i = 0; i < 12; ++i) {
      press(ToolkitKey::Tab);
      for (int settle = 0; settle < 3; ++settle) frame();
      const brisa::ui::AccessNode* n = node(role, label);
      if (n != nullptr && ImGui::GetCurrentContext()->NavId == n->id) return !ImGui::GetCurrentContext()->NavDisableHighlight;
    }
    return false;
  };
  const auto only = [&](auto& window, auto dialog) {
    a().uuid_window.reset();
    a().tool_config_window.reset();
    a().templates_window.reset();
    a().insert_template_window.reset();
    window = std::move(dialog);
  };
  struct Case {
    const char* window;
    std::function<void()> open;
    const char* role;
    const char* label;
    ToolkitKey key;
    std::function<bool()> pressed;
  };
  const Case cases[] = {
      {"UUID Generator", [&] { only(a().uuid_window, UuidDialog{"9cb39153-9e08-44e1-aa18-ee6f581e7b95"}); }, "check-box",
       "Upper case", ToolkitKey::Space, [&] { return a().stored.uuid_upper; }},
      {"UUID Generator", [] {}, "button", "Insert", ToolkitKey::Enter,
       [&] { return f.w.text() == "9CB39153-9E08-44E1-AA18-EE6F581E7B95"; }},
      {"Tool Configuration", [&] { only(a().tool_config_window, ToolConfigurationDialog{}); }, "button", "Insert",
       ToolkitKey::Enter, [&] { return a().tool_config_window && a().tool_config_window->tools.size() == 1; }},
      {"Templates", [&] { only(a().templates_window, TemplatesDialog{{std::nullopt}, "", 0}); }, "button",
       "Create Template", ToolkitKey::Space, [&] { return a().templates_window && a().templates_window->slots[0]; }},
      {"Insert Template", [&] { only(a().insert_template_window, InsertTemplateDialog{}); }, "button",
       "Modify Templates\u2026", ToolkitKey::Enter,
       [&] { return a().templates_window && !a().insert_template_window && f.w.text().find("Hello") == std::string::npos; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window) + ": " + c.label);
    c.open();
    open_frames();
    ASSERT_TRUE(tab_to(c.role, c.label));
    EXPECT_FALSE(c.pressed());
    press(c.key);
    frame();
    EXPECT_TRUE(c.pressed());
  }
}

}  // namespace
}  // namespace penwright::automation_ui
