// The renderer choice and its fallback: OpenGL unless the SDL_Renderer backend (standing in for
// DirectX) is asked for by PENWRIGHT_RENDERER or by the marker file, which a failed OpenGL start
// writes before the program starts itself again with the second renderer.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::app {

inline constexpr std::string_view renderer_marker_name = "use-directx-renderer";
inline constexpr std::string_view renderer_marker_text =
    "OpenGL 2.0 is not available on this computer, so Penwright draws its window with DirectX.\n"
    "Delete this file to try OpenGL again.\n";

// PENWRIGHT_RENDERER is exactly "directx", or anything (a folder too) exists under
// config_dir()/use-directx-renderer.
bool use_directx_renderer();

// Creates `folder` with its parents and writes the marker there (create or truncate); errors ignored.
void write_renderer_marker(const std::filesystem::path& folder);

// Set by the application creator before anything else; a start failure after it is no renderer failure.
void mark_application_created();
bool application_created();

// Whether the failure can be OpenGL's at all: with no display (neither DISPLAY nor WAYLAND_DISPLAY,
// or SDL on its offscreen or dummy driver) nothing would draw with the second renderer either, so
// the failure is shown and no marker written.
bool display_present(std::string_view sdl_video_driver);

// After an OpenGL start failure: unless the application object exists, writes the marker and starts
// the program again with the same arguments (`raw_args`, argv[1] on, unfiltered) and
// PENWRIGHT_RENDERER=directx. True when the new process started.
bool relaunch_with_directx(const std::vector<std::string>& raw_args);

}  // namespace penwright::app
