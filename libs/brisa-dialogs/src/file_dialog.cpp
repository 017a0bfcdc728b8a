// Building dialog descriptions, and the extension normalisation every native dialog gets.
#include "brisa-dialogs/file_dialog.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace brisa::dialogs {

// Each setter returns the object itself, so a description can be built in one expression, as in
// `FileDialog(kind).set_title("One")`. A second call replaces the earlier value.
FileDialog& FileDialog::set_title(std::string text) {
  title = std::move(text);
  return *this;
}

// Appends instead of replacing, so filters keep the order of the calls.
FileDialog& FileDialog::filter(std::string name, std::vector<std::string> extensions) {
  filters.push_back(FileFilter{std::move(name), std::move(extensions)});
  return *this;
}

FileDialog& FileDialog::set_folder(std::filesystem::path path) {
  folder = std::move(path);
  return *this;
}

FileDialog& FileDialog::set_file_name(std::string name) {
  file_name = std::move(name);
  return *this;
}

std::vector<std::string> normalize_extensions(const FileFilter& filter) {
  std::vector<std::string> kept;
  for (const std::string& extension : filter.extensions) {
    const std::size_t start = extension.find_first_not_of('.');
    // Only leading dots go: "..Md" starts at 2. An empty or all-dots entry finds no start and is
    // skipped.
    if (start == std::string::npos) continue;
    std::string lower;
    // The root locale keeps the result independent of the user's language; Turkish rules would
    // turn "I" into a dotless i.
    icu::UnicodeString::fromUTF8(std::string_view(extension).substr(start))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    // Compared after lower-casing, so ".RS" and "rs" leave one entry, in the first one's place.
    if (lower.empty() || std::find(kept.begin(), kept.end(), lower) != kept.end()) continue;
    kept.push_back(std::move(lower));
  }
  return kept;
}

std::string could_not_show(std::string_view reason) {
  return fmt::format("the dialog couldn't be shown: {}", reason.empty() ? stopped_without_answer : reason);
}

}  // namespace brisa::dialogs
