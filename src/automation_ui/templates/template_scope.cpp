// Which templates apply to a document and how their scopes read.
#include "automation_ui/templates/template_scope.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "lang/language.hpp"

namespace penwright::automation_ui {
namespace {

// Decides whether a template applies to a document and words its scope for display. Both public
// functions switch on the scope's kind but treat the language id differently: the check for
// applying ignores ASCII case, while the label hands the stored id to the language table
// unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Strings of different length are unequal, and bytes outside A-Z must match exactly: "PyThOn"
// equals "python", but "Ä" and "ä" differ.
bool equal_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

std::string template_scope_label(const automation::TemplateScope& scope) {
  switch (scope.kind) {
    case automation::TemplateScopeKind::global: return "All documents";
    case automation::TemplateScopeKind::project: return "Project only";
    case automation::TemplateScopeKind::language: break;
  }
  // A language scope breaks out of the switch to get here; global and project scopes have already
  // returned.
  return fmt::format("{} documents", lang::language_by_id(scope.language).name);
}

bool template_applies(const automation::Template& tpl, std::string_view language_id, bool project_open) {
  switch (tpl.scope.kind) {
    case automation::TemplateScopeKind::global: return true;
    case automation::TemplateScopeKind::project: return project_open;
    case automation::TemplateScopeKind::language: return equal_ascii_case(tpl.scope.language, language_id);
  }
  return false;
}

}  // namespace penwright::automation_ui
