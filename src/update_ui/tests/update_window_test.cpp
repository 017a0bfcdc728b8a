// The update step in headless frames: the automatic schedule, the check and install results with
// the skip rule, the window's buttons and close button in each state, and the restart flag.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <brisa-ui/headless.hpp>
#include <platform/testing/env_var.hpp>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/document_entry.hpp"
#include "doc/history.hpp"
#include <platform/testing/support.hpp>
#include <algorithm>
#include "dispatch_test_app.hpp"
#include "settings/store.hpp"
#include "update_ui/update_check.hpp"
#include "update_ui/update_step.hpp"

namespace penwright::update_ui {
namespace {

using commands::DispatchResult;
using commands::testing::TestWindow;
using platform::testing::EnvVar;

// Runs the update step frame by frame without a real window and checks the state it leaves behind.
// A test sets the state or answers a check through a channel, draws frames, then finds buttons by
// their labels in the last frame's access nodes and clicks them. The settings clock stands still
// at this value while each frame moves the toolkit's own clock, so the daily schedule and the
// start-up delay can be tested apart. Some tests let the real worker threads run and wait for them
// with a time limit.
constexpr std::uint64_t kNow = 1'800'000'000;

// A window whose settings clock reads kNow, whose feed is an address curl is never started for, and
// a headless toolkit whose clock the test moves.
struct UpdateFrames : ::testing::Test {
  TestWindow w;
  brisa::ui::HeadlessDriver driver{1000, 700};
  EnvVar no_check{"PENWRIGHT_NO_UPDATE_CHECK", nullptr};
  EnvVar feed{"PENWRIGHT_UPDATE_URL", "http://127.0.0.1/feed.json"};
  EnvVar config{"PENWRIGHT_CONFIG_DIR", nullptr};
  app::WindowFrame window;
  // Empty until running_check makes a channel; the test then holds the sending end that a worker
  // would have.
  std::optional<platform::Sender<update::CheckResult>> check;
  std::optional<platform::Sender<update::InstallResult>> install;

  UpdateFrames() {
    w.app.settings->core.clock.system = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(kNow)); };
    // Without this the outcome would depend on how the machine running the tests got its copy.
    // Some tests set another kind later.
    w.app.update_check->injected_kind = update::InstallKind::linux_deb;
  }
  UpdateCheck& u() { return *w.app.update_check; }
  settings::Services& services() { return w.app.settings->prefs.services; }
  void frame(double seconds = 1.0 / 60, std::vector<brisa::ui::Event> events = {}) {
    // Cleared before each frame, so a request such as request_close seen afterwards belongs to the
    // last frame.
    window = {};
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { run_update_step(w.app, ui, window); }, {}, seconds);
  }
  void click_at(float x, float y) {
    // Moving, pressing and releasing each get a frame of their own: a Dear ImGui button normally
    // acts when the mouse is released over the item it was pressed on.
    frame(1.0 / 60, {brisa::ui::PointerMoved{x, y}});
    frame(1.0 / 60, {brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}}});
    frame(1.0 / 60, {brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, false, {}}});
  }
  // Presses the window's button `label`; false when the last frame drew none.
  bool click(std::string_view label) {
    for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
      if (n.role == "button" && n.label == label) {
        click_at((n.rect.x0 + n.rect.x1) / 2, (n.rect.y0 + n.rect.y1) / 2);
        return true;
      }
    return false;
  }
  std::vector<std::string> buttons() {
    std::vector<std::string> labels;
    for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
      if (n.role == "button") labels.push_back(n.label);
    return labels;
  }
  void click_title_close() {
    const ImGuiWindow* win = ImGui::FindWindowByName("Penwright Updates");
    ASSERT_NE(win, nullptr);
    // Where Dear ImGui puts the title bar's close button.
    const ImRect title = win->TitleBarRect();
    const float size = ImGui::GetFontSize();
    // The centre of the button, counted from the right edge: with an edge at 700, a padding of 4
    // and a font size of 16 it is 700 - 4 - 8 = 688.
    const float x = title.Max.x - ImGui::GetStyle().FramePadding.x - size / 2;
    click_at(x, title.GetCenter().y);
  }

  // The check worker replaced by a channel this test answers.
  void running_check(bool manual) {
    auto [tx, rx] = platform::make_channel<update::CheckResult>();
    check.emplace(std::move(tx));
    // The step polls this receiver in the same way as one from a real worker, so the test decides
    // when the answer arrives and what it is.
    u().update_check_rx = std::move(rx);
    u().update_check_manual = manual;
  }
  void answer_check(update::CheckResult result) {
    // Needs running_check first, for without it there is no sender. The frame that follows lets
    // the step collect the result.
    check->send(std::move(result));
    frame();
  }
  static update::Release release(std::string version) {
    update::Release r;
    r.version = std::move(version);
    return r;
  }
  template <class S>
  bool shows() const {
    return w.app.update_check->update_state && std::holds_alternative<S>(*w.app.update_check->update_state);
  }
};

