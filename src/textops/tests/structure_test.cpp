// The Structure panel: trees from XML and JSON, the build job and its stale results, the manager
// commands and XML to lines on the active document, and headless frames of the panel.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <brisa-ui/headless.hpp>
#include <imgui.h>

#include "commands/command_context.hpp"
#include "textops/structure_panel.hpp"
#include "textops/textop_state.hpp"
#include "textops_test_window.hpp"

namespace penwright::textops {
namespace {

using testing::TextOpsWindow;

// Polls until the running build has been taken in.
void finish(StructureCache& cache, const std::optional<StructureKey>& key, const rope::Rope* text) {
  // The wait is bounded at 2,000 rounds of a millisecond or more, so a build that hangs fails the
  // assertion below and does not loop forever. That assertion leaves this function only; the
  // calling test goes on.
  for (int i = 0; i < 2000 && structure_building(cache); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    update_structure(cache, key, text);
  }
  ASSERT_FALSE(structure_building(cache));
}

TEST(StructureTree, XmlLabelsShowThreeAttributesCutTo24Characters) {
  const auto content = build_structure(
      "<r a=\"123456789012345678901234567890\" b='2' c=\"3\" d=\"4\" e=\"5\"><!--c--><x/>t<y k=\"\"/></r>",
      StructureMode::Xml);
  const auto& root = std::get<StructureNode>(content);
  // The 30 characters of `a` are cut to 24, the single quotes of `b` become double ones, and `d`
  // and `e` are left out.
  EXPECT_EQ(root.label, "<r a=\"123456789012345678901234\" b=\"2\" c=\"3\">");
  // The comment and the text "t" get no node, which leaves the two elements.
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[0].label, "<x>");
  EXPECT_EQ(root.children[1].label, "<y k=\"\">");
  // The start tag of r takes 62 bytes, the comment 8, <x/> 4 and "t" 1, so y begins at byte 75.
  EXPECT_EQ(root.children[1].start, 75u);
  // The column counts from 1 and points at the closing tag that does not match, after the six
  // characters of <a><b>.
  EXPECT_EQ(std::get<std::string>(build_structure("<a><b></a>", StructureMode::Xml)),
            "</a> does not close <b> at line 1, column 7");
}

TEST(StructureTree, JsonNodesKeepRangesAndDuplicateKeys) {
  const auto content = build_structure("{\"a\": 1, \"a\": [true]}", StructureMode::Json);
  const auto& root = std::get<StructureNode>(content);
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_FALSE(root.children[0].duplicate_key);
  // Only the repeat is marked, not the first member with that key.
  EXPECT_TRUE(root.children[1].duplicate_key);
  // The bracket is at byte 14, so `true` takes bytes 15 to 18 and the range ends just past it at
  // 19.
  EXPECT_EQ(root.children[1].children[0].start, 15u);
  EXPECT_EQ(root.children[1].children[0].end, 19u);
  // A second value after the document's end is an error, so the content is a message and not a
  // tree.
  EXPECT_TRUE(std::holds_alternative<std::string>(build_structure("[1] 2", StructureMode::Json)));
}

TEST(StructureTree, RowsFollowOpenSections) {
  const auto content = build_structure("[[1,2],[3]]", StructureMode::Json);
  const auto& root = std::get<StructureNode>(content);
  const auto all = structure_rows(root, [](const StructureNode&, std::uint32_t) { return true; });
  // The root, its two arrays and their three numbers make six rows.
  EXPECT_EQ(all.size(), 6u);
  const auto closed = structure_rows(root, [](const StructureNode&, std::uint32_t depth) { return depth == 0; });
  // With just the root open, the arrays have rows but their numbers do not.
  ASSERT_EQ(closed.size(), 3u);
  EXPECT_EQ(closed[2].depth, 1u);

  // A node of 7,000 children shows the first 5,000, each with its own children, and nothing after.
  std::string big = "[";
  for (int i = 0; i < 7000; ++i) big += i == 0 ? "[0]" : ",[" + std::to_string(i) + "]";
  big += "]";
  const auto wide = build_structure(big, StructureMode::Json);
  const auto rows = structure_rows(std::get<StructureNode>(wide), [](const StructureNode&, std::uint32_t) { return true; });
  // One row for the root, then two for each of the 5,000 arrays shown: the array and its number.
  ASSERT_EQ(rows.size(), 1u + 2 * 5000u);
  // Comparing addresses shows that the rows refer to the nodes of `wide` itself, and that the last
  // one belongs to the 5,000th array.
  EXPECT_EQ(rows.back().node, &std::get<StructureNode>(wide).children[4999].children[0]);
}

TEST(StructureJob, BuildsInTheBackgroundAndDropsStaleResults) {
  StructureCache cache;
  const rope::Rope first("[1]"), second("{\"k\": 2}");
  // The keys differ in the edit count alone, which is enough to make the first result stale.
  const StructureKey a{1, 0, StructureMode::Json}, b{1, 1, StructureMode::Json};
  update_structure(cache, a, &first);
  EXPECT_TRUE(structure_building(cache));
  // The text changed while the first build ran: its result is dropped and the next one starts.
  update_structure(cache, b, &second);
  // This holds whichever way the threads fall: if the first build was done at the call above, the
  // second has already started; if not, it starts once the first result is taken in and dropped.
  finish(cache, b, &second);
  EXPECT_EQ(cache.key, b);
  EXPECT_EQ(std::get<StructureNode>(cache.content).children.at(0).label.substr(0, 3), "\"k\"");
  update_structure(cache, b, &second);  // nothing changed: no new build
  EXPECT_FALSE(structure_building(cache));
  update_structure(cache, StructureKey{1, 1, StructureMode::Hidden}, &second);
  EXPECT_FALSE(structure_building(cache));
}

TEST(StructureCommands, ManagersToggleByTheirTableAndShowTheirMarks) {
  TextOpsWindow w;
  // A reference into the app's state, so the commands run below change what it reads.
  StructureMode& mode = w.app.text_op_dialogs->structure_mode;
  const struct {
    StructureMode from;
    const char* id;
    StructureMode to;
  } cases[] = {
      {StructureMode::Hidden, "view.toolbars-windows.xml-manager", StructureMode::Xml},
      {StructureMode::Xml, "view.toolbars-windows.xml-manager", StructureMode::Hidden},
      {StructureMode::Json, "view.toolbars-windows.xml-manager", StructureMode::Xml},
      {StructureMode::Hidden, "view.toolbars-windows.json-manager", StructureMode::Json},
      {StructureMode::Json, "view.toolbars-windows.json-manager", StructureMode::Hidden},
      {StructureMode::Xml, "view.toolbars-windows.json-manager", StructureMode::Json},
  };
  for (const auto& c : cases) {
    mode = c.from;
    EXPECT_EQ(w.run(c.id), HandlerResult::Ran);
    EXPECT_EQ(mode, c.to) << c.id;
  }
  commands::DocumentFacts facts;
  // The last case of the table leaves the mode at Json, and the command context must report the
  // same.
  EXPECT_EQ(commands::command_context(w.app, facts).structure, StructureMode::Json);
}

TEST(StructureCommands, XmlToLinesReplacesTheTextOrSaysWhyNot) {
  TextOpsWindow w;
  w.open("<r><a/><b>x</b></r>\n");
  EXPECT_EQ(w.run("format.xml-convert-to-line-terminators"), HandlerResult::Ran);
  // Breaks go between neighbouring tags, while <b>x</b> stays on one line because its content is
  // text.
  EXPECT_EQ(w.text(), "<r>\n<a/>\n<b>x</b>\n</r>\n");
  w.open("<a>\n<b></a>");
  // The command counts as run even though the conversion fails; the status text carries the
  // failure.
  EXPECT_EQ(w.run("format.xml-convert-to-line-terminators"), HandlerResult::Ran);
  EXPECT_EQ(w.text(), "<a>\n<b></a>");
  EXPECT_EQ(w.status(), "</a> does not close <b> at line 2, column 4; the text is unchanged");
}

class StructureFrames : public ::testing::Test {
 protected:
  TextOpsWindow w;
  brisa::ui::HeadlessDriver driver{1000, 700};
  bool drawn = false;

