// The remote listing drawn headless: what stands for the rows, the rows' labels, sizes and order,
// clicks, double-clicks and the row menu.
#include <brisa-ui/headless.hpp>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "remote_ui/remote_listing.hpp"

namespace penwright::remote_ui {
namespace {

using brisa::ui::Event;
using brisa::ui::PointerButton;
using brisa::ui::PointerButtonEvent;
using brisa::ui::PointerMoved;
using remote::EntryKind;
using remote::RemoteEntry;

// Draws the remote listing alone in a headless driver and checks it through its accessibility
// nodes, the selection it keeps and the intents it records. A test fills the state with list(),
// draws with run(), then reads labels or clicks at positions taken from the nodes. Those nodes
// belong to the latest frame, so a frame must be drawn before a row can be found. The click
// helpers are made of run() calls too, so the intents left behind are those of the last frame they
// drew.
RemoteEntry entry(std::string name, EntryKind kind = EntryKind::File, std::optional<std::uint64_t> size = {},
                  std::optional<std::string> target = {}) {
  RemoteEntry e;
  e.name = std::move(name);
  e.kind = kind;
  e.size = size;
  e.link_target = std::move(target);
  return e;
}

struct ListingFrame {
  brisa::ui::HeadlessDriver driver{400, 1200};
  RemoteUiState remote;
  BrowserPanelIntents intents;
  bool connected = true, connecting = false;

  void list(std::vector<RemoteEntry> entries) {
    // Intents that name a folder are joined to this path, so the docs row asks for /srv/docs.
    remote.current_folder = "/srv";
    replace_remote_entries(remote, std::move(entries));
  }
  void run(std::vector<Event> events = {}) {
    // Cleared before the frame is drawn, so the intents hold only what this one frame recorded.
    intents = {};
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 1200));
      ImGui::Begin("panel");
      // The child's name becomes part of its window's name, by which the arrow test finds the draw
      // list to inspect.
      ImGui::BeginChild("remote-list");
      show_remote_listing(ui, remote, connected, connecting, intents);
      ImGui::EndChild();
      ImGui::End();
    });
  }
  std::vector<std::string> shown(std::string_view role) {
    std::vector<std::string> out;
    for (const auto& n : driver.ui().access_nodes())
      if (n.role == role) out.push_back(n.label);
    return out;
  }
  ImVec2 row_centre(std::string_view label) {
    for (const auto& n : driver.ui().access_nodes())
      if (n.role == "list-item" && n.label == label) return {(n.rect.x0 + n.rect.x1) / 2, (n.rect.y0 + n.rect.y1) / 2};
    // The failure is not fatal: the caller goes on with the point (0, 0), so a click after it says
    // nothing more about the row.
    ADD_FAILURE() << "no row " << label;
    return {};
  }
  // The headless driver takes a frame's modifiers from its key events: Ctrl is repeated in each.
  void click(ImVec2 at, PointerButton button = PointerButton::Primary, bool ctrl = false) {
    const brisa::ui::Modifiers mods{.ctrl = ctrl, .command = ctrl};
    const auto key = brisa::ui::ToolkitKey::ControlLeft;
    const auto with_ctrl = [&](Event e) {
      std::vector<Event> events{e};
      // The key event goes before the pointer event, so that Ctrl is already down when the pointer
      // event is handled.
      if (ctrl) events.insert(events.begin(), brisa::ui::KeyEvent{key, key, true, true, mods});
      return events;
    };
    // Move, press and release take a frame each, so the row is hovered before the button goes down
    // on it.
    run(with_ctrl(PointerMoved{at.x, at.y}));
    run(with_ctrl(PointerButtonEvent{at.x, at.y, button, true, mods}));
    run(with_ctrl(PointerButtonEvent{at.x, at.y, button, false, mods}));
    // Lets Ctrl go so that the next click is a plain one. This extra frame clears the intents, so
    // after a Ctrl click only the selection can be checked.
    if (ctrl) run({brisa::ui::KeyEvent{key, key, false, false, {}}});
  }
  // The second press of a double-click is the frame that reports it.
  void double_click(ImVec2 at) {
    click(at);
    run({PointerButtonEvent{at.x, at.y, PointerButton::Primary, true, {}}});
    // The release below runs another frame, which clears the intents; they are kept here and put
    // back for the test to read.
    const BrowserPanelIntents asked = intents;
    run({PointerButtonEvent{at.x, at.y, PointerButton::Primary, false, {}}});
    intents = asked;
  }
  // The open row menu's items, top to bottom, clicked by their place.
  void choose(std::size_t item) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_FALSE(g.OpenPopupStack.empty());
    const ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    // Items are taken to be one text line plus the item spacing apart. Item 2 is thus clicked two
    // steps and half a font height below the popup's top padding.
    const float step = g.FontSize + g.Style.ItemSpacing.y;
    click({popup->Pos.x + 20, popup->Pos.y + popup->WindowPadding.y + step * static_cast<float>(item) + g.FontSize / 2});
  }
};

