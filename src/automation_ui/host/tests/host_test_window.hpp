// A window for the host tests: the dispatcher tests' App with an AppHost over it.
#pragma once

#include <memory>

#include "app/document_entry.hpp"
#include "automation_ui/host/app_host.hpp"
#include "dispatch_test_app.hpp"

namespace penwright::automation_ui::testing {

struct HostWindow : commands::testing::TestWindow {
  AppHost host{app, ui};

  doc::Document& doc(automation::DocumentId id) { return app.documents->at(id).document; }
  std::string text_of(automation::DocumentId id) { return doc(id).text.to_string(); }
  // The active pane's primary selection as byte offsets.
  std::pair<std::uint64_t, std::uint64_t> selection_bytes(automation::DocumentId id) {
    const auto info = host.document_info(id);
    return {info->anchor_offset, info->caret_offset};
  }
};

}  // namespace penwright::automation_ui::testing
