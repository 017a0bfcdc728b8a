// Per-selection transforms: case changes (against Python's str methods) and Base64.
#include "commands/transforms.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "commands/case_map.hpp"
#include "commands/tests/oracle.hpp"
#include "editor/tests/fixture.hpp"

namespace penwright::commands {
namespace {

using editor::testing::make_scene;
using editor::testing::render;
using Transform = bool (*)(doc::Document&, editor::EditorView&);

// Runs the selection transforms on small scenes, where [ ] marks a selection and | a caret, and
// compares both the text and the selections afterwards. Further tests check the case functions
// directly, first against the output of a Python script for whole texts and for single characters,
// then against fixed results where inverting and capitalizing go their own way. The Python
// comparisons need python3 to be runnable from the shell.
struct TransformCase {
  const char* what;
  Transform transform;
  const char* before;
  const char* after;
};

TEST(Transforms, SelectionsTakeTheirNewText) {
  // Some rows change the length of the text. In "shifts add up" the selections 0-1 and 2-3 become
  // 0-2 and 3-5, because the first extra S pushes the second selection along. In the failing
  // decode, "/w==" is the byte FF, which is not UTF-8, so the selection is emptied and shrinks to
  // a caret.
  const TransformCase cases[] = {
      {"sharp s grows", uppercase_selections, "x[stra\xc3\x9f" "e]y", "x[STRASSE]y"},
      {"shifts add up", uppercase_selections, "[\xc3\x9f] [\xc3\x9f]", "[SS] [SS]"},
      {"final sigma", lowercase_selections, "[\xce\x9f\xce\x94\xce\x9f\xce\xa3]", "[\xce\xbf\xce\xb4\xce\xbf\xcf\x82]"},
      {"carets are dropped", uppercase_selections, "a|b|c[de]f|", "abc[DE]f"},
      {"contraction", capitalize_selections, "[don't]", "[Don'T]"},
      {"snake case", capitalize_selections, "[snake_case]", "[Snake_Case]"},
      {"leading digit", capitalize_selections, "[3RD place]", "[3rd Place]"},
      {"invert", invert_case_selections, "[HeLLo 123!]", "[hEllO 123!]"},
      {"encode", encode_selections_base64, "[foobar]", "[Zm9vYmFy]"},
      {"decode", decode_selections_base64, "[Zm9v\nYmFy]", "[foobar]"},
      {"decode failure empties", decode_selections_base64, "a[/w==]b", "a|b"},
  };
  for (const TransformCase& c : cases) {
    auto s = make_scene(c.before);
    // A failed decode also returns true, because emptying the selection is still an edit.
    ASSERT_TRUE(c.transform(s.doc, s.view)) << c.what;
    EXPECT_EQ(render(s), c.after) << c.what;
    // All selections of one call share a single undo step, even when several were replaced.
    EXPECT_EQ(s.doc.undo_stack.size(), 1u) << c.what;
  }
}

TEST(Transforms, BackwardSelectionEndsWithItsAnchorAtTheStart) {
  auto s = make_scene("ab");
  // The selection runs from 2 back to 0; afterwards it runs forward from 0 to 2, so its direction
  // is not kept.
  s.view.selections = {{2, 0}};
  ASSERT_TRUE(uppercase_selections(s.doc, s.view));
  EXPECT_EQ(s.view.selections, (std::vector<doc::Selection>{{0, 2}}));
}

// With nothing but carets, or in a read-only document, the transform returns false and leaves
// everything as it was. The carets stay here, while a call that does replace a selection drops
// them.
TEST(Transforms, NothingToDo) {
  auto carets = make_scene("a|b|c");
  EXPECT_FALSE(uppercase_selections(carets.doc, carets.view));
  EXPECT_EQ(render(carets), "a|b|c");
  auto read_only = make_scene("[ab]");
  read_only.doc.read_only = true;
  EXPECT_FALSE(uppercase_selections(read_only.doc, read_only.view));
  EXPECT_EQ(render(read_only), "[ab]");
}

TEST(Transforms, DecodeCheck) {
  struct Case {
    const char* text;
    bool decodes;
  };
  // Carets are ignored, so a scene with only a caret passes. One bad selection fails the whole
  // check, whether by a character outside the alphabet or by bytes that are not UTF-8. "w6k="
  // passes because it gives C3 A9, a valid two-byte character.
  for (Case c : {Case{"[Zm9v]|", true}, Case{"[Zm*9v]", false}, Case{"[Zm9v] [/w==]", false}, Case{"|", true},
                 Case{"[w6k=]", true}}) {
    auto s = make_scene(c.text);
    EXPECT_EQ(selections_decode_as_base64(s.doc, s.view), c.decodes) << c.text;
  }
}

TEST(CaseMap, WholeTextsAgreeWithPython) {
  const char* samples[] = {
      "Stra\xc3\x9f" "e \xce\x9f\xce\x94\xce\x9f\xce\xa3 \xce\x9f\xce\x94\xce\x9f\xce\xa3. "
      "\xce\xa3\xce\xb1 \xce\xa3",                         // final sigma at word ends only
      "\xc4\xb0stanbul \xc7\x85" "emal \xef\xac\x83 \xc5\x89",  // dotted I, title case, ligature, n-apostrophe
      "\xd5\xa5\xd6\x82 \xe1\xbe\xb3 \xe1\xba\x9e \xd0\x81\xd0\xbb\xd0\xba\xd0\xb0",
      "mixed ASCII 123 _-+ text",
  };
  // Each sample ends in NUL, including the last, so the script cuts off the empty piece after the
  // final one. It answers with upper and lower text in turn: four samples give eight pieces, and
  // sample i is found at 2i and 2i+1.
  std::string joined;
  for (const char* text : samples) joined += std::string(text) + '\0';
  testing::TempDir dir;
  auto file = dir.write("samples.txt", joined);
  auto script = dir.write("map.py", R"(
import sys
texts = open(sys.argv[1], encoding='utf-8').read().split('\0')[:-1]
sys.stdout.buffer.write(''.join(t.upper() + '\0' + t.lower() + '\0' for t in texts).encode())
)");
  testing::Output python = testing::run_shell("python3 " + testing::quoted(script) + " " + testing::quoted(file));
  ASSERT_TRUE(python.ok);
  std::vector<std::string> mapped;
  for (std::size_t from = 0, nul; (nul = python.text.find('\0', from)) != std::string::npos; from = nul + 1)
    mapped.push_back(python.text.substr(from, nul - from));
  ASSERT_EQ(mapped.size(), 2 * std::size(samples));
  for (std::size_t i = 0; i < std::size(samples); ++i) {
    EXPECT_EQ(to_upper_full(samples[i]), mapped[2 * i]) << samples[i];
    EXPECT_EQ(to_lower_full(samples[i]), mapped[2 * i + 1]) << samples[i];
  }
}

// Every assigned character with a case mapping, one per line: the character, its upper and lower
// mappings, and the inverted case by the Uppercase property.
constexpr const char* sweep_script = R"(
import sys, unicodedata
out = []
for cp in range(0x110000):
    if 0xD800 <= cp <= 0xDFFF: continue
    c = chr(cp)
    if unicodedata.category(c) == 'Cn': continue
    if c.upper() == c and c.lower() == c: continue
    out.append('\t'.join([c, c.upper(), c.lower(), c.lower() if c.isupper() else c.upper()]))
sys.stdout.buffer.write('\n'.join(out).encode())
)";

TEST(CaseMap, EveryCharacterAgreesWithPython) {
  testing::TempDir dir;
  auto script = dir.write("sweep.py", sweep_script);
  testing::Output sweep = testing::run_shell("python3 " + testing::quoted(script));
  ASSERT_TRUE(sweep.ok);
  std::istringstream lines(sweep.text);
  std::string line;
  std::size_t checked = 0, differing = 0;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    // Tab and newline have no case mapping, so the script skips them as characters and they can
    // serve as separators.
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    ASSERT_EQ(f.size(), 4u) << line;
    ++checked;
    bool same = to_upper_full(f[0]) == f[1] && to_lower_full(f[0]) == f[2] && invert_case_text(f[0]) == f[3];
    // Reports the first five differences by character and only counts the rest; the total is
    // checked after the loop.
    if (!same && ++differing <= 5) ADD_FAILURE() << "case mapping differs from Python for " << f[0];
  }
  // Without a lower limit, a script that printed nothing would pass with zero differences.
  EXPECT_GT(checked, 2000u);
  EXPECT_EQ(differing, 0u);
}

