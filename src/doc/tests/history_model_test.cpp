// Random edit scripts against a plain string model: every edit, undo and redo must agree with it,
// undoing everything restores the original text, redoing everything the final one, and
// is_modified must follow the saved undo position.
#include <gtest/gtest.h>

#include <random>

#include <utf8proc.h>

#include "doc/history.hpp"
#include "doc/utf8_text.hpp"

namespace penwright::doc {
namespace {

// Drives a Document with seeded random edits beside a plain UTF-32 string and compares the two
// after each step. For each undo and redo entry run_script keeps the whole text it must bring
// back, so expected results come from swapping strings and not from replaying edits. Script
// supplies the random choices, and Model holds the current text with the saved position. Each step
// must record the depth, revision and text before it acts, because the bookkeeping afterwards
// compares against them.
std::string to_utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    utf8proc_uint8_t buf[4];
    auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
  }
  return out;
}

// The generator is seeded once and supplies every choice, so a failing seed can be run again to
// get the same script.
class Script {
public:
  explicit Script(unsigned seed) : rng_(seed) {}

  std::u32string random_text(std::size_t max_len) {
    // With LF and CR as separate entries, edits can form CR LF pairs, split them or remove half of
    // one. The others cover UTF-8 lengths from one to four bytes and a combining mark.
    static constexpr char32_t alphabet[] = {U'a', U'b', U' ', U'\n', U'\r', U'\t', U'\u00e9', U'\u65e5', U'\U0001F600', U'\u0301'};
    std::u32string s;
    for (std::size_t n = pick(max_len + 1); n > 0; --n) s += alphabet[pick(std::size(alphabet))];
    return s;
  }
  // Gives 0 to n - 1; n must be at least 1, or n - 1 would wrap around.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

private:
  std::mt19937 rng_;
};

struct Model {
  std::u32string text;
  std::u32string saved_text;
  // The undo stack's size at the last save, which identifies the saved state only while
  // saved_valid holds.
  std::size_t saved_depth = 0;
  bool saved_valid = true;
};

// A failed ASSERT returns only from this function, so the caller has to wrap the call to stop as
// well.
void check_against_model(const Document& doc, const Model& model, int step) {
  ASSERT_EQ(doc.text.to_string(), to_utf8(model.text)) << "step " << step;
  bool modified = !(model.saved_valid && doc.undo_stack.size() == model.saved_depth);
  ASSERT_EQ(is_modified(doc), modified) << "step " << step;
  // Depth alone is not enough: a typing edit merged into the step that was on top at the save
  // would leave the depth unchanged, and only the text would show it.
  if (!modified) {
    ASSERT_EQ(doc.text.to_string(), to_utf8(model.saved_text)) << "step " << step;
  }
  std::uint64_t lines = line_count(doc);
  for (std::uint64_t b : doc.bookmarks) ASSERT_LT(b, lines) << "step " << step;
  for (std::uint64_t m : doc.modified_lines) ASSERT_LT(m, lines) << "step " << step;
  for (std::uint64_t m : doc.saved_lines) ASSERT_LT(m, lines) << "step " << step;
}

