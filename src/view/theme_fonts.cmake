# Themes and fonts.
# The palettes and the theme index, below the toolkit so model code can read colours.
add_library(penwright_theme STATIC theme.cpp theme_palettes.cpp)
target_include_directories(penwright_theme PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(penwright_theme PUBLIC penwright_lang PRIVATE penwright_warnings)

# The font set, with Inter Regular, SemiBold and Italic from Debian's fonts-inter stored in the program.
set(inter_dir /usr/share/fonts/opentype/inter)
set(inter_sources)
foreach(face Regular SemiBold Italic)
  set(otf ${inter_dir}/Inter-${face}.otf)
  if(NOT EXISTS ${otf})
    message(FATAL_ERROR "${otf} is missing: run tools/bootstrap (Debian package fonts-inter)")
  endif()
  string(TOLOWER ${face} lower)
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/inter_${lower}_otf.cpp)
  add_custom_command(OUTPUT ${cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${otf} -DOUTPUT=${cpp} -DSYMBOL=inter_${lower}_otf -DHEADER=view/fonts.hpp
            -DNAMESPACE=penwright::view -P ${PROJECT_SOURCE_DIR}/cmake/font_embed.cmake
    DEPENDS ${otf} ${PROJECT_SOURCE_DIR}/cmake/font_embed.cmake
    COMMENT "Embedding Inter ${face}")
  list(APPEND inter_sources ${cpp})
endforeach()
add_library(penwright_fonts STATIC fonts.cpp ${inter_sources})
target_include_directories(penwright_fonts PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(penwright_fonts PUBLIC platform brisa-ui-core PRIVATE penwright_warnings)

penwright_test(penwright_theme_tests SOURCES tests/theme_test.cpp tests/fonts_test.cpp
  DEPS penwright_theme penwright_fonts platform_testing)
target_compile_definitions(penwright_theme_tests PRIVATE PENWRIGHT_INTER_DIR="${inter_dir}")

if(NOT PENWRIGHT_LIBS_ONLY)
  add_library(penwright_theme_ui STATIC theme_ui.cpp fonts_ui.cpp)
  target_link_libraries(penwright_theme_ui PUBLIC penwright_theme penwright_fonts brisa-ui
    PRIVATE imgui penwright_warnings)

  penwright_test(penwright_theme_ui_tests SOURCES tests/theme_ui_test.cpp tests/fonts_ui_test.cpp
    DEPS penwright_theme_ui platform_testing imgui)
endif()
