// The Spell Check window's record and the check that fills it, as the App holds them. No toolkit.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "spelling/spell_check_job.hpp"

namespace penwright::spelling {

// What the window shows; absent while it is closed.
struct SpellCheck {
  std::optional<std::size_t> selected;                     // into `words`
  std::vector<std::pair<std::string, std::size_t>> words;  // ascending bytes, each with its count
  std::vector<std::string> suggestions;                    // for the selected word
  std::optional<std::string> message;                      // the last check's failure
  bool focus_list = true;  // the word list takes the keyboard once it has rows
};

// The App's block. Dropping `run` stops its aspell.
struct SpellCheckState {
  std::optional<SpellCheck> window;
  std::optional<SpellCheckRun> run;  // present exactly while "Checking…" is shown
  std::function<void()> repaint;     // safe from any thread; the App sets it
};

}  // namespace penwright::spelling
