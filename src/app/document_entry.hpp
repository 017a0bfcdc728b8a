// The value of the App's documents map: a document with its hex view, highlighting and disk state.
#pragma once

#include <cstdint>
#include <optional>

#include "doc/document.hpp"
#include "hex/hex_view.hpp"
#include "lang/highlight_cache.hpp"
#include "remote_ui/remote_origin.hpp"

namespace penwright::app {

// What the external-change poll found. The numbers are stored.
enum class DiskSync : std::uint8_t {
  Changed = 0,  // changed on disk and not reloaded: the editor area shows its banner
  Gone = 1,     // the file can no longer be examined
  InSync = 2,
};

struct DocumentEntry {
  doc::Document document;
  // Present: the tab shows the hex view. In-memory bytes for a binary file, a page cache for the
  // large-file viewer.
  std::optional<hex::HexView> hex_view;
  lang::HighlightCache highlight_cache;
  bool hex_mode = false;  // saving writes the hex view's bytes
  DiskSync disk_sync = DiskSync::InSync;
  // document.read_only is set only to keep a lossy or binary decode from being saved over the file's
  // bytes; a clean decode lifts it. Read-only for any other reason (-r, the file's permissions, the
  // user's choice) leaves this false, and then no decode lifts it.
  bool read_only_guards_decode = false;
  // Present: the document is bound to this remote file; absent for local documents. Last, so
  // that the entries built member by member need not name it.
  std::optional<remote_ui::RemoteOrigin> remote_origin = {};
};

}  // namespace penwright::app
