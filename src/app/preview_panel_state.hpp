// The App's preview panel: its kept content and laid-out blocks, and the repaint its job asks for.
#pragma once

#include <functional>
#include <string_view>

#include "preview/preview_source.hpp"
#include "preview/preview_view.hpp"

namespace penwright::app {

using preview::PreviewStyle;

inline constexpr float preview_width_first = 420, preview_width_least = 220;

struct PreviewPanelState {
  preview::PreviewSource source;
  preview::PreviewLayout layout;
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
    style = preview::next_preview_style(style);
  } else if (id == "view.refresh-browser-view") {
    if (repaint) repaint();
  } else {
    return false;
  }
  return true;
}

}  // namespace penwright::app