TEST_F(UpdateFrames, AutomaticCheckStartsAtThreeSecondsOnceADay) {
  services().last_update_check = 0;
  // The clock stands at 2.9 seconds here and at 3.1 after the next frame, on either side of the
  // three-second delay. The stored time 0 makes a check long overdue, so only the delay holds it
  // back.
  frame(2.9);
  EXPECT_FALSE(u().update_check_rx);
  frame(0.2);
  // The worker may already have answered within this frame, so the stored time shows the start.
  ASSERT_EQ(services().last_update_check, kNow);
  EXPECT_FALSE(u().update_check_manual);
  EXPECT_FALSE(u().update_state) << "an automatic check shows no Checking";
  // The plain-http feed is refused without curl; the failure stays silent.
  // The worker runs curl, which a loaded machine may start slowly.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The step drops the receiver once it has taken the answer. The deadline turns a worker that
  // never answers into a failed test instead of a hang.
  while (u().update_check_rx && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frame();
  }
  EXPECT_FALSE(u().update_check_rx);
  EXPECT_FALSE(u().update_state);
  frame();
  EXPECT_FALSE(u().update_check_rx) << "not again within the day";

  struct Case {
    std::uint64_t last;
    bool starts;
  };
  // An age of exactly 86,400 seconds starts a check and one second less does not. A time in the
  // future must not start one either, as an unsigned subtraction that wrapped round to a huge age
  // would.
  for (const Case& c : {Case{kNow - 86'400, true}, Case{kNow - 86'399, false}, Case{kNow + 5000, false}}) {
    services().last_update_check = c.last;
    // Drops a check still running from the round before, so that only the stored time decides.
    u().update_check_rx.reset();
    frame();
    // Starting a check stores kNow and no case begins with that value, so equality means that a
    // check started.
    EXPECT_EQ(services().last_update_check == kNow, c.starts) << c.last;
  }
  u().update_check_rx.reset();
  services().last_update_check = 0;
  {
    // The variable switches the check off by being set, even to an empty text. The stored time 0
    // would otherwise start one in this frame.
    EnvVar off("PENWRIGHT_NO_UPDATE_CHECK", "");
    frame();
    EXPECT_EQ(services().last_update_check, 0u);
  }
  {
    // An empty configuration folder holds the automatic check back as well.
    EnvVar memory("PENWRIGHT_CONFIG_DIR", "");
    frame();
    EXPECT_EQ(services().last_update_check, 0u);
  }
  // The setting stops only the automatic check; the menu command below still starts one and shows
  // Checking at once.
  services().update_notifications = false;
  frame();
  EXPECT_EQ(services().last_update_check, 0u);
  EXPECT_EQ(w.run("help.check-for-updates"), DispatchResult::Done);
  EXPECT_TRUE(shows<Checking>());
  EXPECT_TRUE(u().update_check_manual);
  EXPECT_TRUE(u().update_check_rx);
}

TEST_F(UpdateFrames, CheckResultsFollowTheSkipRule) {
  services().skipped_version = "0.1.13";
  running_check(false);
  answer_check(release("0.1.13"));
  EXPECT_FALSE(u().update_state) << "skipped";
  running_check(false);
  // The skip rule compares the texts exactly, so the added "v" makes this another version although
  // its numbers are the same.
  answer_check(release("v0.1.13"));
  ASSERT_TRUE(shows<Available>()) << "the texts differ";
  // A window that opens by itself must not take the keyboard from someone who is typing; the
  // manual check below may.
  EXPECT_FALSE(u().window_takes_keyboard);
  u().update_state.reset();
  // A check the user asked for shows the version even though it was skipped.
  running_check(true);
  answer_check(release("0.1.13"));
  EXPECT_TRUE(shows<Available>());
  EXPECT_TRUE(u().window_takes_keyboard);
  u().update_state.reset();
  // With nothing newer, or with a failure, an automatic check opens no window. The same two
  // results after a manual check show UpToDate and CheckFailed.
  running_check(false);
  answer_check(release("0.1.12"));
  EXPECT_FALSE(u().update_state);
  running_check(false);
  answer_check(std::unexpected(std::string("down")));
  EXPECT_FALSE(u().update_state);
  running_check(true);
  answer_check(release("0.1.12"));
  EXPECT_TRUE(shows<UpToDate>());
  running_check(true);
  answer_check(std::unexpected(std::string("down")));
  ASSERT_TRUE(shows<CheckFailed>());
  EXPECT_EQ(std::get<CheckFailed>(*u().update_state).error, "down");
}

