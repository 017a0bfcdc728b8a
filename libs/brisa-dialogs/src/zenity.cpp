// The Linux dialog service: `zenity --file-selection` run as a child process with an argv.
#include <platform/process.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "brisa-dialogs/dialog_service.hpp"

namespace brisa::dialogs {

namespace {

// Leaves `out` unchanged when `c` can't be encoded, since the macro then sets `error`.
void append_utf8(std::string& out, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  std::int32_t length = 0;
  UBool error = false;
  U8_APPEND(buffer, length, U8_MAX_LENGTH, c, error);
  if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

// "*.[rR][sS]": the dialog's patterns are case-sensitive, so each cased character gets both forms.
std::string case_insensitive_pattern(const std::string& extension) {
  // "*" has to pass whole: with the prefix it would become "*.*" and miss names without a dot.
  if (extension == "*") return "*";
  std::string pattern = "*.";
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(extension.size());
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // Moves `i` past one whole character and gives a negative `c` for malformed bytes, so `start`
    // to `i` is the exact source text in either case.
    U8_NEXT(extension.data(), i, length, c);
    const UChar32 upper = c < 0 ? c : u_toupper(c);
    // Digits, characters without a single-character capital (such as "ß") and malformed bytes are
    // copied as they are. "b1" becomes "[bB]1".
    if (c < 0 || upper == c) {
      pattern.append(extension, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
      continue;
    }
    pattern += '[';
    pattern.append(extension, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    append_utf8(pattern, upper);
    pattern += ']';
  }
  return pattern;
}

// Owns the program path, arguments and kind by value, so run() needs neither the FileDialog nor
// the service that prepared it.
class ZenityJob final : public NativeDialogJob {
 public:
  ZenityJob(std::filesystem::path program, std::vector<std::string> args, FileDialogKind kind)
      : program_(std::move(program)), args_(std::move(args)), kind_(kind) {}

  std::optional<DialogOutcome> run() override {
    auto result = platform::run_capture(program_, args_);
    // An empty result means that the dialog gave no answer, which is kept apart from a Cancelled
    // one.
    if (!result) return std::nullopt;
    return zenity_outcome(kind_, result->exit_status, result->output);
  }

 private:
  std::filesystem::path program_;
  std::vector<std::string> args_;
  FileDialogKind kind_;
};

class ZenityService final : public DialogService {
 public:
  std::expected<std::unique_ptr<NativeDialogJob>, std::string> prepare(const FileDialog& dialog,
                                                                       const ParentWindow& parent) const override {
    // Looked up for every request, so that installing zenity while the editor runs is enough.
    std::optional<std::filesystem::path> program = platform::find_on_path("zenity");
    // The error is a bare reason; the user sees it behind the prefix that could_not_show() adds.
    if (!program) return std::unexpected(std::string("zenity was not found on PATH"));
    return std::make_unique<ZenityJob>(std::move(*program), zenity_arguments(dialog, parent), dialog.kind);
  }
};

}  // namespace

// One instance, made on the first call and shared by all callers. It has no state, and prepare()
// is const.
std::shared_ptr<const DialogService> zenity_service() {
  static const auto service = std::make_shared<const ZenityService>();
  return service;
}

// Builds the whole argv. Each option is one element, so titles and paths with spaces need no shell
// quoting. The tests compare the full list, so the order in which options are added matters to
// them.
std::vector<std::string> zenity_arguments(const FileDialog& dialog, const ParentWindow& parent) {
  std::vector<std::string> args{"--file-selection"};
  switch (dialog.kind) {
    case FileDialogKind::OpenFile:
      break;
    case FileDialogKind::OpenFiles:
      // One path per line: file names hold "|" (zenity's default separator) far more often than line breaks.
      args.emplace_back("--multiple");
      args.emplace_back("--separator=\n");
      break;
    case FileDialogKind::PickFolder:
      args.emplace_back("--directory");
      break;
    case FileDialogKind::SaveFile:
      args.emplace_back("--save");
      args.emplace_back("--confirm-overwrite");
      break;
  }
  // Both handles must be present, though only the window's is passed: {42, 7} gives "--attach=42",
  // while 42 without a display gives no option.
  if (parent.window_handle && parent.display_handle) args.push_back("--attach=" + std::to_string(*parent.window_handle));
  if (dialog.title) args.push_back("--title=" + *dialog.title);

  // An empty folder counts as none. Otherwise the "/" added below would turn it into the root
  // directory.
  const bool has_folder = dialog.folder && !dialog.folder->empty();
  if (has_folder || dialog.file_name) {
    // A trailing "/" makes zenity start in the folder without proposing a name.
    std::string start = has_folder ? dialog.folder->string() : std::string();
    // "/srv/data" becomes "/srv/data/", while "/srv/" stays as it is, so "notes.txt" then gives
    // "/srv/notes.txt". A name without a folder is passed alone.
    if (has_folder && !start.ends_with('/')) start += '/';
    if (dialog.file_name) start += *dialog.file_name;
    args.push_back("--filename=" + start);
  }

  // One option per filter, its patterns separated by spaces: "Rust" with rs and md gives "Rust |
  // *.[rR][sS] *.[mM][dD]".
  for (const FileFilter& filter : dialog.filters) {
    std::string patterns;
    for (const std::string& extension : normalize_extensions(filter)) {
      if (!patterns.empty()) patterns += ' ';
      patterns += case_insensitive_pattern(extension);
    }
    args.push_back("--file-filter=" + filter.name + " | " + patterns);
  }
  return args;
}

// Turns the exit of zenity into an answer: 1 is a cancel, 0 means that the output holds the
// choice, and an absent or different status gives no outcome. The output is read only for 0, so
// text printed before a crash is never taken for a path.
std::optional<DialogOutcome> zenity_outcome(FileDialogKind kind, std::optional<int> exit_status,
                                            const std::string& output) {
  if (exit_status == 1) return Cancelled{};
  if (exit_status != 0) return std::nullopt;
  Paths chosen;
  if (kind != FileDialogKind::OpenFiles) {
    // One path: all of the output but zenity's closing line break.
    std::string path = output.ends_with('\n') ? output.substr(0, output.size() - 1) : output;
    // Success without a path counts as a cancel, so a Paths outcome holds at least one entry.
    if (path.empty()) return Cancelled{};
    chosen.paths.emplace_back(std::move(path));
    return chosen;
  }
  // Splits at line breaks. "/x/b.txt\n/x/a.txt\n" has its first break at 8, so the second path
  // starts at 9; its break at 17 moves `start` to 18, the size, and the loop ends.
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    // The last path counts even without a closing line break.
    if (end == std::string::npos) end = output.size();
    // Empty lines are passed over, so an output of "\n" leaves no paths and ends as Cancelled
    // below.
    if (end > start) chosen.paths.emplace_back(output.substr(start, end - start));
    start = end + 1;
  }
  if (chosen.paths.empty()) return Cancelled{};
  return chosen;
}

}  // namespace brisa::dialogs
