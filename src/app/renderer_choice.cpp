// The renderer marker, the relaunch and the no-display rule.
#include "app/renderer_choice.hpp"

#include <platform/app_dirs.hpp>
#include <platform/spawn.hpp>
#include <platform/user_dirs.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace penwright::app {
namespace {

// Atomic, so the flag can be read from a thread other than the one that set it.
std::atomic<bool> created{false};

// A variable set to the empty string counts as unset.
bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

}  // namespace

bool use_directx_renderer() {
  if (const char* r = std::getenv("PENWRIGHT_RENDERER"); r != nullptr && std::string_view(r) == "directx") return true;
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as the marker too. With `ec`,
  // a failed lookup does not throw.
  return std::filesystem::exists(std::filesystem::symlink_status(platform::config_dir() / renderer_marker_name, ec));
}

void write_renderer_marker(const std::filesystem::path& folder) {
  (void)platform::make_private_folders(folder);  // the settings folder, made as the store makes it
  const std::filesystem::path marker = folder / renderer_marker_name;
  if (std::FILE* f = std::fopen(marker.c_str(), "wb")) {
    std::fwrite(renderer_marker_text.data(), 1, renderer_marker_text.size(), f);
    std::fclose(f);
  }
}

void mark_application_created() { created = true; }
bool application_created() { return created; }

bool display_present(std::string_view driver) {
  // Tested before the environment: DISPLAY may be set while SDL runs on one of these drivers.
  if (driver == "offscreen" || driver == "dummy" || driver == "evdev") return false;
  return env_set("DISPLAY") || env_set("WAYLAND_DISPLAY");
}

bool relaunch_with_directx(const std::vector<std::string>& raw_args) {
  if (application_created()) return false;
  const std::optional<std::filesystem::path> program = platform::program_path();
  if (!program) return false;
  write_renderer_marker(platform::config_dir());
  // The variable reaches the new process even when the marker could not be written. The marker is
  // written first, so it stays behind when this start fails and the next start by hand takes the
  // second renderer.
  return platform::spawn_detached(*program, raw_args, {{"PENWRIGHT_RENDERER", "directx"}}).has_value();
}

}  // namespace penwright::app