TEST_F(UpdateFrames, ClosingCheckingMakesTheResultSilent) {
  running_check(true);
  u().update_state = Checking{};
  frame();
  frame();
  ASSERT_NE(ImGui::FindWindowByName("Penwright Updates"), nullptr);
  click_title_close();
  EXPECT_FALSE(u().update_state);
  // Closing does not stop the check. It turns it into an automatic one, so the answer below, with
  // nothing newer, is collected without opening the window again.
  EXPECT_FALSE(u().update_check_manual);
  answer_check(release("0.1.12"));
  EXPECT_FALSE(u().update_state);
}

// Shows `state` for two frames, so that its buttons have been laid out where they are drawn.
#define SHOW(state)            \
  do {                         \
    u().update_state = state;  \
    frame();                   \
    frame();                   \
  } while (false)

TEST_F(UpdateFrames, ButtonRowsOfEachState) {
  struct Case {
    UpdateState state;
    std::vector<std::string> buttons;
  };
  // The labels are listed in the order of the access nodes. Checking and Installing have no
  // buttons, and UnsavedDocuments carries the state that Back returns to.
  const std::vector<Case> cases = {
      {Checking{}, {}},
      {Available{release("0.2")}, {"Skip This Version", "Update Now", "Not Now"}},
      {UpToDate{}, {"Close"}},
      {CheckFailed{"e"}, {"Open Download Page", "Close"}},
      {Installing{"0.2"}, {}},
      {Installed{"0.2"}, {"Restart Now", "Later"}},
      {InstallFailed{"e"}, {"Open Download Page", "Close"}},
      {UnsavedDocuments{Installed{"0.2"}}, {"Back"}},
  };
  for (const Case& c : cases) {
    SHOW(c.state);
    EXPECT_EQ(buttons(), c.buttons) << c.state.index();
    const ImGuiWindow* win = ImGui::FindWindowByName("Penwright Updates");
    // The width is the same in each state, so the window does not jump sideways when its contents
    // change.
    EXPECT_EQ(win->Size.x, 470) << c.state.index();
  }
  // Available's right side: Update Now is rightmost.
  SHOW(Available{release("0.2")});
  float update_x = 0, not_now_x = 0;
  // The node order names Update Now before Not Now, so only the positions can show which one is
  // further right.
  for (const brisa::ui::AccessNode& n : driver.ui().access_nodes()) {
    if (n.label == "Update Now") update_x = n.rect.x0;
    if (n.label == "Not Now") not_now_x = n.rect.x0;
  }
  EXPECT_GT(update_x, not_now_x);
}

TEST_F(UpdateFrames, SkipAndTheNotificationsBox) {
  SHOW(Available{release(" v0.2 ")});
  ASSERT_TRUE(click("Skip This Version"));
  // The version is stored as received, blanks included, because the skip rule compares it with the
  // next feed's text character by character.
  EXPECT_EQ(services().skipped_version, " v0.2 ");
  EXPECT_FALSE(u().update_state);
  SHOW(UpToDate{});
  // A click 8 pixels from the left end of the row lands on the box.
  for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
    if (n.label == "Tell me when a new version is available") click_at(n.rect.x0 + 8, (n.rect.y0 + n.rect.y1) / 2);
  EXPECT_FALSE(services().update_notifications);
  ASSERT_TRUE(click("Close"));
  EXPECT_FALSE(u().update_state);
}

