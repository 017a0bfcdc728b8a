// The dialog's exports: the set file of the working overrides, a host-format snapshot, the summary.
#include "brisa-keymap/set_file.hpp"
#include "brisa-keymap/summary.hpp"
#include "brisa-keymap/template.hpp"

namespace brisa::keymap {

// Turns the working shortcuts into something to hand out, placed in state.request: a set file, a
// snapshot for a host format, or a summary as HTML and plain text. begin_set_export saves the
// working table into a copy of the store, so the file contains unsaved edits while the real store
// stays unchanged. If that fails, a warning is shown and no request is made.
void begin_set_export(SetDialogState& state, const ShortcutsContext& context) {
  const std::string custom_name = context.texts.text(context.options.custom_set_name);
  SetStore copy;
  Builtins builtins;
  std::string name;
  if (context.store) {
    copy = *context.store;
    builtins = context.builtins;
    const auto saved = save_into_active_set(copy, builtins, context.keymap.saved, custom_name);
    if (!saved) {
      state.message = DialogMessage::warning(set_error_text(saved.error(), context.texts));
      return;
    }
    // Read after the save, because edits to a built-in set end up in a new custom set with another
    // name.
    name = active_set_name(copy, builtins);
  } else {
    // Store and built-ins are both empty here, so the name cannot clash.
    const auto created = create_set(copy, builtins, custom_name, context.keymap.saved);
    if (!created) {
      state.message = DialogMessage::warning(set_error_text(created.error(), context.texts));
      return;
    }
    name = *created;
  }
  auto text = set_to_json(copy, name, builtins);
  if (!text) {
    state.message = DialogMessage::warning(set_error_text(text.error(), context.texts));
    return;
  }
  state.request = SaveSetFile{std::move(name), std::move(*text)};
}

void queue_set_snapshot(SetDialogState& state, const ShortcutsContext& context, const HostFormat& format) {
  std::string name = context.store ? active_set_name(*context.store, context.builtins)
                                   : context.texts.text(context.options.custom_set_name);
  state.request = ExportSetSnapshot{std::move(name), format, context.keymap};
}

void export_summary(SetDialogState& state, const ShortcutsContext& context) {
  const std::string title = context.texts.text(context.options.title);
  std::string heading = title;
  if (context.store) {
    const std::string set = active_set_name(*context.store, context.builtins);
    heading = fill_template(context.texts.text("{title}: {set}"), {{"title", title}, {"set", set}});
  }
  std::string html = summary_html(context.keymap, context.texts, heading);
  std::string plain = summary_plain_text(context.keymap, context.texts, heading);
  // heading is moved only now, after both texts have used it.
  state.request = Summary{std::move(heading), std::move(html), std::move(plain)};
}

}  // namespace brisa::keymap
