// The import review: capping items, matching them, sorting their keys by context, planning the
// bindings of each matched command, and searching suggestions for items that matched nothing.
#include <algorithm>
#include <limits>
#include <unordered_map>

#include "brisa-keymap/import_review.hpp"
#include "brisa-keymap/rows.hpp"
#include "brisa-keymap/search.hpp"
#include "../utf8.hpp"

namespace brisa::keymap {
namespace {

// Adds without wrapping. The room left is compared with n first, since the sum itself could
// overflow: with 2 left and n = 5, the count stays at the maximum.
void add_cuts(std::uint64_t& cuts, std::uint64_t n) {
  cuts = n > std::numeric_limits<std::uint64_t>::max() - cuts ? std::numeric_limits<std::uint64_t>::max() : cuts + n;
}

// Only these two results carry text from the file that needs a limit; the others pass through as
// they are.
KeyRead cap_read(const KeyRead& read, std::uint64_t& cuts) {
  if (const auto* u = std::get_if<KeyReadUnknownKey>(&read)) return KeyReadUnknownKey{cap_import_text(u->key, cuts)};
  if (const auto* m = std::get_if<KeyReadUnsupportedModifier>(&read))
    return KeyReadUnsupportedModifier{cap_import_text(m->key, cuts)};
  return read;
}

// The contexts table with its names lower-cased once.
using Contexts = std::vector<std::pair<std::string, const ContextMapping*>>;

// The pointers refer to the mappings inside options, which must outlive the result.
Contexts prepare_contexts(const ImportOptions& options) {
  Contexts out;
  out.reserve(options.contexts.size());
  for (const auto& [name, mapping] : options.contexts) out.emplace_back(detail::lower_case(name), &mapping);
  return out;
}

const ContextMapping kDefaultMapping{};

// The mapping of a key's context; null for a context the table does not name.
const ContextMapping* mapping_of(const Contexts& contexts, const ImportKey& key) {
  if (!key.context) return &kDefaultMapping;
  const std::string lowered = detail::lower_case(*key.context);
  // If two names differ only in case, the first one in the table wins.
  for (const auto& [name, mapping] : contexts)
    if (name == lowered) return mapping;
  return nullptr;
}

// An unmatched item kept for suggest(). It owns its texts because the capped item lives only as
// long as its review() call.
struct Source {
  std::optional<std::uint64_t> line;
  std::string path_text;
  std::string query;
  std::uint8_t kind = 0;
};

// The search over the commands of one kind, with the positions of those commands in the keymap.
struct KindSearch {
  // Entry i belongs to search item i, which is how a hit's position leads back to a command.
  std::vector<std::uint32_t> commands;
  CommandSearch search;
};

// A command can be found by its label, its other names and the last part of each menu path. Both
// lists are filled in the same step, after the kind check, so they stay parallel.
KindSearch build_kind_search(const Keymap& keymap, std::uint8_t kind) {
  KindSearch out;
  std::vector<CommandSearchItem> items;
  for (std::uint32_t p = 0; p < keymap.specs.size(); ++p) {
    const CommandSpec& spec = keymap.specs[p];
    if (command_kind(spec) != kind) continue;
    CommandSearchItem item{spec.call.id, {spec.label}};
    item.names.insert(item.names.end(), spec.other_names.begin(), spec.other_names.end());
    for (const auto* list : {&spec.menu_paths, &spec.more_menu_paths})
      for (const auto& path : *list)
        if (!path.empty()) item.names.push_back(path.back());
    out.commands.push_back(p);
    items.push_back(std::move(item));
  }
  out.search = build_command_search(items);
  return out;
}

// Call review() for each item in file order, then suggest() once. An item that finds its command
// goes through matched() into plan(), which collects the bindings of each command; the rest go
// through not_matched(), which reports them and may store them for suggest(). Rows and plans go
// straight into the result passed in, and cuts into the caller's counter.
class Reviewer {
 public:
  Reviewer(const Keymap& keymap, const ImportOptions& options, ReviewResult& result, std::uint64_t& cuts)
      : keymap_(keymap), options_(options), result_(result), report_(result.report), cuts_(cuts),
        tables_(build_command_tables(keymap.specs)), contexts_(prepare_contexts(options)) {}