void run_script(unsigned seed) {
  Script rnd(seed);
  Model model;
  model.text = rnd.random_text(30);
  const std::u32string original = model.text;
  Document doc = Document::from_text(to_utf8(model.text), LineEnding::Lf, "UTF-8");
  for (std::uint64_t l = 0; l < line_count(doc); l += 2) doc.bookmarks.insert(l);
  model.saved_text = model.text;
  std::vector<std::u32string> undo_texts;  // the model's texts below each undo step
  std::vector<std::u32string> redo_texts;
  std::uint64_t revision_before = 0;

  auto committed = [&](std::size_t depth_before, const std::u32string& before) {
    if (doc.revision == revision_before) return;  // nothing was applied or recorded
    // A saved state deeper than the stack lay among the undone steps, which a new edit discards.
    // After a save at depth 5 and undoing to 3, an edit makes it unreachable for good, even once
    // the depth is 5 again.
    if (model.saved_depth > depth_before) model.saved_valid = false;
    redo_texts.clear();
    if (doc.undo_stack.size() > depth_before) undo_texts.push_back(before);
  };

  for (int step = 0; step < 160; ++step) {
    // The ranges below set the odds out of 20: 9 for replacing ranges, 2 for set_text, 3 for undo,
    // 2 for redo, and 1 each for saving, closing the group, beginning a group and ending one.
    std::size_t action = rnd.pick(20);
    std::size_t depth = doc.undo_stack.size();
    revision_before = doc.revision;
    std::u32string before = model.text;
    if (action < 9) {
      // Replace at up to four random ranges.
      std::vector<Selection> sels;
      for (std::size_t k = rnd.pick(4) + 1; k > 0; --k) {
        std::uint64_t a = rnd.pick(model.text.size() + 1);
        std::uint64_t b = std::min<std::uint64_t>(model.text.size(), a + rnd.pick(4));
        sels.push_back(rnd.pick(2) ? Selection{a, b} : Selection{b, a});
      }
      // Random ranges may overlap or come in any order; the replacement below needs them sorted
      // and apart.
      std::vector<Selection> ranges = normalize_selections(sels, 0).selections;
      std::vector<std::string> texts;
      std::vector<std::u32string> texts32;
      for (std::size_t i = 0; i < ranges.size(); ++i) {
        texts32.push_back(rnd.random_text(3));
        texts.push_back(to_utf8(texts32.back()));
      }
      auto kind = rnd.pick(3) ? TransactionKind::Typing : TransactionKind::Standalone;
      auto carets = replace_ranges(doc, kind, ranges, texts);
      ASSERT_TRUE(carets.has_value());
      // Goes from the last range to the first, because the ranges hold positions from before the
      // edit and a replacement shifts whatever follows it.
      for (std::size_t i = ranges.size(); i-- > 0;)
        model.text.replace(ranges[i].start(), ranges[i].end() - ranges[i].start(), texts32[i]);
      // A typing step merged into the top keeps the text below that step.
      committed(depth, before);
    } else if (action < 11) {
      std::u32string next = rnd.random_text(12);
      bool changed = set_text(doc, to_utf8(next), {{0, 0}});
      ASSERT_EQ(changed, next != model.text);
      model.text = next;
      if (changed) committed(depth, before);
    } else if (action < 14) {
      auto step_done = undo(doc);
      // Undo must succeed exactly when the model has a text to go back to.
      ASSERT_EQ(step_done.has_value(), !undo_texts.empty());
      if (step_done) {
        redo_texts.push_back(model.text);
        model.text = undo_texts.back();
        undo_texts.pop_back();
      }
    } else if (action < 16) {
      auto step_done = redo(doc);
      ASSERT_EQ(step_done.has_value(), !redo_texts.empty());
      if (step_done) {
        undo_texts.push_back(model.text);
        model.text = redo_texts.back();
        redo_texts.pop_back();
      }
    } else if (action < 17) {
      mark_saved(doc);
      model.saved_text = model.text;
      model.saved_depth = doc.undo_stack.size();
      model.saved_valid = true;
    } else if (action < 18) {
      doc.group_closed = true;
    } else if (action < 19) {
      begin_undo_group(doc);
    } else {
      // Read before the group is ended, since the call may change it.
      std::optional<std::size_t> start = doc.undo_group_start;
      end_undo_group(doc);
      // Fewer than two steps since the start leave nothing to join. With start 3 and depth 6,
      // steps 3 to 5 become one, the stack shrinks to 4 and undo_texts keeps its first four
      // entries.
      if (start && depth >= *start + 2) {
        // Steps start..depth-1 became one; the model keeps the text below the first of them.
        if (model.saved_depth > *start && model.saved_depth < depth) model.saved_valid = false;
        // A save at the group's end is still the top of the stack, whose depth is now start + 1.
        if (model.saved_depth == depth) model.saved_depth = *start + 1;
        undo_texts.resize(*start + 1);
      }
    }
    ASSERT_EQ(doc.undo_stack.size(), undo_texts.size()) << "step " << step;
    ASSERT_NO_FATAL_FAILURE(check_against_model(doc, model, step));
  }

  // The newest text the history holds: the bottom of the redo stack, or the current text.
  const std::u32string final_text = redo_texts.empty() ? model.text : redo_texts.front();
  while (undo(doc)) {
  }
  EXPECT_EQ(doc.text.to_string(), to_utf8(original));
  while (redo(doc)) {
  }
  EXPECT_EQ(doc.text.to_string(), to_utf8(final_text));
  doc.text.check_invariants();
}

TEST(HistoryModel, RandomEditScripts) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    // Stops at the first failing seed, which the trace above names in the message.
    ASSERT_NO_FATAL_FAILURE(run_script(seed));
  }
}

}  // namespace
}  // namespace penwright::doc
