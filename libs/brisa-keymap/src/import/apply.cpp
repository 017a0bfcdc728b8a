// Applying an import review: claims among the planned bindings, setting each command, taking
// chords from other commands, and starting over without a command whose change cannot complete.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "brisa-keymap/edits.hpp"
#include "brisa-keymap/import_review.hpp"
#include "../keymap_internal.hpp"

namespace brisa::keymap {
namespace {

// Chords compare as the keymap compares them: Ctrl counts as Cmd under the PC layout.
bool same_binding(const Keymap& keymap, const Binding& a, const Binding& b) {
  // Scopes compare as written here, so a missing scope and the command's own scope given by name
  // count as different; sorted_pairs treats them as equal.
  return a.scope == b.scope && fold_chord(a.chord, keymap.layout) == fold_chord(b.chord, keymap.layout);
}

std::vector<std::string> texts_of(const Keymap& keymap, const std::vector<Binding>& bindings, std::string_view scope) {
  std::vector<std::string> out;
  out.reserve(bindings.size());
  for (const Binding& b : bindings) out.push_back(binding_text(b, scope, keymap.layout));
  return out;
}

// What one run has done with a command. None also covers a planned change that had nothing left to
// set and nothing to clear, so its command counts as untouched.
enum class Mark : std::uint8_t { None, Set, Unchanged };

// One planned change as a run sees it.
struct Target {
  // Index into the keymap's specs and into marks_; empty when the keymap has no such command.
  std::optional<std::uint32_t> command;
  std::string scope;  // the command's own, "Application" when unknown
  std::string label;
};

// A planned binding that holds its chord for the moment. The scope is already resolved to a name,
// so two claims can be compared directly.
struct Claim {
  std::size_t change;
  std::size_t binding;
  std::string scope;
};

// Runs the whole plan against the keymap, as often as needed. Each run settles claims among the
// planned bindings, sets the commands, then takes chords from commands outside the plan. A run
// that fails adds a change to excluded_, the keymap goes back to the restart point, and the next
// run leaves that change out. Only excluded_ carries over between runs.
class Application {
 public:
  // targets_ and before_ run parallel to review.planned. The old bindings must be read here,
  // before run_all resets anything, because the report compares against them.
  Application(const ReviewResult& review, Keymap& keymap) : review_(review), keymap_(keymap) {
    for (const PlannedChange& change : review.planned) {
      Target t;
      t.command = find_command(keymap, change.call);
      t.scope = t.command ? keymap.specs[*t.command].scope : std::string(kApplicationScope);
      if (t.command) t.label = keymap.specs[*t.command].label;
      targets_.push_back(std::move(t));
      before_.push_back(effective_bindings(keymap, change.call));
    }
    // A planned change gathers the bindings of several items, so walking change by change would
    // lose the file's order. With change 0 holding bindings from items 0 and 5 and change 1 one
    // from item 3, the sorted order is (0,0), (1,0), (0,1).
    for (std::size_t c = 0; c < review.planned.size(); ++c)
      for (std::size_t b = 0; b < review.planned[c].bindings.size(); ++b) order_.emplace_back(c, b);
    std::stable_sort(order_.begin(), order_.end(), [&](const auto& x, const auto& y) {
      return review.planned[x.first].bindings[x.second].item_ordinal <
             review.planned[y.first].bindings[y.second].item_ordinal;
    });
  }

  ImportReport run_all() {
    // The reset comes before the restart point is copied, so a restart keeps it and does not bring
    // old bindings back.
    if (review_.replace) reset_all_bindings(keymap_);
    // The loop ends because a failed run excludes at least one change that was not excluded
    // before. There can be at most one run more than there are planned changes.
    const Keymap restart_point = keymap_;
    while (!run_once()) keymap_ = restart_point;
    for (std::size_t c = 0; c < review_.planned.size(); ++c) {
      if (mark_of(c) != Mark::Set) continue;
      const PlannedChange& change = review_.planned[c];
      std::vector<Binding> after = effective_bindings(keymap_, change.call);
      // The four-iterator form also compares lengths. Order counts too: the same bindings in
      // another order are reported as a change.
      const bool same = std::equal(after.begin(), after.end(), before_[c].begin(), before_[c].end(),
                                   [&](const Binding& a, const Binding& b) { return same_binding(keymap_, a, b); });
      if (same) continue;
      const Target& t = targets_[c];
      report_.changed.push_back({change.line, change.call, t.label, change.path_text,
                                 texts_of(keymap_, before_[c], t.scope), texts_of(keymap_, after, t.scope)});
    }
    report_.counts.changed_count = report_.changed.size();
    // The report is moved out, so an Application serves for one call of run_all.
    return std::move(report_);
  }

 private:
  Mark mark_of(std::size_t c) const {
    const auto& command = targets_[c].command;
    // An unknown command reads as None, which keeps it out of take_chords and out of the changed
    // rows.
    return command ? marks_[*command] : Mark::None;
  }
  void mark(std::size_t c, Mark m) {
    if (const auto& command = targets_[c].command) marks_[*command] = m;
  }

