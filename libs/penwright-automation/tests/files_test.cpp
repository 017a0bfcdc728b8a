// Macro collection and template files: the layout against Python's json.dumps, the refusals with
// their texts and positions, and byte mutations of valid files.
#include <random>

#include <gtest/gtest.h>

#include "penwright-automation/files.hpp"
#include "penwright-automation/macro_text.hpp"
#include "python_oracle.hpp"

namespace penwright::automation {
namespace {

using brisa::json::testing::hex;
using brisa::json::testing::run_python;

// A macro holds the parsed steps and not its source, so a later write builds the text again from
// the steps. The source given here has to be text that parse_macro accepts.
Macro stored_macro(std::string name, std::string_view source, std::optional<std::string> binding = std::nullopt,
                   OnFindFailure on = OnFindFailure::stop) {
  auto steps = parse_macro(source);
  EXPECT_TRUE(steps) << source;
  return Macro{std::move(name), std::move(*steps), std::move(binding), on};
}

// Folds a read into one string, "ok" or the refusal, so that a table row can state either outcome
// and one comparison checks it.
std::string macro_error(std::string_view text) {
  const auto read = read_macro_collection(text);
  return read ? "ok" : macro_file_error_text(read.error());
}

// Here the error is already the refusal text, while a macro collection's error has to go through
// macro_file_error_text first.
std::string templates_error(std::string_view text) {
  const auto read = read_templates(text);
  return read ? "ok" : read.error();
}

// Python's pretty form of the same JSON, members kept in order.
constexpr const char* redump = R"(
import sys, json
for line in open(sys.argv[1]):
    value = json.loads(bytes.fromhex(line.strip()).decode(), object_pairs_hook=lambda p: dict(p))
    print(json.dumps(value, indent=2, ensure_ascii=False).encode().hex())
)";

// Python parses each text and prints it again, so equal bytes mean that the writer's output was
// already in json.dumps form. The strings mix characters that JSON must escape, such as the quote,
// tab and 0x01, with ones that Python leaves raw here: é, 0x7F and the slash.
TEST(AutomationFiles, LayoutIsPythonsPrettyJsonAndReadsBack) {
  const std::vector<std::vector<Macro>> collections = {
      {},
      {stored_macro("Tidy \"é\"\t\x01\x7f/", "Copy\nIfSel\nSave\nEndIf\n", "Ctrl+T", OnFindFailure::continue_macro),
       stored_macro("b", "\"line\r\n\"", std::nullopt)},
  };
  TemplateSlots slots = default_template_slots();
  set_template_slot(slots, 0, Template{"", {}, ""});
  set_template_slot(slots, 3, Template{"Head", {TemplateScopeKind::language, "cpp"}, "// [FILE_NAME]\n^\b\f"});
  // Index 52 lies past the fifty slots of the default list. The body is U+2028, which json.dumps
  // leaves unescaped when ensure_ascii is off.
  set_template_slot(slots, 52, Template{"P", {TemplateScopeKind::project, ""}, "\xe2\x80\xa8"});
  std::vector<std::string> texts;
  for (const auto& c : collections) texts.push_back(write_macro_collection(c));
  texts.push_back(write_templates(slots));
  texts.push_back(write_templates(default_template_slots()));
  const auto python = run_python(redump, texts);
  // Fatal, because the loop below indexes python by the positions of texts.
  ASSERT_EQ(python.size(), texts.size());
  // Both sides are hex, since the script prints its result that way; line breaks inside a text
  // then cannot split its output line.
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(hex(texts[i]), python[i]) << texts[i];

  EXPECT_NE(texts[0].find("\"macros\": []"), std::string::npos);
  for (const auto& c : collections) EXPECT_EQ(read_macro_collection(write_macro_collection(c)), c);
  EXPECT_EQ(read_templates(write_templates(slots)), slots);
  const std::string empty = write_templates(default_template_slots());
  std::size_t nulls = 0;
  // Each search resumes one past the start of the last match, where just three spaces are left
  // before that null, so no slot is counted twice.
  for (std::size_t at = 0; (at = empty.find("    null", at)) != std::string::npos; ++at) ++nulls;
  EXPECT_EQ(nulls, 50u);
  EXPECT_NE(empty.back(), '\n');
}

// The rows also fix the order of the checks. Format "x" with a macro lacking its source reports
// the missing field, so the structure is judged before the format name. A repeated name is
// reported ahead of the unknown step "Bogus" in the same macro. Names are compared exactly: "A",
// "a" and "A " may stand together.
TEST(AutomationFiles, MacroCollectionRefusals) {
  // Columns count from one and point at the character where reading stopped. In the row with the
  // missing source, column 48 is the brace that closes the macro object; empty text gives column
  // 0.
  const struct {
    std::string text, error;
  } cases[] = {
      {"", "not a macro collection: EOF while parsing a value at line 1 column 0"},
      {"{}", "not a macro collection: missing field `format` at line 1 column 2"},
      {R"({"format":"x","version":1,"macros":[{"name":"a"}]})",
       "not a macro collection: missing field `source` at line 1 column 48"},
      {R"({"format":"x","version":1,"macros":[]})", "not a macro collection: unknown format x"},
      {R"({"format":"Penwright-macros","version":1,"macros":[]})", "not a macro collection: unknown format Penwright-macros"},
      {R"({"format":"penwright-macros","version":2,"macros":[]})",
       "macro collection version 2 is newer than this editor supports"},
      {R"({"format":"penwright-macros","version":-1,"macros":[]})",
       "not a macro collection: invalid value: integer `-1`, expected u32 at line 1 column 41"},
      {R"({"format":"penwright-macros","version":0,"macros":[]})", "ok"},
      {R"({"format":"tassa-macros","version":1,"macros":[{"name":"A","source":""},{"name":"a","source":""},{"name":"A ","source":""}]})",
       "ok"},
      {R"({"format":"penwright-macros","version":1,"macros":[{"name":"A","source":""},{"name":"A","source":""}]})",
       "two macros are named A"},
      {R"({"format":"penwright-macros","version":1,"macros":[{"name":" \u3000\t","source":""}]})", "a macro has no name"},
      {R"({"format":"penwright-macros","version":1,"macros":[{"name":"a","source":""},{"name":"a","source":"Bogus"},{"name":"c","source":"Bogus"}]})",
       "two macros are named a"},
      {R"({"format":"penwright-macros","version":1,"macros":[{"name":"m","source":"Copy now"}]})",
       "macro m: line 1: Copy: too many arguments"},
      {R"({"format":"penwright-macros","version":1,"macros":[{"name":"m","source":"","on_find_failure":"Stop"}]})",
       "not a macro collection: unknown variant `Stop`, expected `stop` or `continue` at line 1 column 99"},
      {R"({"format":"penwright-macros","version":1,"version":1,"macros":[]})",
       "not a macro collection: duplicate field `version` at line 1 column 50"},
      {R"({"format":"penwright-macros","version":1,"macros":[],"x":{"y":[1,{"z":null}]}} )", "ok"},
      {R"({"format":"penwright-macros","version":1,"macros":[],})", "not a macro collection: trailing comma at line 1 column 54"},
      {R"({"format":"penwright-macros","version":1,"macros":[]}x)",
       "not a macro collection: trailing characters at line 1 column 54"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(macro_error(text), error) << text;
}

TEST(AutomationFiles, MacroFieldsAreReadAndWrittenBack) {
  // The input differs on purpose from what is written back: an older format name, a null binding,
  // lower case steps, source as the last member and an unknown member "extra".
  const auto read = read_macro_collection(
      R"({"format":"tassa-macros","version":1,"macros":[{"name":"a","binding":null,"source":"copy\nsave"},)"
      R"({"name":"b","binding":"F5","on_find_failure":"continue","source":"","extra":[1]}]})");
  ASSERT_TRUE(read) << macro_file_error_text(read.error());
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0].binding, std::nullopt);
  EXPECT_EQ((*read)[0].on_find_failure, OnFindFailure::stop);
  EXPECT_EQ((*read)[1].binding, "F5");
  EXPECT_EQ((*read)[1].on_find_failure, OnFindFailure::continue_macro);
  // The writer puts its own format name, leaves out an absent binding, spells out the default
  // "stop" and drops "extra". The steps return as "Copy" and "Save", each ending in a line break,
  // and an empty macro keeps an empty source.
  EXPECT_EQ(write_macro_collection(*read),
            "{\n  \"format\": \"penwright-macros\",\n  \"version\": 1,\n  \"macros\": [\n    {\n      \"name\": \"a\",\n"
            "      \"on_find_failure\": \"stop\",\n      \"source\": \"Copy\\nSave\\n\"\n    },\n    {\n"
            "      \"name\": \"b\",\n      \"binding\": \"F5\",\n      \"on_find_failure\": \"continue\",\n"
            "      \"source\": \"\"\n    }\n  ]\n}");
}

TEST(AutomationFiles, TemplateFileRefusalsAndPadding) {
  // This prefix is 52 characters long, which explains the columns below: a lone "[" after it ends
  // at column 53, and the bracket after "[null," stands at column 59.
  const std::string head = R"({"format":"penwright-templates","version":1,"slots":)";
  // Unlike a macro collection, a template file with version 0 is refused. A slot with just a name
  // is refused for its body and not for its scope, because the scope may be left out.
  const struct {
    std::string text, error;
  } cases[] = {
      {head + "[{\"name\":\"a\",\"scope\":{\"kind\":\"language\"},\"body\":\"\"}]}",
       "missing field `value` at line 1 column 92"},
      {head + "[{\"name\":\"a\",\"scope\":{\"kind\":\"global\",\"value\":\"c\"},\"body\":\"\"}]}",
       "invalid type: string \"c\", expected unit variant TemplateScope::Global at line 1 column 101"},
      {head + "[{\"name\":\"a\",\"scope\":{\"kind\":\"Global\"},\"body\":\"\"}]}",
       "unknown variant `Global`, expected one of `global`, `language`, `project` at line 1 column 89"},
      {head + "[{\"name\":\"a\"}]}", "missing field `body` at line 1 column 65"},
      {R"({"format":"penwright-templates","version":2,"slots":[]})", "template file version 2 is not supported"},
      {R"({"format":"penwright-templates","version":0,"slots":[]})", "template file version 0 is not supported"},
      {R"({"format":"penwright-macros","version":1,"slots":[]})", "unknown format penwright-macros"},
      {head + "[null,]}", "trailing comma at line 1 column 59"},
      {head + "[", "EOF while parsing a list at line 1 column 53"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(templates_error(text), error) << text;

  // Three slots go in and fifty come out. Members may come in any order, even "value" before
  // "kind", and the unknown "x" and "y" are ignored.
  const auto three = read_templates(
      head + R"([null,{"body":"b","name":"n","x":1,"scope":{"value":"rs","kind":"language","y":2}},{"name":"g","body":""}]})");
  ASSERT_TRUE(three) << three.error();
  ASSERT_EQ(three->size(), 50u);
  EXPECT_EQ((*three)[1], (Template{"n", {TemplateScopeKind::language, "rs"}, "b"}));
  EXPECT_EQ((*three)[2]->scope.kind, TemplateScopeKind::global);
  // A scope left out on reading is written in full, and a global scope has no "value" member.
  EXPECT_NE(write_templates(*three).find("\"name\": \"g\",\n      \"scope\": {\n        \"kind\": \"global\"\n      },"),
            std::string::npos);
  // Padding only lengthens a short list: one null here and 59 from the loop make sixty, and sixty
  // are kept.
  std::string sixty = R"({"format":"tassa-templates","version":1,"slots":[null)";
  for (int i = 1; i < 60; ++i) sixty += ",null";
  EXPECT_EQ(read_templates(sixty + "]}")->size(), 60u);
}

// The check runs one way. What Python accepts is skipped, since well-formed JSON can still be
// refused for its fields or its steps.
TEST(AutomationFiles, MutatedFilesThatStrictPythonRefusesAreRefused) {
  TemplateSlots slots = default_template_slots();
  set_template_slot(slots, 1, Template{"Head \xc3\xa9", {TemplateScopeKind::language, "cpp"}, "a\n[TIME]^"});
  // The template text is cut inside its run of null slots and closed by hand, so it is still valid
  // JSON before mutation. Being shorter, it has more of its mutations land in the filled slot.
  const std::vector<std::string> seeds = {
      write_macro_collection({stored_macro("m \"q\"", "Copy\nLoop 2\nSave\nEndLoop\n", "F2"), stored_macro("n", "\"t\\x\"")}),
      write_templates(slots).substr(0, 400) + "null]}"};
  // The standard fixes the output of mt19937, and plain remainders are used instead of a
  // distribution, so a failing input comes back on every run.
  std::mt19937 random(11);
  std::vector<std::string> inputs;
  static const std::string bytes = std::string("{}[],:\"\\0123456789.eE+-ntrueflsa/ \t\n\r\x01\x7f\xc3\xa9\xed\xff", 38);
  for (int i = 0; i < 6000; ++i) {
    std::string text = seeds[i % 2];
    // One to three edits are made. The empty check protects the remainder by text.size() below
    // from a division by zero.
    for (int n = 1 + static_cast<int>(random() % 3); n > 0 && !text.empty(); --n) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = bytes[random() % bytes.size()]; break;
        case 1: text.erase(at, 1 + random() % 3); break;
        default: text.insert(at, 1, bytes[random() % bytes.size()]);
      }
    }
    inputs.push_back(std::move(text));
  }
  // Python's parser takes NaN and Infinity by default; parse_constant turns them into a
  // ValueError, so they count as bad here.
  const auto python = run_python(R"(
import sys, json
def constant(s):
    raise ValueError(s)
for line in open(sys.argv[1]):
    try:
        json.loads(bytes.fromhex(line.strip()).decode("utf-8"), parse_constant=constant)
        print("ok")
    except (ValueError, UnicodeError, RecursionError):
        print("bad")
)",
                                 inputs);
  ASSERT_EQ(python.size(), inputs.size());
  std::size_t refused = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (python[i] != "bad") continue;
    ++refused;
    // Even inputs grew from the macro seed and odd ones from the template seed, so the parity
    // picks the reader.
    const std::string error = i % 2 == 0 ? macro_error(inputs[i]) : templates_error(inputs[i]);
    // A position is required, not just any refusal: "unknown format x" or a repeated name carries
    // none and would show that the broken syntax had been passed over.
    EXPECT_NE(error.find(" at line "), std::string::npos) << hex(inputs[i]) << " " << error;
  }
  // Guards against an empty pass: more than 1500 of the 6000 inputs must have been broken enough
  // for Python to refuse them.
  EXPECT_GT(refused, inputs.size() / 4);
}

}  // namespace
}  // namespace penwright::automation
