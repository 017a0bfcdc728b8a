# Writes the script prelude into a C++ source as one raw string literal (cmake -P, with INPUT and OUTPUT).
file(READ "${INPUT}" text)
set(delimiter "prelude")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter )${delimiter}\"")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from prelude.js at build time; do not edit.\n"
  "#include \"penwright-automation/script_engine.hpp\"\n\n"
  "namespace penwright::automation {\n\n"
  "std::string_view prelude_text() {\n"
  "  static constexpr std::string_view text = R\"${delimiter}(${text})${delimiter}\";\n"
  "  return text;\n"
  "}\n\n"
  "}  // namespace penwright::automation\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