TEST_F(UpdateFrames, UpdateNowInstallsOnceAndTheResultArrives) {
  // The worker makes its download folder under XDG_CACHE_HOME, so this keeps it out of the user's
  // real cache.
  platform::testing::TempDir cache;
  EnvVar xdg("XDG_CACHE_HOME", cache.path().c_str());
  // The real worker: a release without a package fails at once.
  SHOW(Available{release("0.2")});
  ASSERT_TRUE(click("Update Now"));
  ASSERT_TRUE(shows<Installing>());
  EXPECT_EQ(std::get<Installing>(*u().update_state).version, "0.2");
  // Each round gives the worker 5 ms and then draws a frame to collect its answer, for at most 400
  // rounds, which is 2 seconds of waiting.
  for (int i = 0; i < 400 && u().update_install_rx; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frame();
  }
  ASSERT_TRUE(shows<InstallFailed>());
  EXPECT_EQ(std::get<InstallFailed>(*u().update_state).error, "The new version has no linux-deb download");

  // While an install runs, a check the user asked for brings Available back; Update Now then
  // shows the running install instead of starting a second one.
  auto [tx, rx] = platform::make_channel<update::InstallResult>();
  // A receiver in this place is what marks an install as running; the test keeps the sender and so
  // decides when it ends.
  u().update_install_rx = std::move(rx);
  // The window has to name the version being installed. The offer below is 0.3, but the running
  // install is for 0.2, so Installing and later Installed must say 0.2.
  u().installing_version = "0.2";
  SHOW(Available{release("0.3")});
  ASSERT_TRUE(click("Update Now"));
  ASSERT_TRUE(shows<Installing>());
  EXPECT_EQ(std::get<Installing>(*u().update_state).version, "0.2");
  click_title_close();
  EXPECT_TRUE(shows<Installing>()) << "the window stays while installing";
  // The path only signals success; the version shown next comes from installing_version.
  tx.send(std::filesystem::path("/x.deb"));
  frame();
  ASSERT_TRUE(shows<Installed>());
  EXPECT_EQ(std::get<Installed>(*u().update_state).version, "0.2");
}

TEST_F(UpdateFrames, UnsavedDocumentsAndBack) {
  w.open_text("x");
  // The inserted "y" makes the document differ from its saved state, which is what the buttons
  // below have to notice.
  ASSERT_TRUE(doc::replace_ranges(w.document(), doc::TransactionKind::Typing, {{0, 0}}, {"y"}));
  // For this kind Update Now already stops at unsaved documents, so the prompt appears before any
  // download.
  u().injected_kind = update::InstallKind::windows_setup;
  SHOW(Available{release("0.2")});
  ASSERT_TRUE(click("Update Now"));
  ASSERT_TRUE(shows<UnsavedDocuments>());
  // Gives Back a further frame to settle at its final place before it is clicked.
  frame();
  ASSERT_TRUE(click("Back"));
  ASSERT_TRUE(shows<Available>());
  EXPECT_EQ(std::get<Available>(*u().update_state).release.version, "0.2");
  // No receiver means that the prompt came before the worker was started.
  EXPECT_FALSE(u().update_install_rx);

  SHOW(Installed{"0.2"});
  ASSERT_TRUE(click("Restart Now"));
  ASSERT_TRUE(shows<UnsavedDocuments>());
  // Back leads to the state the prompt was opened from, here Installed; a plain close would lose
  // the offer to restart.
  click_title_close();
  ASSERT_TRUE(shows<Installed>()) << "the close button acts as Back";
  EXPECT_FALSE(u().restart_after_exit);
}

// As the program runs when nothing happens: a frame only when one was asked for.
void idle(UpdateFrames& f) {
  // The bound keeps a step that asks for frames without end from hanging the test.
  for (int i = 0; i < 20; ++i) {
    const auto due = f.driver.ui().repaint().deadline();
    // With no deadline, or one still ahead, the program would sleep. A state that forgets to ask
    // for its second layout frame therefore stays half laid out here, and the checks that follow
    // can see it.
    if (!due || *due > brisa::ui::RepaintScheduler::Clock::now()) return;
    f.frame();
  }
}

