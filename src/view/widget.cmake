# Line display text and the editor widget.
# The display text and the view options need no toolkit, so they build and test in the libraries-only pass.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VIEW_UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)

add_library(penwright_view_model STATIC line_display.cpp view_options.cpp)
target_include_directories(penwright_view_model PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(penwright_view_model PUBLIC penwright_doc penwright_lang penwright_settings
  PRIVATE PkgConfig::VIEW_UTF8PROC penwright_warnings)

penwright_test(penwright_view_model_tests SOURCES tests/line_display_test.cpp DEPS penwright_view_model)

if(NOT PENWRIGHT_LIBS_ONLY)
  add_library(penwright_view_ui STATIC
    editor_layout.cpp editor_widget.cpp editor_keys.cpp editor_scroll.cpp editor_mouse.cpp editor_paint.cpp)
  target_link_libraries(penwright_view_ui PUBLIC penwright_view_model penwright_editor penwright_theme_ui brisa-ui
    PRIVATE imgui fmt::fmt penwright_warnings)

  penwright_test(penwright_view_ui_tests SOURCES tests/editor_widget_test.cpp tests/editor_layout_test.cpp
    DEPS penwright_view_ui penwright-automation imgui)
endif()
