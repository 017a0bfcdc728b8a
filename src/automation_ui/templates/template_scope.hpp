// Template rules without the toolkit: which templates apply to a document and how a template's
// scope reads.
#pragma once

#include <string>
#include <string_view>

#include "penwright-automation/templates.hpp"

namespace penwright::automation_ui {

// "All documents", "Project only", or "{} documents" with the language's display name (Plain Text
// for an id the table lacks).
std::string template_scope_label(const automation::TemplateScope& scope);

// Global templates always; a language's when its id equals `language_id` with ASCII letters in
// either case; the project's while a project is open.
bool template_applies(const automation::Template& tpl, std::string_view language_id, bool project_open);

}  // namespace penwright::automation_ui
