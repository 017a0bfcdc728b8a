# Themes and fonts.
# The palettes and the theme index, below the toolkit so model code can read colours.
add_library(penwright_theme STATIC theme.cpp theme_palettes.cpp)
target_include_directories(penwright_theme PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(penwright_theme PUBLIC penwright_lang PRIVATE penwright_warnings)

penwright_test(penwright_theme_tests SOURCES tests/theme_test.cpp DEPS penwright_theme)
