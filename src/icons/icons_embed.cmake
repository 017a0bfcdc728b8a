# Renders the icon table's PNGs from the icon set's SVGs and writes them into a C++ source
# (cmake -P, with ICONS_DIR, RSVG, PNG_DIR, OUTPUT). The PNGs stay in PNG_DIR for the checks.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/icon_list.cmake)
file(MAKE_DIRECTORY "${PNG_DIR}")

# Sets `${out}` to the C array text of one PNG rendered from `svg_text` at `size` pixels.
function(render_png svg_text file size out)
  file(WRITE "${PNG_DIR}/${file}.svg" "${svg_text}")
  execute_process(COMMAND "${RSVG}" -w ${size} -h ${size} -o "${PNG_DIR}/${file}.png" "${PNG_DIR}/${file}.svg"
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "rsvg-convert failed for ${file}: ${error}")
  endif()
  file(READ "${PNG_DIR}/${file}.png" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

set(arrays "")
set(rows "")
set(index 0)
foreach(row IN LISTS PENWRIGHT_ICON_ROWS)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 svg)
  list(GET fields 2 light)
  list(LENGTH fields count)
  set(dark "")
  if(count GREATER 3)
    list(GET fields 3 dark)
  endif()
  set(svg_file "${ICONS_DIR}/${svg}.svg")
  if(NOT EXISTS "${svg_file}")
    message(FATAL_ERROR "${svg_file} is missing: run tools/bootstrap (npm lucide-static)")
  endif()
  file(READ "${svg_file}" source)
  set(variants light)
  if(NOT dark STREQUAL "")
    list(APPEND variants dark)
  endif()
  foreach(variant IN LISTS variants)
    string(REPLACE "currentColor" "${${variant}}" coloured "${source}")
    foreach(size 16 32)
      set(suffix "")
      if(variant STREQUAL "dark")
        set(suffix "@dark")
      endif()
      if(size EQUAL 32)
        string(APPEND suffix "@2x")
      endif()
      render_png("${coloured}" "${name}${suffix}" ${size} bytes)
      string(APPEND arrays "constexpr std::uint8_t png_${index}_${variant}_${size}[] = {\n${bytes}};\n")
    endforeach()
  endforeach()
  set(dark_variant light)
  if(NOT dark STREQUAL "")
    set(dark_variant dark)
  endif()
  string(APPEND rows "    {\"${name}\", png_${index}_light_16, png_${index}_light_32, png_${index}_${dark_variant}_16, png_${index}_${dark_variant}_32},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp"
  "// Generated from the icon set at build time; do not edit.\n"
  "#include \"icons/icon_table.hpp\"\n\n"
  "namespace penwright::icons {\n\n"
  "namespace {\n${arrays}\n"
  "constexpr IconEntry table[] = {\n${rows}};\n"
  "}  // namespace\n\n"
  "std::span<const IconEntry> icon_table() { return table; }\n\n"
  "}  // namespace penwright::icons\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