  void review(const ImportItem& original, std::uint64_t ordinal) {
    // All later steps see only the capped copy, so over-long texts reach neither the report nor
    // the plan.
    const ImportItem item = cap_import_item(original, cuts_);
    std::string path_text = import_item_path_text(item.menu, item.path);
    const MatchResult match = match_import_item(tables_, item, item.kind, &options_.choices);
    if (match.status == 0) {
      matched(item, match, std::move(path_text), ordinal);
    } else {
      not_matched(item, match, std::move(path_text));
    }
  }

  void suggest() {
    std::optional<KindSearch> searches[2];
    for (const Source& source : sources_) {
      auto& search = searches[source.kind == 0 ? 0 : 1];
      // A search is built when the first source of its kind needs it, so a review without
      // unmatched items builds none.
      if (!search) search = build_kind_search(keymap_, source.kind);
      const SearchResult found = search_commands(search->search, source.query);
      SuggestionRow row{source.line, source.path_text, {}};
      for (const SearchHit& hit : found.hits) row.candidates.push_back(keymap_.specs[search->commands[hit.position]].call);
      // A source without hits gets no row; its not_matched row already tells the user about it.
      if (!row.candidates.empty()) report_.suggestions.push_back(std::move(row));
    }
  }

 private:
  void not_matched(const ImportItem& item, const MatchResult& match, std::string path_text) {
    std::vector<const ImportKey*> counted;
    for (const ImportKey& key : item.keys) {
      const ContextMapping* mapping = mapping_of(contexts_, key);
      // Keys in a context the table does not name still count. Only keys the table says to ignore
      // can leave an item without a shortcut.
      if (!mapping || mapping->kind != ContextMapping::Ignore) counted.push_back(&key);
    }
    if (counted.empty()) {
      add_cuts(report_.counts.without_shortcut, 1);
      return;
    }
    NotMatchedReason reason = NotMatchedReason::Ambiguous;
    if (match.status == 2) {
      const std::uint8_t other = item.kind == 0 ? 1 : 0;
      // Nothing of the item's own kind fitted, so the other kind is tried only to give a better
      // reason. The user's choices are left out, and the command found is not used.
      reason = match_import_item(tables_, item, other, nullptr).status == 0 ? NotMatchedReason::OtherKind
                                                                            : NotMatchedReason::NoCommand;
    }
    if (options_.suggest && (reason == NotMatchedReason::NoCommand || reason == NotMatchedReason::Ambiguous)) {
      // Past the limit the item loses only its suggestions; it is still reported as not matched.
      if (sources_.size() >= kMaxSuggestionSources) {
        add_cuts(cuts_, 1);
      } else {
        sources_.push_back({item.line, path_text, item.path.empty() ? std::string() : item.path.back(), item.kind});
      }
    }
    report_.not_matched.push_back({item.line, std::move(path_text), import_keys_text(counted), reason});
  }