TEST(CaseMap, InvertCaseMapsEachCharacterAlone) {
  // Titlecase U+01C5 has no Uppercase property, so it takes its uppercase mapping; the micro sign
  // becomes capital mu.
  EXPECT_EQ(invert_case_text("Hello \xc7\x85 \xc3\x9f \xc2\xb5 123"), "hELLO \xc7\x84 SS \xce\x9c 123");
  EXPECT_EQ(invert_case_text("\xc4\xb0"), "i\xcc\x87");
  EXPECT_EQ(invert_case_text("\xce\x9f\xce\xa3"), "\xce\xbf\xcf\x83");  // never the final sigma
  EXPECT_EQ(invert_case_text(""), "");
}

TEST(CaseMap, CapitalizeIsPerCharacter) {
  EXPECT_EQ(capitalize_text("\xce\x9f\xce\x94\xce\x9f\xce\xa3"), "\xce\x9f\xce\xb4\xce\xbf\xcf\x83");  // no final sigma
  // The sharp s becomes SS, both letters capital. The literal is split because the a would
  // otherwise be read as part of the hex escape.
  EXPECT_EQ(capitalize_text("\xc3\x9f" "a"), "SSa");
  // A hyphen starts a new word but a digit does not, so the y after the 2 stays small.
  EXPECT_EQ(capitalize_text("hello-world x2y"), "Hello-World X2y");
  // The numeral is raised like a letter and counts as the start of the word, so the x after it
  // stays small.
  EXPECT_EQ(capitalize_text("\xe2\x85\xb0x"), "\xe2\x85\xa0x");  // small roman numeral one: alphabetic
}

}  // namespace
}  // namespace penwright::commands
