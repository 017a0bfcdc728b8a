// The shortcut set file (JSON, format "brisa-keymap", version 1) and the exports handed to the host.
#pragma once

#include <string>
#include <string_view>

#include "brisa-keymap/set_dialog.hpp"
#include "brisa-keymap/sets.hpp"

namespace brisa::keymap {

// The file text of a set: members in byte order, two blanks per level, no final line break. The
// overrides are an object of id to its one text ("" for none) unless some command has two or more
// texts or a blank one; then an array of {"command", "keys"} objects.
std::string set_file_text(std::string_view name, const KeymapOverrides& table);
// The custom set of exactly that name, else the built-in one; NotFound.
SetResult<std::string> set_to_json(const SetStore& store, std::string_view name, Builtins builtins);

// Export…: the working overrides under the active set's name (or the custom set name) as a
// SaveSetFile request; the host's store is left alone. An error goes to the message line.
void begin_set_export(SetDialogState& state, const ShortcutsContext& context);
// An entry of the Export submenu: an ExportSetSnapshot request with a copy of the keymap.
void queue_set_snapshot(SetDialogState& state, const ShortcutsContext& context, const HostFormat& format);
// Summarize…: a Summary request with the heading, the HTML document and the plain text.
void export_summary(SetDialogState& state, const ShortcutsContext& context);

}  // namespace brisa::keymap