  void matched(const ImportItem& item, const MatchResult& match, std::string path_text, std::uint64_t ordinal) {
    const CommandSpec& spec = keymap_.specs[match.command];
    // An item without keys asks to clear the command's bindings. A partial match is too weak for
    // that, so the item is only reported.
    if (item.keys.empty() && match.strength == 1) {
      report_.matched_without_change.push_back({item.line, spec.call, spec.label, std::move(path_text)});
      return;
    }
    std::vector<const ContextMapping*> mappings;
    mappings.reserve(item.keys.size());
    bool has_default = false;
    // A pass of its own, because a DefaultUnlessOther key may stand before the Default key that
    // replaces it. With both present only the Default key is planned; alone, the
    // DefaultUnlessOther key is used.
    for (const ImportKey& key : item.keys) {
      mappings.push_back(mapping_of(contexts_, key));
      has_default = has_default || (mappings.back() && mappings.back()->kind == ContextMapping::Default);
    }
    std::vector<const ImportKey*> unknown, unreadable, approximated;
    std::vector<Binding> bindings;
    for (std::size_t k = 0; k < item.keys.size(); ++k) {
      const ImportKey& key = item.keys[k];
      const ContextMapping* mapping = mappings[k];
      if (!mapping) {
        unknown.push_back(&key);
        continue;
      }
      if (mapping->kind == ContextMapping::Ignore || (mapping->kind == ContextMapping::DefaultUnlessOther && has_default))
        continue;
      // An empty scope stands for the command's own and is kept for each mapping kind other than
      // Scope.
      std::optional<std::string> scope;
      if (mapping->kind == ContextMapping::Scope) scope = mapping->scope;
      if (const Chord* chord = std::get_if<Chord>(&key.read)) {
        bindings.push_back({std::move(scope), *chord});
      } else {
        unreadable.push_back(&key);
      }
      if (key.approximated) approximated.push_back(&key);
    }
    if (!unknown.empty())
      report_.not_matched.push_back({item.line, path_text, import_keys_text(unknown), NotMatchedReason::OtherContext});
    // One row covers all unreadable keys of the item: the reason is that of the first key, the
    // text lists them all.
    if (!unreadable.empty())
      report_.unreadable.push_back({item.line, unreadable.front()->read, path_text, import_keys_text(unreadable)});
    if (!approximated.empty()) report_.approximated.push_back({item.line, path_text, import_keys_text(approximated)});
    // Runs even when no binding came out. If the item had keys, the planned change must learn
    // that, or another item without keys could clear the command.
    plan(match.command, item, path_text, bindings, ordinal);
  }

  void plan(std::uint32_t command, const ImportItem& item, const std::string& path_text,
            const std::vector<Binding>& bindings, std::uint64_t ordinal) {
    const CommandSpec& spec = keymap_.specs[command];
    // The index is stored before the change is appended, so it names the new last entry. Later
    // items for the same command find it and add to that change, which keeps the first item's line
    // and path.
    auto [it, fresh] = change_of_.try_emplace(command, result_.planned.size());
    if (fresh) result_.planned.push_back({item.line, spec.call, path_text, {}, true});
    PlannedChange& change = result_.planned[it->second];
    // Clearing survives only if none of the command's items had keys, even keys that were ignored
    // or unreadable. An item without keys followed by one with a key ends as false.
    if (!item.keys.empty()) change.clear = false;
    // One shortcut written twice (Ctrl and Cmd under the PC layout, or with and without the
    // command's own scope) is planned once.
    const auto normal = [&](const std::optional<std::string>& scope) {
      // Reduces a scope to empty when it names the command's own, so both spellings compare equal.
      return scope && *scope != spec.scope ? scope : std::nullopt;
    };
    for (const Binding& b : bindings) {
      const Chord folded = fold_chord(b.chord, keymap_.layout);
      const auto scope = normal(b.scope);
      const bool held = std::any_of(change.bindings.begin(), change.bindings.end(), [&](const PlannedBinding& p) {
        return fold_chord(p.chord, keymap_.layout) == folded && normal(p.scope) == scope;
      });
      if (held) continue;
      // Checked after the duplicate test, so a repeated shortcut is not counted as cut.
      if (change.bindings.size() >= kMaxBindings) {
        add_cuts(cuts_, 1);
        continue;
      }
      // The chord and scope are stored as the file gave them; folding serves only the comparison.
      // The ordinal lets the apply step decide which item came last.
      change.bindings.push_back({item.line, path_text, b.scope, b.chord, ordinal});
    }
  }

