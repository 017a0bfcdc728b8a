// The Keyboard Shortcuts window over a keymap, headless at 1120 × 760, for the frame benchmarks.
#pragma once

#include <brisa-keymap/shortcuts_window.hpp>
#include <brisa-ui/headless.hpp>

namespace penwright::bench {

struct ShortcutsWindowBench {
  explicit ShortcutsWindowBench(brisa::keymap::Keymap keymap_, const brisa::keymap::ShortcutsDialogOptions* options = nullptr)
      : keymap(std::move(keymap_)), host{keymap, options, texts, nullptr} {}
  void frame() {
    driver.frame({}, [&](brisa::ui::Ui& ui) { brisa::keymap::show_shortcuts_dialog(ui, host, dialog); });
  }

  brisa::keymap::Keymap keymap;
  const brisa::keymap::KeymapTexts texts;
  const brisa::keymap::ShortcutsHost host;
  brisa::keymap::ShortcutsDialogState dialog;
  brisa::ui::HeadlessDriver driver{1120, 760};
};

}  // namespace penwright::bench