TEST_F(UpdateFrames, ANewStateIsDrawnWholeWithoutInputAndTheTopEdgeStays) {
  w.open_text("x");
  ASSERT_TRUE(doc::replace_ranges(w.document(), doc::TransactionKind::Typing, {{0, 0}}, {"y"}));
  u().injected_kind = update::InstallKind::windows_setup;
  const auto window_rect = [] {
    const ImGuiWindow* win = ImGui::FindWindowByName("Penwright Updates");
    // An empty rectangle stands for a window that does not exist yet.
    return win ? win->Rect() : ImRect();
  };
  // Back and the separator above it lie inside the window in the frames drawn without input.
  const auto back_inside = [&] {
    // Compares the lower edges: if the window kept the height of the state before, Back would
    // reach below its border.
    for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
      if (n.role == "button" && n.label == "Back") return n.rect.y1 <= window_rect().Max.y;
    return false;
  };
  std::vector<float> tops;
  // The window is opened once on Checking and once directly on Available, because its first height
  // differs between the two.
  for (const bool from_checking : {true, false}) {
    if (from_checking) {
      w.run("help.check-for-updates");
      // Drops the check the command started, so that the worker's answer can't replace the state
      // while the frames are drawn.
      u().update_check_rx.reset();
      frame();
      idle(*this);
      tops.push_back(window_rect().Min.y);
      u().update_state = Available{release("0.2")};
    } else {
      u().update_state = Available{release("0.2")};
    }
    frame();
    idle(*this);
    tops.push_back(window_rect().Min.y);
    ASSERT_TRUE(click("Update Now"));
    idle(*this);
    ASSERT_TRUE(shows<UnsavedDocuments>());
    EXPECT_TRUE(back_inside()) << (from_checking ? "opened on Checking" : "opened on Available");
    tops.push_back(window_rect().Min.y);
    ASSERT_TRUE(click("Back"));
    idle(*this);
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Skip This Version", "Update Now", "Not Now"}));
    // Closes the window for two frames, so the next round opens it anew instead of inheriting its
    // place.
    u().update_state.reset();
    frame();
    frame();
  }
  // Three measurements come from the round that opens on Checking and two from the other.
  ASSERT_EQ(tops.size(), 5u);
  // A taller or shorter state may move only the lower edge, hence the exact comparison with the
  // first top.
  for (const float top : tops) EXPECT_EQ(top, tops[0]);
}

TEST_F(UpdateFrames, RestartNowAsksTheExitAndACancelledExitForgetsIt) {
  SHOW(Installed{"0.2"});
  ASSERT_TRUE(click("Restart Now"));
  EXPECT_FALSE(u().update_state);
  EXPECT_TRUE(u().restart_after_exit);
  // The button acts in the frame of the release, which is the last one click draws, so the request
  // is still in `window`.
  EXPECT_TRUE(window.request_close);
  // The close path took over: a document asks whether to save it.
  w.app.close_queue = app::CloseQueue{{}, true, false};
  frame();
  EXPECT_TRUE(u().restart_after_exit);
  // Cancel on that prompt drops the queue: no restart any more.
  w.app.close_queue.reset();
  frame();
  EXPECT_FALSE(u().restart_after_exit);
  // The same when the exit stops at the Unsaved Macros prompt and that is cancelled.
  SHOW(Installed{"0.2"});
  ASSERT_TRUE(click("Restart Now"));
  // Here the open prompt alone keeps the flag alive, as there is no close queue.
  w.app.pending_modal = app::UnsavedMacros{};
  frame();
  EXPECT_TRUE(u().restart_after_exit);
  w.app.pending_modal.reset();
  frame();
  EXPECT_FALSE(u().restart_after_exit);
}

TEST_F(UpdateFrames, WithoutAPackageUpdateNowOpensThePage) {
  platform::testing::TempDir bin;
  // Appends with >> because several processes write to the same file, and each must keep the lines
  // of the others.
  platform::testing::write_text(bin / "xdg-open", "#!/bin/sh\necho \"$1\" >>" + (bin / "opened").string() + "\n");
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  // PATH names only this folder, so no real browser can open. The script gets by with the shell's
  // own echo.
  EnvVar path("PATH", bin.path().c_str());
  u().injected_kind = update::InstallKind::none;
  update::Release r = release("0.2");
  // An https page from the feed is opened as given. The plain http one below is not, and the
  // built-in download page is opened in its place.
  r.page = "https://example.org/rel";
  SHOW(Available{r});
  ASSERT_TRUE(click("Update Now"));
  EXPECT_FALSE(u().update_state);
  r.page = "http://example.org/rel";
  SHOW(Available{r});
  ASSERT_TRUE(click("Update Now"));
  SHOW(CheckFailed{"e"});
  ASSERT_TRUE(click("Open Download Page"));
  // Opening the page leaves the message on screen, whereas Update Now above closes the window.
  EXPECT_TRUE(shows<CheckFailed>());
  // Each address is opened by a process of its own, so they arrive in any order.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Counting line ends rather than text makes sure that all three addresses were written
  // completely.
  while (std::ranges::count(platform::testing::read_text(bin / "opened"), '\n') < 3 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::vector<std::string> opened;
  std::istringstream lines(platform::testing::read_text(bin / "opened"));
  for (std::string line; std::getline(lines, line);) opened.push_back(line);
  std::ranges::sort(opened);
  // The download page appears twice: once in place of the http address and once for the button on
  // CheckFailed.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/rel", "https://penwright.example/penwright/",
                                              "https://penwright.example/penwright/"}));
}

}  // namespace
}  // namespace penwright::update_ui
