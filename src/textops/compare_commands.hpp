// The Compare view's state changes: opening it, choosing and loading sides, comparing, stepping
// through the differences and copying one into the other side.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "textops/textop_state.hpp"

namespace penwright::textops {

// A new view with the active document on the left and the next open document on the right, compared.
void open_compare_view(app::App& app);
// A new view with the document on the left, and the file on disk loaded as the right side.
void open_compare_with_file(app::App& app, std::uint64_t document_id, const std::filesystem::path& path);

// Compares both sides again with the view's options; without two texts, the message instead.
void run_compare(app::App& app);

struct SideText {
  std::string label;
  std::string text;
};
// The title and current text of a document side, the path and loaded text of a file side; nothing
// for an empty side or a closed document.
std::optional<SideText> compare_side_text(const app::App& app, const CompareSide& side);

// Reads and decodes a file into one side and compares again; a file over 2 GiB is refused.
void load_compare_side(app::App& app, bool right, const std::filesystem::path& path);

// Queues the native open dialog whose answer goes to load_compare_side for that side.
void browse_compare_side(app::App& app, bool right);

// (document id, title) of the open tabs in tab order.
std::vector<std::pair<std::uint64_t, std::string>> collect_compare_documents(const app::App& app);
std::string compare_side_label(const CompareSide& side, const std::vector<std::pair<std::uint64_t, std::string>>& documents);

// Makes the next (or previous) difference current, wrapping around, and asks to scroll to it.
void step_difference(CompareView& view, bool next);

enum class CopyDirection : std::uint8_t { LeftToRight = 0, RightToLeft = 1 };
// Copies block `index` of the result into the target document as one undo step, then compares
// again. A document edited since the comparison gets nothing copied and is compared again.
void copy_difference(app::App& app, std::size_t index, CopyDirection direction);

}  // namespace penwright::textops
