// A script's search settings object read into FindOptions and FilesRequest.
#include "penwright-automation/search_settings.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace penwright::automation {

namespace {

// Only a real boolean counts: a missing key, 1 or "true" gives the fallback without an error.
bool flag(const nlohmann::json& settings, const char* key, bool fallback) {
  auto it = settings.find(key);
  return it != settings.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// An integer unchanged; a floating number truncated toward zero, saturating, NaN as 0.
std::int64_t number(const nlohmann::json& settings, const char* key, std::int64_t fallback) {
  auto it = settings.find(key);
  if (it == settings.end() || !it->is_number()) return fallback;
  // This test has to come first, because is_number_integer is also true for unsigned values.
  // Anything above the signed maximum is capped instead of turning negative.
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  double d = it->get<double>();
  if (std::isnan(d)) return 0;
  // As a double this constant rounds up to 2^63, so >= catches each value the cast could not
  // represent; such a cast would be undefined behaviour. Inside the range 2.9 becomes 2 and -2.9
  // becomes -2.
  if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(d));
}

std::string text(const nlohmann::json& settings, const char* key, const char* fallback) {
  auto it = settings.find(key);
  return it != settings.end() && it->is_string() ? it->get<std::string>() : fallback;
}

}  // namespace

std::expected<FindOptions, std::string> read_find_options(const nlohmann::json& settings, bool extend,
                                                          std::string_view operation) {
  // Settings that are not an object read as an empty one, so each option takes its default. The
  // object is static because s may refer to it for the whole call.
  static const nlohmann::json empty = nlohmann::json::object();
  const nlohmann::json& s = settings.is_object() ? settings : empty;
  FindOptions o;
  o.match_case = flag(s, "matchCase", false);
  o.match_word = flag(s, "matchWord", false);
  o.reg_exp = flag(s, "regExp", false);
  o.preserve_case = flag(s, "preserveCase", false);
  o.search_down = flag(s, "searchDown", true);
  o.replace_all = flag(s, "replaceAll", false);
  o.search_ascii = flag(s, "searchAscii", true);
  // This comes from the caller's extend argument. The "selectText" key means something else: it
  // limits the scope to the selection further down.
  o.select_text = extend;
  if (flag(s, "searchInColumn", false)) {
    // A negative fromCol counts as 0 and a negative toCol, the default, means no right limit. So
    // -3 and 8 give columns 0 to 8, and leaving out toCol gives an open range.
    std::int64_t from = number(s, "fromCol", 0), to = number(s, "toCol", -1);
    o.columns = ColumnRange{static_cast<std::uint64_t>(std::max<std::int64_t>(from, 0)),
                            to < 0 ? std::nullopt : std::optional(static_cast<std::uint64_t>(to))};
  }
  // The two flags override the numeric mode but may not contradict it: replaceInAllOpen gives mode
  // 2 and fails with mode 1, selectText gives mode 1 and fails with mode 2. Mode 0 or an unknown
  // value such as 7 gives way to either flag.
  std::int64_t mode = number(s, "mode", 0);
  bool all_open = flag(s, "replaceInAllOpen", false), selection = flag(s, "selectText", false);
  auto conflict = [&] {
    return std::unexpected(fmt::format("{}: the scope override conflicts with mode {}", operation, mode));
  };
  if (all_open && selection)
    return std::unexpected(fmt::format("{}: replaceInAllOpen and selectText cannot both be set", operation));
  if (all_open) {
    if (mode == 1) return conflict();
    o.mode = 2;
  } else if (selection) {
    if (mode == 2) return conflict();
    o.mode = 1;
  } else {
    // Only 1 and 2 reach the narrowing cast; other values become 0, so 257 cannot wrap round to 1.
    o.mode = mode == 1 || mode == 2 ? static_cast<std::uint8_t>(mode) : 0;
  }
  return o;
}

std::expected<FilesRequest, std::string> read_files_search(const nlohmann::json& settings, std::string_view query,
                                                           std::optional<std::string_view> replacement) {
  static const nlohmann::json empty = nlohmann::json::object();
  const nlohmann::json& s = settings.is_object() ? settings : empty;
  std::int64_t scope = number(s, "filesToSearch", 0);
  // An unknown scope is refused here, unlike an unknown mode in read_find_options, and the check
  // keeps the later cast to FilesScope within 0 to 3. A fraction has been truncated by then, so
  // 3.9 passes as 3.
  if (scope < 0 || scope > 3) return std::unexpected(std::string("filesToSearch must be 0–3"));
  FilesRequest r;
  r.pattern = std::string(query);
  // Set only when the caller passed a replacement, an empty text included.
  if (replacement) r.replacement = std::string(*replacement);
  r.match_case = flag(s, "matchCase", false);
  r.match_word = flag(s, "matchWord", false);
  r.reg_exp = flag(s, "regExp", false);
  r.preserve_case = flag(s, "preserveCase", false);
  r.search_subs = flag(s, "searchSubs", false);
  r.ignore_hidden_subs = flag(s, "ignoreHiddenSubs", false);
  r.unicode_search = flag(s, "unicodeSearch", false);
  r.display_lines_do_not_match = flag(s, "displayLinesDoNotMatch", false);
  r.reverse_search = flag(s, "reverseSearch", false);
  r.use_output_window = flag(s, "useOutputWindow", false);
  r.log_changes = flag(s, "logChanges", false);
  r.directory_start = text(s, "directoryStart", "");
  r.search_in_files_types = text(s, "searchInFilesTypes", "*");
  r.files_to_search = static_cast<FilesScope>(scope);
  return r;
}

}  // namespace penwright::automation
