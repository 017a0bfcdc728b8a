// The templates that apply to the active document: the named-templates menu entries and the
// Insert Template window's rows and selection.
#include <gtest/gtest.h>

#include "app/app_ops.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/templates/named_templates.hpp"
#include "dispatch_test_app.hpp"
#include "workspace/testing/open_project_for_test.hpp"

namespace penwright::automation_ui {
namespace {

using automation::Template;
using automation::TemplateScopeKind;

// Checks which templates are offered for the active document and how the window's selection
// follows a filter. The tests fill scattered slots in a test window's automation state and call
// the row and menu functions directly, without drawing anything. This helper flattens a menu
// result into one string, so a single comparison covers order, label, arguments and enabled state.
// An absent result reads "none", while an empty list reads "".
std::string entries(const std::optional<std::vector<brisa::menu::FlatMenuItem>>& items) {
  if (!items) return "none";
  std::string out;
  for (const auto& item : *items)
    out += (out.empty() ? "" : "|") + item.label + " " + item.args + (item.enabled ? "" : " off");
  return out;
}

TEST(NamedTemplates, TheMenuListsWhatAppliesToTheActiveDocument) {
  commands::testing::TestWindow w;
  auto& slots = w.app.automation->templates;
  // The filled slots lie apart, so the expected indexes prove that an entry carries its slot
  // number and not its position in the list.
  slots.assign(25, std::nullopt);
  slots[0] = Template{"Any", {}, "a"};
  slots[3] = Template{"Py", {TemplateScopeKind::language, "PyThOn"}, "p"};
  slots[4] = Template{"Text", {TemplateScopeKind::language, "text"}, "t"};
  slots[7] = Template{"Proj", {TemplateScopeKind::project, {}}, "j"};
  slots[24] = Template{"Late", {}, "l"};
  const char* id = "edit.insert-template.named-templates";

  EXPECT_EQ(entries(list_named_templates(w.app, "edit.insert-template.modify-templates")), "none");
  // No document: the language "text" is matched and every entry is disabled.
  EXPECT_EQ(entries(list_named_templates(w.app, id)),
            "0  Any {\"index\":0} off|4  Text {\"index\":4} off|24  Late {\"index\":24} off");
  w.open_text("x");
  // Changing the language swaps the entries: slot 4 ("text") drops out, and slot 3 matches
  // although its scope is spelled "PyThOn".
  w.document().language = "python";
  EXPECT_EQ(entries(list_named_templates(w.app, id)),
            "0  Any {\"index\":0}|3  Py {\"index\":3}|24  Late {\"index\":24}");
  workspace::testing::open_project_for_test(w.app, "/p/x.pwproject");
  EXPECT_EQ(entries(list_named_templates(w.app, id)),
            "0  Any {\"index\":0}|3  Py {\"index\":3}|7  Proj {\"index\":7}|24  Late {\"index\":24}");
  // A read-only document keeps the same entries but disables them, so applying and being enabled
  // are separate decisions.
  w.document().read_only = true;
  EXPECT_EQ(entries(list_named_templates(w.app, id)),
            "0  Any {\"index\":0} off|3  Py {\"index\":3} off|7  Proj {\"index\":7} off|24  Late {\"index\":24} off");
  // The id is still recognised without any slots, so the result is an empty list and not "none".
  slots.clear();
  EXPECT_EQ(entries(list_named_templates(w.app, id)), "");
}

TEST(InsertTemplateRows, FilterSelectionFixUpAndRowTexts) {
  commands::testing::TestWindow w;
  auto& slots = w.app.automation->templates;
  slots.assign(30, std::nullopt);
  slots[2] = Template{"Header", {}, "h"};
  slots[12] = Template{"Footer", {}, "f"};
  // The name starts with a non-ASCII letter, so the filter "äND" below finds it only if
  // lower-casing reaches beyond ASCII.
  slots[25] = Template{"Ändern", {}, "a"};
  const std::vector<TemplateRow> rows = applying_template_rows(w.app);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(insert_template_row_text(rows[0]), " 2  Header   Alt+2");
  EXPECT_EQ(insert_template_row_text(rows[1]), "12  Footer   Alt+Shift+2");
  EXPECT_EQ(insert_template_row_text(rows[2]), "25  Ändern");

  InsertTemplateDialog d;
  fix_template_selection(d, rows);
  EXPECT_EQ(d.selection, 2u);  // none: the first row
  EXPECT_EQ(filtered_template_rows(rows, "äND").size(), 1u);
  // The selection holds a slot number, not a row index: Footer is the second row but is selected
  // as 12.
  d.selection = 12;
  fix_template_selection(d, filtered_template_rows(rows, "ER"));  // Header, Footer: kept
  EXPECT_EQ(d.selection, 12u);
  fix_template_selection(d, filtered_template_rows(rows, "head"));  // hidden: the first visible
  EXPECT_EQ(d.selection, 2u);
  fix_template_selection(d, filtered_template_rows(rows, "zzz"));
  EXPECT_EQ(d.selection, std::nullopt);
}

}  // namespace
}  // namespace penwright::automation_ui
