// The readable text of an HTML document for the preview: tags dropped, line breaks at block tags,
// bullets at list items, script and style elements hidden. Nothing of the markup is ever run.
#pragma once

#include <string>
#include <string_view>

namespace penwright::preview {

std::string html_preview_text(std::string_view html);

}  // namespace penwright::preview