  void frame() {
    // Cleared before each frame, so `drawn` tells whether the panel asked for its frame this time
    // and not in an earlier one.
    drawn = false;
    driver.frame({}, [&](brisa::ui::Ui& ui) {
      // This takes the place of the side panel: it ignores the width asked for and runs the body
      // in a window of fixed size, so the number of rows in view does not depend on the cache.
      draw_structure_panel(w.app, ui, [&](float, const std::function<void()>& body) {
        drawn = true;
        ImGui::SetNextWindowSize(ImVec2(300, 600));
        ImGui::Begin("structure-test");
        body();
        ImGui::End();
      });
    });
  }
  void until_built() {
    // The first frame starts the build, the ones in the loop take its result in, and the last
    // draws with no build under way.
    frame();
    for (int i = 0; i < 2000 && structure_building(w.app.text_op_dialogs->structure); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      frame();
    }
    frame();
  }
};

TEST_F(StructureFrames, NotDrawnWithoutADocumentOrWhenHidden) {
  // Two separate reasons not to draw: first a mode without a document, then a document with the
  // mode Hidden.
  w.app.text_op_dialogs->structure_mode = StructureMode::Json;
  frame();
  EXPECT_FALSE(drawn);
  w.open("[1]");
  w.app.text_op_dialogs->structure_mode = StructureMode::Hidden;
  frame();
  EXPECT_FALSE(drawn);
}

TEST_F(StructureFrames, EditsRebuildAndOnlyRowsInViewAreLaidOut) {
  // 200 arrays of 500 numbers: an open node shows at most 5,000 children, so the rows come from many.
  std::string inner = "[1";
  for (int i = 1; i < 500; ++i) inner += ",1";
  inner += "]";
  std::string big = "[" + inner;
  for (int i = 1; i < 200; ++i) big += "," + inner;
  w.open(big + "]");
  w.app.text_op_dialogs->structure_mode = StructureMode::Json;
  until_built();
  const StructureCache& cache = w.app.text_op_dialogs->structure;
  ASSERT_TRUE(std::holds_alternative<StructureNode>(cache.content));
  // The root and the 200 arrays are at depths 0 and 1, which start open, so each array adds itself
  // and its 500 numbers: 100,201 rows with the root.
  EXPECT_EQ(cache.rows.size(), 1u + 200u * 501u);
  // Far fewer vertices than one row each would need.
  EXPECT_LT(driver.vertex_count(), 100'000);
  w.document().text = rope::Rope("[1,");
  // The text is assigned directly, so the revision has to be raised by hand: the cache compares
  // keys, not texts, and would otherwise keep the old tree.
  ++w.document().revision;
  until_built();
  // The error replaces the tree that was shown. The text has three characters, so the missing
  // value is reported at column 4.
  EXPECT_EQ(std::get<std::string>(cache.content), "Expected a value at line 1, column 4");
}

}  // namespace
}  // namespace penwright::textops
