// An application whose settings live in memory, so that a benchmark touches no settings file.
#pragma once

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

}  // namespace penwright::bench
