// Helpers of the language tests: files, line lists as line sources, and token dumps.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lang/language.hpp"
#include "lang/line_source.hpp"
#include "lang/tokenizer.hpp"

namespace penwright::lang::test {

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// Lines the way the rope counts them (LF, CR LF and CR end a line), terminators dropped. Bytes that
// are not UTF-8 become U+FFFD first, as a decoded document would hold them.
std::vector<std::string> split_lines(std::string_view text);

// A line source over a list that must outlive it.
LineSource list_source(const std::vector<std::string>& lines);

// "Kind(text) Kind(text) ..." for one line's tokens.
std::string render_tokens(std::string_view line, const std::vector<Token>& tokens);
// "Normal", "BlockComment", "InTag" or "String(\")".
std::string render_state(LineState state);

// One text line per document line: "<n> <entry> | tokens | <exit>".
std::string dump_document(const LanguageDef& lang, const std::vector<std::string>& lines);

// Non-empty when the tokens do not cover the line from 0 to its length in order without gaps,
// overlaps or empty tokens: the reason.
std::string coverage_problem(std::string_view line, const std::vector<Token>& tokens);

// Whether the file is Python source by its name.
bool is_python(const std::filesystem::path& path);

// Regular files under `root` (recursively, no symlinks followed) whose name passes `keep`, sorted,
// then thinned to at most `cap` evenly spaced ones.
std::vector<std::filesystem::path> sample_files(const std::filesystem::path& root, bool (*keep)(const std::filesystem::path&),
                                                std::size_t cap);

}  // namespace penwright::lang::test
