# The Editor Font window.
add_library(penwright_font_chooser STATIC font_chooser.cpp)
target_link_libraries(penwright_font_chooser PUBLIC penwright_app_core penwright_theme_ui
  PRIVATE penwright_lang penwright_textops_ui imgui fmt::fmt penwright_warnings)

# The per-frame update, window layout, tab strip, editor area, prompts, close queue and exit.
add_library(penwright_app_frame STATIC
  frame_update.cpp frame_layout.cpp frame_commands.cpp dialog_wiring.cpp
  close.cpp exit.cpp recovery_wiring.cpp prompt_text.cpp prompts.cpp prompts_answers.cpp
  tab_strip.cpp editor_area.cpp settings_frame.cpp terminal_panel.cpp more_dialogs.cpp shortcuts_frame.cpp
  preview_panel.cpp)
target_include_directories(penwright_app_frame PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(penwright_app_frame
  PUBLIC penwright_app_core penwright_dispatcher brisa-ui penwright_hex_ui penwright_theme_ui penwright_view_ui
         penwright_view_model penwright_menu_model brisa-menu penwright-find penwright-find-ui penwright_automation_ui penwright_macro_commands penwright_settings_ui penwright_icons penwright_workspace_ui penwright_remote_ui
         penwright_print
  PRIVATE brisa-keymap-ui penwright_print_ui penwright_font_chooser penwright_terminal_ui penwright_web_tools_ui penwright_preview_ui penwright_style_builder_window penwright_encryption_ui penwright_spelling_ui penwright_completion_ui penwright_textops_ui penwright_extras_ui penwright_update_ui penwright_automation_windows imgui fmt::fmt penwright_warnings)

penwright_test(penwright_app_frame_tests
  SOURCES tests/frame_close_test.cpp tests/frame_prompts_test.cpp tests/frame_tab_strip_test.cpp
          tests/frame_update_test.cpp tests/join_test.cpp tests/settings_frame_test.cpp tests/terminal_panel_test.cpp
          tests/start_special_files_test.cpp
  DEPS penwright_app_frame imgui platform_testing)
