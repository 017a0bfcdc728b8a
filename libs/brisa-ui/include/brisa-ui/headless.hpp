// A headless driver for tests and benchmarks: a Dear ImGui context without a window or renderer, fed
// synthetic events, whose draw lists the caller inspects after each frame.
#pragma once

#include "brisa-ui/ui.hpp"

#include <functional>
#include <string>
#include <vector>

struct ImGuiContext;
struct ImDrawData;
struct ImFont;

namespace brisa::ui {

class HeadlessDriver {
public:
  // A context of the given size in points, with Dear ImGui's built-in font (rasterised by FreeType).
  explicit HeadlessDriver(float width = 800, float height = 600, PlatformHooks hooks = {});
  ~HeadlessDriver();
  HeadlessDriver(const HeadlessDriver&) = delete;
  HeadlessDriver& operator=(const HeadlessDriver&) = delete;

  // One frame: the events become the frame input (both lists), `before_feed` may consume some of them
  // (as the shortcut step does), the rest reach Dear ImGui, then `widgets` runs between NewFrame and
  // Render, and once more when they ask for a second layout pass. `seconds` is the frame's length.
  // Input that the layer holds for a later frame is fed by further frames without new events, as
  // the window draws them at once.
  void frame(std::vector<Event> events, const std::function<void(Ui&)>& widgets = {},
             const std::function<void(Ui&)>& before_feed = {}, double seconds = 1.0 / 60);

  Ui& ui() { return ui_; }
  ImFont& font();
  // The draw data of the last frame.
  const ImDrawData& draw_data() const;
  // The number of vertices the last frame drew.
  int vertex_count() const;
  double time() const { return time_; }

private:
  static constexpr int kMaxHeldFrames = 16;
  void one_frame(std::vector<Event> events, const std::function<void(Ui&)>& widgets,
                 const std::function<void(Ui&)>& before_feed, double seconds);
  ImGuiContext* context_;
  Ui ui_;
  double time_ = 0;
  RepaintScheduler::Clock::time_point clock_;
};

}  // namespace brisa::ui
