// The headless driver: Dear ImGui runs its frames against a font atlas that no renderer uploads.
#include "brisa-ui/headless.hpp"

#include <imgui.h>

#include <chrono>
#include <cstdint>

namespace brisa::ui {

HeadlessDriver::HeadlessDriver(float width, float height, PlatformHooks hooks)
    : context_(ImGui::CreateContext()), ui_(std::move(hooks)), clock_(RepaintScheduler::Clock::now()) {
  // ImGui::GetIO works on the current context, so this comes before any setting.
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // Null names keep ImGui from writing its settings and log files.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(width, height);
  io.Fonts->AddFontDefault();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Asking for the pixels builds the atlas, which NewFrame needs; the pixels themselves are not
  // used.
  io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  io.Fonts->SetTexID(nullptr);
  // Stand-in texture ids, never dereferenced: draw commands still tell images apart.
  ui_.images().set_texture_hooks(
      {[next = std::uintptr_t{0}](const RgbaPixels&) mutable { return reinterpret_cast<void*>(++next); }, {}});
}

HeadlessDriver::~HeadlessDriver() { ImGui::DestroyContext(context_); }

// The events go to the first frame only. Each extra frame also advances the clock by seconds, so
// one call can pass more time than it was given.
void HeadlessDriver::frame(std::vector<Event> events, const std::function<void(Ui&)>& widgets,
                           const std::function<void(Ui&)>& before_feed, double seconds) {
  one_frame(std::move(events), widgets, before_feed, seconds);
  // As the window does, input held for a later frame is fed by frames that follow at once.
  for (int extra = 0; extra < kMaxHeldFrames && ui_.holds_input(); ++extra) one_frame({}, widgets, before_feed, seconds);
}

void HeadlessDriver::one_frame(std::vector<Event> events, const std::function<void(Ui&)>& widgets,
                               const std::function<void(Ui&)>& before_feed, double seconds) {
  // Several drivers can exist together, so each frame selects its own context.
  ImGui::SetCurrentContext(context_);
  time_ += seconds;
  clock_ += std::chrono::duration_cast<RepaintScheduler::Clock::duration>(std::chrono::duration<double>(seconds));
  FrameInput input;
  // Copied before the events are moved from on the next line.
  input.raw = events;
  input.events = std::move(events);
  input.time = time_;
  // The last key event decides the modifiers for the whole frame.
  for (const Event& e : input.raw) {
    if (const auto* k = std::get_if<KeyEvent>(&e)) input.modifiers = k->modifiers;
  }
  ui_.begin_frame(std::move(input), clock_);
  // Runs after the frame has its input but before ImGui is fed, so the callback can still act
  // ahead of the toolkit.
  if (before_feed) before_feed(ui_);
  ImGuiIO& io = ImGui::GetIO();
  io.DeltaTime = static_cast<float>(ui_.toolkit_seconds(seconds));
  ui_.feed_imgui();
  ImGui::NewFrame();
  if (widgets) widgets(ui_);
  // A relayout runs the widgets a second time inside the same ImGui frame, so the callback must
  // bear being called twice.
  if (ui_.begin_relayout_pass() && widgets) widgets(ui_);
  ui_.end_frame();
  ImGui::Render();
}

ImFont& HeadlessDriver::font() {
  ImGui::SetCurrentContext(context_);
  return *ImGui::GetIO().Fonts->Fonts[0];
}

// Needs a rendered frame, as ImGui returns null before that; vertex_count gives 0 instead.
const ImDrawData& HeadlessDriver::draw_data() const { return *ImGui::GetDrawData(); }

int HeadlessDriver::vertex_count() const {
  const ImDrawData* d = ImGui::GetDrawData();
  return d != nullptr && d->Valid ? d->TotalVtxCount : 0;
}

}  // namespace brisa::ui
