// The App's preview panel: its kept content and laid-out blocks, and the repaint its job asks for.
#pragma once

#include <functional>
#include <string_view>

#include "devtools/preview_source.hpp"
#include "devtools/preview_view.hpp"

namespace penwright::app {

using devtools::PreviewStyle;

inline constexpr float preview_width_first = 420, preview_width_least = 220;

struct PreviewPanelState {
  devtools::PreviewSource source;
  devtools::PreviewLayout layout;
  std::function<void()> repaint;  // safe from any thread
};

// The preview's commands; false for any other id. Refreshing only repaints: the panel follows every
// edit by itself.
inline bool run_preview_command(bool& visible, PreviewStyle& style, std::string_view id,
                                const std::function<void()>& repaint) {
  if (id == "view.toggle-browser-view" || id == "view.live-preview.live-preview") {
    visible = !visible;
  } else if (id == "view.live-preview.add-style") {
    visible = true;
    style = devtools::next_preview_style(style);
  } else if (id == "view.refresh-browser-view") {
    if (repaint) repaint();
  } else {
    return false;
  }
  return true;
}

}  // namespace penwright::app