  const Keymap& keymap_;
  const ImportOptions& options_;
  ReviewResult& result_;
  ImportReport& report_;
  std::uint64_t& cuts_;
  const CommandTables tables_;
  const Contexts contexts_;
  std::vector<Source> sources_;
  // Index into result_.planned for each command that already has a planned change.
  std::unordered_map<std::uint32_t, std::size_t> change_of_;
};

}  // namespace

std::string cap_import_text(std::string_view text, std::uint64_t& cuts) {
  // A text never has more characters than bytes, so a short byte length settles it without
  // decoding.
  if (text.size() <= kMaxImportTextChars) return std::string(text);
  std::size_t i = 0;
  // Stepping by whole characters keeps the cut from splitting a multi-byte one. A text over the
  // limit in bytes but not in characters runs to its end here, is returned whole and counts no
  // cut.
  for (std::size_t n = 0; n < kMaxImportTextChars && i < text.size(); ++n) detail::next_char(text, i);
  if (i < text.size()) add_cuts(cuts, 1);
  return std::string(text.substr(0, i));
}

ImportItem cap_import_item(const ImportItem& item, std::uint64_t& cuts) {
  ImportItem out;
  out.line = item.line;
  out.kind = item.kind;
  out.allow_partial = item.allow_partial;
  const std::size_t parts = item.path.size();
  // One place is kept free for the last part, the title that matching depends on. With two parts
  // too many, the middle loses two and the count rises by 2; a path exactly at the limit keeps all
  // its parts.
  const std::size_t kept = std::min(parts, kMaxImportPathParts - 1);
  out.path.reserve(kept + 1);
  for (std::size_t i = 0; i < kept; ++i) out.path.push_back(cap_import_text(item.path[i], cuts));
  if (parts > kept) out.path.push_back(cap_import_text(item.path.back(), cuts));
  if (parts > kMaxImportPathParts) add_cuts(cuts, parts - kMaxImportPathParts);
  if (item.menu) out.menu = cap_import_text(*item.menu, cuts);
  const std::size_t keys = std::min(item.keys.size(), kMaxImportKeys);
  if (item.keys.size() > keys) add_cuts(cuts, item.keys.size() - keys);
  out.keys.reserve(keys);
  for (std::size_t k = 0; k < keys; ++k) {
    const ImportKey& key = item.keys[k];
    ImportKey capped{cap_read(key.read, cuts), cap_import_text(key.text, cuts), key.approximated, std::nullopt};
    if (key.context) capped.context = cap_import_text(*key.context, cuts);
    out.keys.push_back(std::move(capped));
  }
  return out;
}

// Keys are joined in order, each with its context in front if it has one: X in context "editor"
// and a plain Y give "editor: X, Y".
std::string import_keys_text(const std::vector<const ImportKey*>& keys) {
  std::string out;
  for (const ImportKey* key : keys) {
    if (!out.empty()) out += ", ";
    if (key->context) out.append(*key->context).append(": ");
    out += key->text;
  }
  return out;
}

ReviewResult build_import_review(const ImportReviewInput& input, const Keymap& keymap, const ImportOptions& options) {
  ReviewResult result;
  // Starts from what the reader already dropped. The reviewer adds to this same variable, so it
  // may be copied into the report only after suggest().
  std::uint64_t cuts = input.reader_cuts;
  if (input.file_set_name) result.report.set_name = cap_import_text(*input.file_set_name, cuts);
  const std::size_t reviewed = std::min(input.items.size(), kMaxReviewItems);
  add_cuts(cuts, input.items.size() - reviewed);
  Reviewer reviewer(keymap, options, result, cuts);
  // The index serves as the item's ordinal, and the apply step uses it to let later items win a
  // chord.
  for (std::size_t i = 0; i < reviewed; ++i) reviewer.review(input.items[i], i);
  reviewer.suggest();
  result.report.counts.cut_at_limit = cuts;
  // Both options are carried along because the apply step receives only the review, not the
  // options.
  result.replace = options.replace;
  result.keep_when_empty = options.keep_when_empty;
  return result;
}

}  // namespace brisa::keymap