  Binding binding_of(const PlannedBinding& b) const { return {b.scope, b.chord}; }

  // Reports a planned binding that will not be set and marks it lost, so that remaining() leaves
  // it out. The holder is the command that claimed the chord, and is empty when no command did.
  void skip(std::size_t c, std::size_t b, SkipReason reason, std::optional<CommandCall> holder) {
    const PlannedChange& change = review_.planned[c];
    const PlannedBinding& planned = change.bindings[b];
    report_.skipped.push_back({planned.line, change.call, planned.path_text,
                               binding_text(binding_of(planned), targets_[c].scope, keymap_.layout),
                               std::move(holder), reason});
    lost_[c][b] = true;
  }

  // Two tools of one group share a chord by design; two tools without a group count as one group.
  bool same_tool_group(std::size_t a, std::size_t b) const {
    const auto& ca = targets_[a].command;
    const auto& cb = targets_[b].command;
    if (!ca || !cb) return false;
    const auto& ga = keymap_.specs[*ca].choice_group;
    const auto& gb = keymap_.specs[*cb].choice_group;
    return ga && gb && *ga == *gb;
  }

  // A later item wins a chord from an earlier one. If items 0 and 3 plan the same chord for
  // different commands in overlapping scopes, item 0's binding is skipped as Taken with item 3's
  // command as holder, and only item 3's claim stays in the list.
  void claim_bindings() {
    std::unordered_map<std::uint64_t, std::vector<Claim>> claims;
    for (const auto& [c, b] : order_) {
      // An excluded change makes no claims, so the chords it took in the previous run stay with
      // the earlier changes.
      if (excluded_.contains(c)) continue;
      const PlannedBinding& planned = review_.planned[c].bindings[b];
      if (detail::is_reserved(keymap_, planned.chord)) {
        skip(c, b, SkipReason::Reserved, std::nullopt);
        continue;
      }
      if (planned.scope && !is_known_scope_name(keymap_, *planned.scope)) {
        skip(c, b, SkipReason::UnknownScope, std::nullopt);
        continue;
      }
      std::string scope = planned.scope ? *planned.scope : targets_[c].scope;
      // Claims are grouped by folded chord, so only the scopes are left to compare within a list.
      auto& list = claims[chord_bits(fold_chord(planned.chord, keymap_.layout))];
      std::erase_if(list, [&](const Claim& earlier) {
        // A command never takes a chord from itself: it keeps both bindings.
        if (earlier.change == c || same_tool_group(earlier.change, c)) return false;
        if (scope_relation(keymap_.config, earlier.scope, scope) != ScopeRelation::Overlap) return false;
        skip(earlier.change, earlier.binding, SkipReason::Taken, review_.planned[c].call);
        // Remembers that this change cost another one a binding. If setting it fails later,
        // set_commands has to start over to give that binding back.
        took_[c] = true;
        return true;
      });
      // The scope is moved only now because the erase above still reads it.
      list.push_back({c, b, std::move(scope)});
    }
  }

  std::vector<Binding> remaining(std::size_t c) const {
    std::vector<Binding> out;
    const auto& bindings = review_.planned[c].bindings;
    for (std::size_t b = 0; b < bindings.size(); ++b)
      if (!lost_[c][b]) out.push_back(binding_of(bindings[b]));
    return out;
  }

  UnchangedRow unchanged_row(std::size_t c, std::vector<std::string> texts, UnchangedReason reason) const {
    return {review_.planned[c].call, targets_[c].label, std::move(texts), reason};
  }

  // Step 3; false when a change that took shortcuts failed, which ends the run.
  bool set_commands() {
    for (std::size_t c = 0; c < review_.planned.size(); ++c) {
      const PlannedChange& change = review_.planned[c];
      // The row was built when the change was excluded and is added again in each later run, since
      // run_once clears the list. The Unchanged mark also stops take_chords from taking chords
      // from this command.
      if (const auto it = excluded_.find(c); it != excluded_.end()) {
        report_.unchanged.push_back(it->second);
        mark(c, Mark::Unchanged);
        continue;
      }
      const std::vector<Binding> left = remaining(c);
      if (!left.empty()) {
        std::vector<PlannedBinding> planned;
        for (std::size_t b = 0; b < change.bindings.size(); ++b)
          if (!lost_[c][b]) planned.push_back(change.bindings[b]);
        const std::vector<Binding> list = imported_binding_list(keymap_, change.call, planned);
        // Conflicts with commands outside the plan are left standing here; take_chords deals with
        // them once all commands are set.
        if (set_command_bindings(keymap_, change.call, list, EditMode::KeepBoth)) {
          mark(c, Mark::Set);
        } else if (took_[c]) {
          excluded_.emplace(c, unchanged_row(c, texts_of(keymap_, left, targets_[c].scope), UnchangedReason::NotAdded));
          return false;
        } else {
          report_.unchanged.push_back(
              unchanged_row(c, texts_of(keymap_, left, targets_[c].scope), UnchangedReason::NotAdded));
          mark(c, Mark::Unchanged);
        }
      } else if (change.clear && !review_.keep_when_empty) {
        if (clear_command_bindings(keymap_, change.call)) {
          mark(c, Mark::Set);
        } else {
          report_.unchanged.push_back(unchanged_row(c, {}, UnchangedReason::NotRemoved));
          mark(c, Mark::Unchanged);
        }
      }
    }
    return true;
  }

