// The commands of the handler's table that live outside handler.cpp: sorting, paragraphs, Spaces
// to Tabs (All), the HTML toolbar and its actions, and the Compare view.
#pragma once

#include <string_view>

#include "app/app.hpp"
#include "textops/handler.hpp"

namespace penwright::textops {

using TextCommand = HandlerResult (*)(app::App&, brisa::ui::Ui&);

// The command of a paragraph, sort, HTML or compare id; null for any other id.
TextCommand find_text_command(std::string_view id);

}  // namespace penwright::textops
