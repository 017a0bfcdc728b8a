# Writes the command catalog into a C++ source as one raw string literal (cmake -P, with INPUT and OUTPUT).
file(READ "${INPUT}" text)
set(delimiter "catalog")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter )${delimiter}\"")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from catalog.md at build time; do not edit.\n"
  "#include \"commands/catalog_parser.hpp\"\n\n"
  "namespace penwright::commands {\n\n"
  "std::string_view embedded_catalog_text() {\n"
  "  static constexpr std::string_view text = R\"${delimiter}(${text})${delimiter}\";\n"
  "  return text;\n"
  "}\n\n"
  "}  // namespace penwright::commands\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