  // Step 4; false when a change had to be excluded.
  bool take_chords() {
    bool done = true;
    for (std::size_t c = 0; c < review_.planned.size(); ++c) {
      if (mark_of(c) != Mark::Set) continue;
      const PlannedChange& change = review_.planned[c];
      const std::vector<Binding> left = remaining(c);
      for (const Conflict& conflict : binding_conflicts(keymap_, change.call, left)) {
        const auto holder = find_command(keymap_, conflict.call);
        const Mark held = holder ? marks_[*holder] : Mark::None;
        // Both commands were set by this import, and claim_bindings has already settled chords
        // between them.
        if (held == Mark::Set) continue;
        // A command reported as unchanged must keep its bindings, so the change that wants its
        // chord gives way instead. The same happens when the removal fails.
        if (held == Mark::Unchanged || !remove_command_binding(keymap_, conflict.call, conflict.binding)) {
          excluded_.emplace(c, unchanged_row(c, texts_of(keymap_, left, targets_[c].scope), UnchangedReason::NotAdded));
          done = false;
          // Leaves only this change's conflicts. The remaining changes are still checked, so one
          // run can exclude several, and the restart undoes the removals made so far.
          break;
        }
        const CommandSpec& spec = keymap_.specs[*holder];
        report_.taken.push_back({conflict.call, spec.label, binding_text(conflict.binding, spec.scope, keymap_.layout)});
      }
    }
    return done;
  }

  // Starts from the review's own report and empties the four lists filled here, so a repeated run
  // does not list rows twice. Returns false when the keymap must be restored and the run repeated.
  bool run_once() {
    report_ = review_.report;
    report_.changed.clear();
    report_.taken.clear();
    report_.skipped.clear();
    report_.unchanged.clear();
    // marks_ is indexed by command, while lost_ and took_ are indexed by planned change.
    marks_.assign(keymap_.specs.size(), Mark::None);
    lost_.clear();
    for (const PlannedChange& change : review_.planned) lost_.emplace_back(change.bindings.size(), false);
    took_.assign(review_.planned.size(), false);
    claim_bindings();
    return set_commands() && take_chords();
  }

  const ReviewResult& review_;
  Keymap& keymap_;
  std::vector<Target> targets_;
  // Bindings of each planned command before the import, and before the reset if there is one.
  std::vector<std::vector<Binding>> before_;
  std::vector<std::pair<std::size_t, std::size_t>> order_;
  // Changes given up so far, with the row to report for each. It only grows.
  std::map<std::size_t, UnchangedRow> excluded_;
  ImportReport report_;
  std::vector<Mark> marks_;
  std::vector<std::vector<bool>> lost_;
  std::vector<bool> took_;
};

// (chord, scope) pairs sorted, the chord folded and a missing scope the command's own.
std::vector<std::pair<std::uint64_t, std::string>> sorted_pairs(const Keymap& keymap, std::string_view own,
                                                                const std::vector<Binding>& bindings) {
  std::vector<std::pair<std::uint64_t, std::string>> out;
  out.reserve(bindings.size());
  for (const Binding& b : bindings)
    out.emplace_back(chord_bits(fold_chord(b.chord, keymap.layout)), b.scope ? *b.scope : std::string(own));
  // Sorting makes the comparison ignore order, but duplicates stay: a binding listed twice does
  // not equal the same binding listed once.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::vector<Binding> imported_binding_list(const Keymap& keymap, const CommandCall& call,
                                           const std::vector<PlannedBinding>& planned) {
  std::vector<Binding> list;
  list.reserve(planned.size());
  for (const PlannedBinding& b : planned) list.push_back({b.scope, b.chord});
  const auto command = find_command(keymap, call);
  if (!command) return list;
  std::vector<Binding> current = effective_bindings(keymap, call);
  const std::string& own = keymap.specs[*command].scope;
  // When the file asks for what the command already has, the current list is kept with its order
  // and spelling. With A, B set now and B, A in the file, A, B is returned, and run_all then finds
  // no change to report.
  if (sorted_pairs(keymap, own, current) == sorted_pairs(keymap, own, list)) return current;
  return list;
}

// Edits the keymap directly and records nothing in a history; apply_import_review is the variant
// that does.
ImportReport apply_review_changes(const ReviewResult& review, Keymap& keymap) {
  return Application(review, keymap).run_all();
}

ImportReport apply_import_review(EditHistory& history, Keymap& keymap, const ReviewResult& review) {
  ImportReport report;
  // The reset, restarts and edits all happen inside one record_change call, so the history is
  // handed the import as a single change.
  record_change(history, keymap, [&](Keymap& k) { report = apply_review_changes(review, k); });
  return report;
}

}  // namespace brisa::keymap