TEST(RemoteListing, WhatStandsForTheRows) {
  struct Case {
    bool connected, connecting, pending;
    std::vector<RemoteEntry> entries;
    std::string text;
  };
  // The first case has an entry and still shows only the connect text: being disconnected
  // outweighs what is listed. In the last, "." and ".." are no rows, so the folder counts as
  // empty.
  const std::vector<Case> cases{
      {false, false, false, {entry("a")}, "Connect to browse remote files."},
      {false, true, false, {}, "Connecting\u2026"},
      {true, false, true, {}, "Listing\u2026"},
      {true, false, false, {}, "No entries"},
      {true, false, false, {entry("."), entry("..", EntryKind::Folder)}, "No entries"},
  };
  for (const Case& c : cases) {
    ListingFrame f;
    f.connected = c.connected;
    f.connecting = c.connecting;
    f.remote.listing_pending = c.pending;
    f.list(c.entries);
    f.run();
    EXPECT_EQ(f.shown("text"), std::vector<std::string>{c.text});
    EXPECT_TRUE(f.shown("list-item").empty());
  }
}

TEST(RemoteListing, RowsLabelsSizesAndFilter) {
  ListingFrame f;
  // Nine entries give seven rows, as "." and ".." are dropped. The link to /var/www/ counts as a
  // folder because its target ends in a slash, while the link to notes.txt is a file row. The
  // entry readme has no size and so adds no size text; 2048 bytes show as 2.0 KB.
  f.list({entry("README.md", EntryKind::File, 2048), entry("readme"), entry("Readme", EntryKind::File, 5),
          entry("."), entry("..", EntryKind::Folder), entry("docs", EntryKind::Folder, 4096),
          entry("www", EntryKind::Symlink, 9, "/var/www/"), entry("latest", EntryKind::Symlink, 9, "notes.txt"),
          entry("notes.txt", EntryKind::File, 0)});
  f.run();
  // Folders come first, then names without regard to case. Readme and readme tie, and the capital
  // goes first; README.md follows as the longer name.
  EXPECT_EQ(f.shown("list-item"), (std::vector<std::string>{"\u25B8 docs/", "\u25B8 www/", "   latest", "   notes.txt",
                                                            "   Readme", "   readme", "   README.md"}));
  // A folder has no size text, even when the server gave one.
  EXPECT_EQ(f.shown("text"), (std::vector<std::string>{"9 B", "0 B", "5 B", "2.0 KB"}));
  // The pattern ignores case and leaves folders in. The link latest goes, though its target is
  // notes.txt: the row's own name is what is matched.
  f.remote.filter = "*.TXT";
  f.run();
  EXPECT_EQ(f.shown("list-item"), (std::vector<std::string>{"\u25B8 docs/", "\u25B8 www/", "   notes.txt"}));
  // A filter of blanks only is no filter, so the seven rows are back.
  f.remote.filter = "  ";
  f.run();
  EXPECT_EQ(f.shown("list-item").size(), 7u);
}

