// Our Dear ImGui configuration: full 32-bit characters (every script, emoji) and FreeType rasterising.
#pragma once

#define IMGUI_USE_WCHAR32
#define IMGUI_ENABLE_FREETYPE
#define IMGUI_DISABLE_OBSOLETE_FUNCTIONS
