// An application whose settings live in memory, so that a benchmark touches no settings file.
#pragma once

#include <string>

#include "app/app.hpp"
#include "settings/store.hpp"

namespace penwright::bench {

inline app::App in_memory_app() {
  app::App app;
  *app.settings = settings::open_settings_store(
                      brisa::settings::settings_store_options(brisa::settings::SettingsLocationRequest::InMemory))
                      .store;
  return app;
}

// About `bytes` of 50-byte lines with some non-ASCII text.
inline std::string sample_text(std::size_t bytes) {
  std::string line = "Zeile mit \xC3\xBC und \xE2\x82\xAC, number 0000000000000\n";
  line.resize(49, 'x');
  line += '\n';
  std::string text;
  text.reserve(bytes);
  while (text.size() + line.size() <= bytes) text += line;
  return text;
}

}  // namespace penwright::bench
