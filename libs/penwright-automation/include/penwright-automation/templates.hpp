// Text templates: the slot list, the default shortcuts, the expansion of a body and the date
// formatter. Pure logic apart from reading the clock in make_template_context.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::automation {

enum class TemplateScopeKind : std::uint8_t { global, language, project };

struct TemplateScope {
  TemplateScopeKind kind = TemplateScopeKind::global;
  std::string language;  // the language id; only for kind language
  friend bool operator==(const TemplateScope&, const TemplateScope&) = default;
};

struct Template {
  std::string name;
  TemplateScope scope;
  std::string body;
  friend bool operator==(const Template&, const Template&) = default;
};

// Slot n is element n; an empty slot keeps the numbering of those after it.
using TemplateSlots = std::vector<std::optional<Template>>;

struct TemplateTime {
  std::int32_t year = 1970;
  std::int32_t month = 1;    // 1 to 12
  std::int32_t day = 1;      // 1 to 31
  std::int32_t weekday = 4;  // 0 = Sunday
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  friend bool operator==(const TemplateTime&, const TemplateTime&) = default;
};

struct TemplateContext {
  std::string_view selection;           // borrowed; empty when nothing is selected
  const std::filesystem::path* path = nullptr;  // borrowed; null for an unnamed document
  TemplateTime local;
  TemplateTime system;
};

struct ExpandedTemplate {
  std::string text;
  std::optional<std::size_t> caret;  // byte offset into text
  friend bool operator==(const ExpandedTemplate&, const ExpandedTemplate&) = default;
};

inline constexpr std::size_t template_slot_count = 50;

TemplateSlots new_template_slots(const std::optional<Template>& slot, std::size_t n);
TemplateSlots default_template_slots();
// Grows the list with empty slots when n is past its end.
void set_template_slot(TemplateSlots& slots, std::size_t n, Template t);
// "Alt+{n}" for 0 to 9, "Alt+Shift+{n-10}" for 10 to 19, none above.
std::optional<std::string> default_template_shortcut(std::size_t n);

// Seconds since 1970 (earlier counts as 0) in the machine's zone and in UTC.
TemplateTime local_template_time(std::int64_t seconds);
TemplateTime utc_template_time(std::int64_t seconds);
TemplateContext make_template_context(const std::filesystem::path* path, std::string_view selection);

ExpandedTemplate expand_template(std::string_view body, const TemplateContext& context);
std::string format_template_date(std::string_view pattern, const TemplateTime& time);

// The path as text, each ill-formed UTF-8 sequence one U+FFFD.
std::string template_path_text(const std::filesystem::path& path);
// Full Unicode upper case, root locale.
std::string template_upper_case(std::string_view text);

}  // namespace penwright::automation
