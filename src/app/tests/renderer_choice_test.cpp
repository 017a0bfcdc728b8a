// The renderer choice: the variable's exact value, the marker in its folder, and the no-display rule.
#include "app/renderer_choice.hpp"

#include <platform/testing/env_var.hpp>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace penwright::app {
namespace {

namespace fs = std::filesystem;
using platform::testing::EnvVar;

// Checks how the renderer is chosen from an environment variable or a marker file, when a display
// counts as present, and when a relaunch is refused. Each test gets a folder named after the
// process id, so test processes running side by side do not share one, and it is removed
// afterwards.
class RendererChoice : public testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("penwright-renderer-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(RendererChoice, VariableAndMarker) {
  EnvVar cfg("PENWRIGHT_CONFIG_DIR", dir.c_str());
  {
    EnvVar r("PENWRIGHT_RENDERER", "directx");
    EXPECT_TRUE(use_directx_renderer());
  }
  {
    EnvVar r("PENWRIGHT_RENDERER", "DIRECTX");  // only the exact lower-case value
    EXPECT_FALSE(use_directx_renderer());
  }
  // With the variable unset the marker alone decides: absent gives false, present gives true.
  EnvVar r("PENWRIGHT_RENDERER", nullptr);
  EXPECT_FALSE(use_directx_renderer());
  fs::create_directory(dir / "use-directx-renderer");  // a folder of that name counts too
  EXPECT_TRUE(use_directx_renderer());
  fs::remove(dir / "use-directx-renderer");

  // Neither "new" nor "folder" exists yet, so the writer has to create both.
  write_renderer_marker(dir / "new" / "folder");
  std::ifstream in(dir / "new" / "folder" / "use-directx-renderer", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 90 bytes for the first line and 38 for the second, newlines included.
  EXPECT_EQ(text.size(), 128u);
  EXPECT_EQ(text,
            "OpenGL 2.0 is not available on this computer, so Penwright draws its window with DirectX.\n"
            "Delete this file to try OpenGL again.\n");
}

TEST_F(RendererChoice, NoDisplayIsNoRendererFailure) {
  EnvVar display("DISPLAY", nullptr);
  // An empty value counts like an unset one.
  EnvVar wayland("WAYLAND_DISPLAY", "");
  EXPECT_FALSE(display_present("x11"));
  EnvVar x("DISPLAY", ":7");
  EXPECT_TRUE(display_present("x11"));
  EXPECT_FALSE(display_present("offscreen"));
  EXPECT_FALSE(display_present("dummy"));
}

TEST_F(RendererChoice, NoRelaunchOnceTheApplicationExists) {
  EnvVar cfg("PENWRIGHT_CONFIG_DIR", dir.c_str());
  // The mark takes no object, so it lasts for the process; nothing here takes it back.
  mark_application_created();
  EXPECT_FALSE(relaunch_with_directx({}));
  EXPECT_FALSE(fs::exists(dir / "use-directx-renderer"));
}

}  // namespace
}  // namespace penwright::app
