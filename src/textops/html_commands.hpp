// The HTML actions and the element dialog's "Insert".
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "textops/handler.hpp"
#include "textops/textop_state.hpp"

namespace penwright::textops {

// One of the 25 HTML actions; NotMine for any other id.
HandlerResult run_html_action(app::App& app, std::string_view id);

HtmlElementDialog new_html_dialog(std::string_view kind, std::string_view title,
                                  std::vector<std::pair<std::string_view, std::string>> fields);

// Builds the dialog's element from its fields and puts it in place of the primary selection.
void insert_html_element(app::App& app, const HtmlElementDialog& dialog);

}  // namespace penwright::textops