// The folder's arrow is drawn from a listing's first frame on, before any font has the glyph: no
// vertex of the row takes the font's "?", and the shape's own vertices stand left of the name.
TEST(RemoteListing, TheFolderArrowShowsFromTheFirstFrame) {
  ListingFrame f;
  f.list({entry("docs", EntryKind::Folder)});
  f.run();
  const auto rows = f.shown("list-item");
  ASSERT_EQ(rows, std::vector<std::string>{"\u25B8 docs/"});
  // Points into the driver's nodes, so no further frame may be drawn while it is used. The
  // assertion above has made sure that there is a row.
  const brisa::ui::AccessNode* row = nullptr;
  for (const auto& n : f.driver.ui().access_nodes())
    if (n.role == "list-item") row = &n;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImFontGlyph* question = ImGui::GetFont()->FindGlyphNoFallback('?');
  ASSERT_NE(question, nullptr);
  // Dear ImGui gives untextured shapes the texture position of its white pixel, which tells a
  // shape's vertices from a glyph's.
  const ImVec2 white = g.DrawListSharedData.TexUvWhitePixel;
  bool arrow = false;
  for (const ImGuiWindow* window : g.Windows) {
    if (std::string_view(window->Name).find("remote-list") == std::string_view::npos) continue;
    for (const ImDrawVert& v : window->DrawList->VtxBuffer) {
      if (v.pos.y < row->rect.y0 || v.pos.y > row->rect.y1) continue;
      // U0 and V0 are the top left corner of the glyph in the texture, and one vertex of a drawn
      // "?" has exactly these.
      EXPECT_FALSE(v.uv.x == question->U0 && v.uv.y == question->V0) << "a \"?\" at " << v.pos.x;
      arrow |= v.uv.x == white.x && v.uv.y == white.y && v.pos.x < row->rect.x0 + 8;
    }
  }
  EXPECT_TRUE(arrow);
}

TEST(RemoteListing, ClicksDoubleClicksAndTheRowMenu) {
  ListingFrame f;
  f.list({entry("a.txt", EntryKind::File, 1), entry("b.txt", EntryKind::File, 1), entry("docs", EntryKind::Folder),
          entry("bare", EntryKind::Symlink), entry("www", EntryKind::Symlink, {}, "/var/www/")});
  f.run();
  f.click(f.row_centre("   a.txt"));
  EXPECT_EQ(f.remote.selection, (std::set<std::string>{"a.txt"}));
  const bool ctrl = true;
  f.click(f.row_centre("   b.txt"), PointerButton::Primary, ctrl);
  EXPECT_EQ(f.remote.selection, (std::set<std::string>{"a.txt", "b.txt"}));
  f.click(f.row_centre("   a.txt"), PointerButton::Primary, ctrl);
  EXPECT_EQ(f.remote.selection, (std::set<std::string>{"b.txt"}));
  // Selects both rows again, so that the plain click that follows has a selection of two to reduce
  // to one.
  f.click(f.row_centre("   a.txt"), PointerButton::Primary, ctrl);
  f.click(f.row_centre("   b.txt"));
  EXPECT_EQ(f.remote.selection, (std::set<std::string>{"b.txt"}));

  f.double_click(f.row_centre("\u25B8 docs/"));
  EXPECT_EQ(f.intents.folder_to_list, "/srv/docs");
  f.double_click(f.row_centre("   bare"));  // a link without a size opens as a folder
  EXPECT_EQ(f.intents.folder_to_list, "/srv/bare");
  f.double_click(f.row_centre("   a.txt"));
  // A file is asked for by its bare name, a folder by its full path.
  EXPECT_EQ(f.intents.file_to_open, "a.txt");
  EXPECT_FALSE(f.intents.folder_to_list);

  struct MenuCase {
    std::string row;
    std::size_t item;
    std::function<bool(const BrowserPanelIntents&)> recorded;
  };
  using Delete = std::vector<std::pair<std::string, bool>>;
  // The same place means different things by row: item 2 deletes on the folder row www but renames
  // on bare, and a file's delete is item 3. The flag beside a deleted name says whether it is a
  // folder. Item 0 on bare opens it as a file, unlike its double-click.
  const std::vector<MenuCase> menus{
      {"\u25B8 www/", 0, [](const auto& i) { return i.folder_to_list == "/srv/www"; }},
      {"\u25B8 www/", 2, [](const auto& i) { return i.entries_to_delete == Delete{{"www", true}}; }},
      {"   bare", 0, [](const auto& i) { return i.file_to_open == "bare"; }},
      {"   bare", 1, [](const auto& i) { return i.names_to_download == std::vector<std::string>{"bare"}; }},
      {"   bare", 2, [](const auto& i) { return i.name_to_rename == "bare"; }},
      {"   a.txt", 3, [](const auto& i) { return i.entries_to_delete == Delete{{"a.txt", false}}; }},
  };
  for (const MenuCase& m : menus) {
    f.click(f.row_centre(m.row), PointerButton::Secondary);
    f.choose(m.item);
    EXPECT_TRUE(m.recorded(f.intents)) << m.row << " item " << m.item;
    // One more frame lets the chosen menu close, so the next case opens its own with none left on
    // the stack.
    f.run();
    EXPECT_TRUE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
  }
}

}  // namespace
}  // namespace penwright::remote_ui
