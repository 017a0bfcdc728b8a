// The project file: reading with both kinds of default and the version refusal, the member
// reader's messages at every depth, the layout against Python's json.dumps, and byte mutations of
// valid files against a strict Python reader of the same records.
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include <brisa-json/writer.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <platform/testing/support.hpp>

#include "members.hpp"
#include "mutations.hpp"
#include "python_oracle.hpp"
#include "workspace/project.hpp"

namespace penwright::workspace {
namespace {

using namespace testing;
using brisa::json::testing::hex;
using brisa::json::testing::run_python;
using platform::testing::TempDir;

// Turns a reading into one text, so that successes and refusals can be compared alike.
std::string outcome(std::string_view text) {
  const auto read = parse_project(text);
  return read ? std::string("ok") : read.error();
}

Project parsed(std::string_view text) {
  auto read = parse_project(text);
  EXPECT_TRUE(read) << text << ": " << (read ? "" : read.error());
  // A refusal is reported above and an empty project handed back, so the calling test goes on to
  // its other checks.
  return read.value_or(Project{});
}

TEST(ProjectFile, ANewProjectIsWrittenAsTheExampleShows) {
  const auto [path, project] = project_file_name("/home/u/demo", "demo");
  EXPECT_EQ(path, "/home/u/demo/demo.zevararuzovar");
  EXPECT_EQ(project.file_path, path);
  EXPECT_EQ(project.project_folder, "/home/u/demo");
  // The text ends at the closing brace without a newline. The file's path and the project folder
  // are not written; loading sets them from where the file was found.
  EXPECT_EQ(*serialize_project(project),
            "{\n  \"version\": 1,\n  \"name\": \"demo\",\n  \"members\": [\n    {\n      \"kind\": \"folder\",\n"
            "      \"path\": \".\",\n      \"filter\": null,\n      \"recursive\": true\n    }\n  ],\n"
            "  \"filter\": \"*\",\n  \"exclude_hidden\": true,\n  \"language_override\": null,\n  \"session\": {\n"
            "    \"open\": [],\n    \"active\": 0,\n    \"active_open\": null\n  },\n  \"tags\": {\n    \"command\": \"ctags\",\n"
            "    \"args\": \"-R --fields=+n\",\n    \"output\": \"tags\"\n  },\n  \"backup_include\": []\n}");
}

TEST(ProjectFile, AbsentKeysTakeTheDefaultProjectsValuesButAbsentTagKeysAreEmpty) {
  Project empty = parsed("{}");
  // With no "tags" key at all the tags are those of the default project, while the next lines show
  // that a "tags" record with keys left out fills them with empty strings.
  EXPECT_EQ(empty, default_project());
  EXPECT_EQ(parsed(R"({"tags":{}})").tags, (TagOptions{"", "", ""}));
  EXPECT_EQ(parsed(R"({"tags":{"args":"-x"}})").tags, (TagOptions{"", "-x", ""}));
  // A record may also be written as an array, with its values taken by position; missing ones at
  // the end count as absent.
  EXPECT_EQ(parsed(R"({"tags":["c"]})").tags, (TagOptions{"c", "", ""}));
  EXPECT_EQ(parsed(R"({"session":[]})").session, ProjectSession{});
  // This is 2^64 - 1, the largest value the field holds; it must not pass through a floating-point
  // number, which would round it.
  EXPECT_EQ(parsed(R"({"session":{"active":18446744073709551615}})").session.active, UINT64_MAX);
  // A file of an older version: its `active` counted untitled tabs, so no file is taken as active.
  EXPECT_EQ(parsed(R"({"session":{"open":["a","b"],"active":1}})").session.active_open, std::nullopt);
  EXPECT_EQ(parsed(R"({"session":{"active_open":1}})").session.active_open, 1u);
  // An older version number is accepted and kept as it was read.
  EXPECT_EQ(parsed(R"({"version":0})").version, 0u);
  EXPECT_EQ(parsed(R"({"language_override":null})").language_override, std::nullopt);
  EXPECT_EQ(parsed(R"({"language_override":"rust"})").language_override, "rust");
  EXPECT_EQ(parsed(R"({"filter":"","exclude_hidden":false})").filter, "");
  // The member forms: "kind" anywhere, the array form, absent optional keys, unknown keys skipped.
  const std::vector<Member> members = {file("a"), folder("d"), folder("e", "*.c", false), group("g", {}),
                                       group("h", {file("x"), folder("y", std::nullopt, false)})};
  // Three spellings of the same five members. The second puts a repeated key inside an unknown
  // value, which is skipped without complaint, and the third has an unknown "kind" object beside
  // the real tag and ["folder","d"] with both optional values left out.
  for (const char* text : {
           R"({"members":[{"kind":"file","path":"a"},{"kind":"folder","path":"d"},)"
           R"({"recursive":false,"path":"e","filter":"*.c","kind":"folder"},{"kind":"group","name":"g","members":[]},)"
           R"({"name":"h","members":[{"path":"x","kind":"file"},{"kind":"folder","path":"y","filter":null,"recursive":false}],"kind":"group"}]})",
           R"({"members":[["file","a"],["folder","d",null],["folder","e","*.c",false],["group","g",[]],)"
           R"(["group","h",[["file","x"],["folder","y",null,false]]]],"other":[1,{"a":2,"a":3}]})",
           R"({"members":[{"kind":"file","path":"a","x":{"kind":1}},["folder","d"],["folder","e","*.c",false],)"
           R"({"kind":"group","name":"g","members":[],"members2":5},)"
           R"({"kind":"group","name":"h","members":[{"kind":"file","path":"x","q":[]},["folder","y",null,false]]}]})"})
    EXPECT_EQ(parsed(text).members, members) << text;
}

TEST(ProjectFile, RefusalsNameWhatWasWrongAndWhere) {
  struct Case {
    std::string text, error;
  };
  const std::string not_a = "Not a project file: ";
  // A column is that of the last character read. In {"version":-1} the colon is at 11, so -1 ends
  // at 13; a repeated key is refused at its closing quote, before its value. An object where a
  // list is wanted is refused before its brace, at 11 in {"members":{}}. For
  // {"members":[{"kind":"file"}]} the member ends at 27 and the missing path is reported at the
  // list's bracket, 28. A newer version and bad UTF-8 have texts of their own, without the prefix
  // or a position.
  const Case cases[] = {
      {"", not_a + "EOF while parsing a value at line 1 column 0"},
      {"\xef\xbb\xbf{}", not_a + "expected value at line 1 column 1"},
      {"{\"name\":\"\xe9\"}", "stream did not contain valid UTF-8"},
      {"{} x", not_a + "trailing characters at line 1 column 4"},
      {R"({"version":2})", "This project was saved by a newer version (format 2)"},
      {R"({"version":4294967295})", "This project was saved by a newer version (format 4294967295)"},
      {R"({"version":-1})", not_a + "invalid value: integer `-1`, expected u32 at line 1 column 13"},
      {R"({"version":1.0})", not_a + "invalid type: floating point `1.0`, expected u32 at line 1 column 14"},
      {R"({"version":null})", not_a + "invalid type: null, expected u32 at line 1 column 15"},
      {R"({"version":1,"version":1})", not_a + "duplicate field `version` at line 1 column 22"},
      {R"({"filter":null})", not_a + "invalid type: null, expected a string at line 1 column 14"},
      {R"({"session":null})", not_a + "invalid type: null, expected struct Session at line 1 column 15"},
      {R"({"session":{"open":[],"open":[]}})", not_a + "duplicate field `open` at line 1 column 28"},
      {R"({"session":[[],0,1,2]})", not_a + "trailing characters at line 1 column 20"},
      {R"({"tags":"ctags"})", not_a + "invalid type: string \"ctags\", expected struct TagOptions at line 1 column 15"},
      {R"({"tags":{"command":"a","command":"b"}})", not_a + "duplicate field `command` at line 1 column 32"},
      {R"({"backup_include":[1]})", not_a + "invalid type: integer `1`, expected path string at line 1 column 20"},
      {R"({"members":{}})", not_a + "invalid type: map, expected a sequence at line 1 column 11"},
      // A member at the top: tag errors where the tag is, the variant's own after the list's end check.
      {R"({"members":[{"kind":"Folder","path":"."}]})",
       not_a + "unknown variant `Folder`, expected one of `file`, `folder`, `group` at line 1 column 28"},
      {R"({"members":[{"kind":0}]})", not_a + "invalid type: integer `0`, expected variant identifier at line 1 column 21"},
      {R"({"members":[{"path":"a"}]})", not_a + "missing field `kind` at line 1 column 24"},
      {R"({"members":[{"kind":"file","kind":"file"}]})", not_a + "duplicate field `kind` at line 1 column 33"},
      {R"({"members":["file"]})", not_a + "invalid type: string \"file\", expected internally tagged enum Member at line 1 column 18"},
      {R"({"members":[[]]})", not_a + "missing field `kind` at line 1 column 14"},
      {R"({"members":"a"})", not_a + "invalid type: string \"a\", expected a sequence at line 1 column 14"},
      {R"({"members":[5]})", not_a + "invalid type: integer `5`, expected internally tagged enum Member at line 1 column 13"},
      {R"({"members":[{"kind":"file"}]})", not_a + "missing field `path` at line 1 column 28"},
      {R"({"members":[{"kind":"file","path":5} ]})", not_a + "invalid type: integer `5`, expected path string at line 1 column 38"},
      {R"({"members":[{"kind":"file","path":"a","path":"b"}, 1]})",
       not_a + "duplicate field `path` at line 1 column 49"},
      {R"({"members":[{"kind":"folder","path":"d","filter":1}]})",
       not_a + "invalid type: integer `1`, expected a string at line 1 column 52"},
      {R"({"members":[{"kind":"folder","path":"d","recursive":null}]})",
       not_a + "invalid type: null, expected a boolean at line 1 column 58"},
      {R"({"members":[{"kind":"group","name":"g"}]})", not_a + "missing field `members` at line 1 column 40"},
      {R"({"members":[{"kind":"group","members":[]}]})", not_a + "missing field `name` at line 1 column 42"},
      {R"({"members":[["file"]]})", not_a + "invalid length 0, expected struct variant Member::File with 1 element at line 1 column 21"},
      {R"({"members":[["folder"]]})",
       not_a + "invalid length 0, expected struct variant Member::Folder with 3 elements at line 1 column 23"},
      {R"({"members":[["group","g"]]})",
       not_a + "invalid length 1, expected struct variant Member::Group with 2 elements at line 1 column 26"},
      {R"({"members":[["file","a","b"]]})", not_a + "invalid length 2, expected 1 element in sequence at line 1 column 29"},
      {R"({"members":[["folder","a",null,true,1]]})",
       not_a + "invalid length 4, expected 3 elements in sequence at line 1 column 39"},
      // Inside a group every member is read from held values: the same messages, placed at the end
      // check of the top-level list.
      {R"({"members":[{"kind":"group","name":"g","members":[{"kind":"Folder"}]}]})",
       not_a + "unknown variant `Folder`, expected one of `file`, `folder`, `group` at line 1 column 70"},
      {R"({"members":[{"kind":"group","name":"g","members":[{"kind":0}]}, 1]})",
       not_a + "invalid type: integer `0`, expected variant identifier at line 1 column 62"},
      {R"({"members":[{"kind":"group","name":"g","members":[{"path":"a"}]}]})",
       not_a + "missing field `kind` at line 1 column 65"},
      {R"({"members":[{"kind":"group","name":"g","members":[{"kind":"file","kind":"x"}]}]})",
       not_a + "duplicate field `kind` at line 1 column 79"},
      {R"({"members":[{"kind":"group","name":"g","members":[[]]}]})", not_a + "missing field `kind` at line 1 column 55"},
      {R"({"members":[{"kind":"group","name":"g","members":["file"]}]})",
       not_a + "invalid type: string \"file\", expected internally tagged enum Member at line 1 column 59"},
      {R"({"members":[{"kind":"group","name":"g","members":{}}]})",
       not_a + "invalid type: map, expected a sequence at line 1 column 53"},
      {R"({"members":[["group","g",[["group","h",[{"kind":"file","path":"a","path":"a"}]]]]]})",
       not_a + "duplicate field `path` at line 1 column 82"},
      {R"({"members":[["group","g",[["group","h",[["folder"]]]]]]})",
       not_a + "invalid length 0, expected struct variant Member::Folder with 3 elements at line 1 column 55"},
      {R"({"members":[["group","g",[{"kind":"file","path":null}]]]})",
       not_a + "invalid type: null, expected path string at line 1 column 56"},
  };
  // The whole text is compared, position included, so a reader that finds the same fault at
  // another moment fails here.
  for (const auto& [text, error] : cases) EXPECT_EQ(outcome(text), error) << text;
}

TEST(ProjectFile, NestingIsLimitedInHeldGroupsAsAnywhere) {
  // 127 levels in all are read: the project, the list, then groups of one member each.
  const auto nested = [](int groups) {
    std::string text = R"({"members":)";
    // Each group adds two levels, the list it stands in and its own array, and 14 characters.
    for (int i = 0; i < groups; ++i) text += R"([["group","g",)";
    text += "[]";
    for (int i = 0; i < groups; ++i) text += "]]";
    return text + "}";
  };
  // The project, 62 groups of two levels and the innermost list make 126 levels, within the limit.
  EXPECT_EQ(outcome(nested(62)), "ok");
  // 63 groups make 128 levels. The text before the innermost list is 11 + 63 * 14 = 893
  // characters, so the bracket that goes too deep is at column 894.
  EXPECT_EQ(outcome(nested(63)), "Not a project file: recursion limit exceeded at line 1 column 894");
}

TEST(ProjectFile, LoadingNamesTheProjectAfterItsFileAndKeepsWhatTheFileSays) {
  TempDir dir;
  struct Case {
    std::string file, text, name;
  };
  // An absent or empty name is replaced by the file's name without its last extension, so
  // demo.old.zevararuzovar gives demo.old. A name that is nothing but a dot and a word has no
  // extension and stays whole. A name written in the file wins. The byte 0xFF becomes U+FFFD in
  // the project's name.
  const Case cases[] = {
      {"demo.zevararuzovar", "{}", "demo"},
      {"demo.old.zevararuzovar", "{}", "demo.old"},
      {".zevararuzovar", R"({"name":""})", ".zevararuzovar"},
      {"x.tassaproj", R"({"name":"Other"})", "Other"},
      {"caf\xc3\xa9\xff.zevararuzovar", "{}", "caf\xc3\xa9\xef\xbf\xbd"},
  };
  for (const auto& [name, text, want] : cases) {
    const auto loaded = load_project(dir.write(name, text));
    ASSERT_TRUE(loaded) << name << ": " << loaded.error();
    EXPECT_EQ(loaded->name, want);
    // The path keeps its raw bytes even where the name had to be repaired, or a later save would
    // go to another file.
    EXPECT_EQ(loaded->file_path, dir / name);
    EXPECT_EQ(loaded->project_folder, dir.path());
  }
  const auto bare = load_project("demo.zevararuzovar");
  // The system's own error comes through without the "Not a project file" prefix, which is kept
  // for faults in the text.
  EXPECT_EQ(bare.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(load_project(dir.path()).error(), "Is a directory (os error 21)");
  // Opening a fifo for reading can wait for a writer without end, and /dev/zero never reaches its
  // end. Both must therefore be refused by their type before any reading, also when the name is a
  // link to such a file.
  ASSERT_EQ(::mkfifo((dir / "fifo.zevararuzovar").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero.zevararuzovar");
  for (const char* name : {"fifo.zevararuzovar", "zero.zevararuzovar"})
    EXPECT_EQ(load_project(dir / name).error(), "not a regular file") << name;
  EXPECT_EQ(load_project(dir.write("bad.zevararuzovar", "{\"name\":\"\xe9\"}")).error(),
            "stream did not contain valid UTF-8");
}

TEST(ProjectFile, SavingReplacesTheFileWholeAndAFailedSaveLeavesItAsItWas) {
  TempDir dir;
  // The text holds an unknown key, has its member's keys in another order and leaves most settings
  // out, so the saved file must differ from it.
  const fs::path path = dir.write("p.zevararuzovar", R"({"name":"p","zzz":[1,2],"members":[{"path":"f","kind":"file"}]})");
  auto project = load_project(path);
  ASSERT_TRUE(project);
  ASSERT_TRUE(save_project(*project));
  const std::string saved = platform::testing::read_text(path);
  EXPECT_EQ(saved, *serialize_project(*project));
  EXPECT_EQ(saved.find("zzz"), std::string::npos);  // unknown keys are gone
  EXPECT_TRUE(saved.ends_with("\n}"));
  // The file's own path and folder are not part of the text, so they are copied over before the
  // projects are compared.
  Project back = parsed(saved);
  back.file_path = project->file_path;
  back.project_folder = project->project_folder;
  EXPECT_EQ(back, *project);

  // JSON text is UTF-8 and cannot carry this path.
  project->members.push_back(file(fs::path("bad\xff")));
  EXPECT_EQ(serialize_project(*project).error(), "path contains invalid UTF-8 characters");
  EXPECT_EQ(save_project(*project).error(), "path contains invalid UTF-8 characters");
  // The failure comes before the file is touched: the text is made in full first, and the old
  // contents are still there.
  EXPECT_EQ(platform::testing::read_text(path), saved);

  // The bad member is taken out so that the next failure can only come from the folder.
  project->members.pop_back();
  project->name = "changed";
  // The folder loses its write permission while the file keeps its own. Writing into the old file
  // would still work, so the refusal shows that a save needs to create a new entry beside it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
  const auto failed = save_project(*project);
  // The permission is given back before any check, since a failed ASSERT leaves the test and the
  // folder has to be removable.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
  // Root is not held back by permission bits, so for root the save may succeed and there is
  // nothing to check.
  if (::geteuid() != 0) {
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("cannot save " + path.string() + ": ")) << failed.error();
    EXPECT_EQ(platform::testing::read_text(path), saved);
  }
  // A missing folder is not created by the save.
  project->file_path = dir / "missing" / "p.zevararuzovar";
  EXPECT_TRUE(save_project(*project).error().starts_with("cannot save " + project->file_path.string() + ": "));
}

// A member as text, now and then wrong in one of many ways: kinds and values of every type, keys
// repeated, left out, unknown or holding nested values, the tag anywhere, groups to any depth.
std::string random_member(std::mt19937& random, int depth) {
  static const char* const wrong[] = {"null", "true", "0", "-1", "1.5", "[]", "{}", "[\"x\"]", "{\"k\":[1]}", "\"s\""};
  static const char* const kinds[] = {"\"file\"", "\"folder\"", "\"group\""};
  static const char* const bad_kinds[] = {"\"Folder\"", "0", "null", "{}"};
  // Only one member in six may have faults, because a project is refused for a single one and
  // holds many members. Each kind of fault is then drawn separately, so a member can have several
  // or none.
  const bool faulty = random() % 6 == 0;
  // Puts a value of some random type in place of the right one, which now and then is a right one
  // after all, such as null for a filter.
  const auto maybe_wrong = [&](std::string right) { return faulty && random() % 3 == 0 ? std::string(wrong[random() % std::size(wrong)]) : right; };
  // At depth 0 the group is left out of the choice, which ends the recursion.
  const std::size_t variant = random() % (depth > 0 ? 3 : 2);
  std::vector<std::string> fields;
  const auto list = [&] {
    std::string out = "[";
    // Up to two members. The length test puts a comma before each but the first, as only the
    // bracket is there at the start.
    for (int n = static_cast<int>(random() % 3); n > 0; --n) out += (out.size() > 1 ? "," : "") + random_member(random, depth - 1);
    return out + "]";
  };
  if (variant == 0) {
    fields.push_back("\"path\":" + maybe_wrong("\"a/b.c\""));
  } else if (variant == 1) {
    fields.push_back("\"path\":" + maybe_wrong("\"d\""));
    // The optional keys are left out half of the time, so the defaults are tried too.
    if (random() % 2) fields.push_back("\"filter\":" + maybe_wrong(random() % 2 ? "null" : "\"*.c\""));
    if (random() % 2) fields.push_back("\"recursive\":" + maybe_wrong(random() % 2 ? "true" : "false"));
  } else {
    fields.push_back("\"name\":" + maybe_wrong("\"g\""));
    fields.push_back("\"members\":" + maybe_wrong(list()));
  }
  // An unknown key is no fault in the object form, so members without faults get one as well, with
  // a value of any type.
  if (random() % 4 == 0) fields.push_back("\"other\":" + std::string(wrong[random() % std::size(wrong)]));
  // Leaving a field out tries the missing-field messages, and repeating one below tries the
  // duplicate-field messages.
  if (faulty && random() % 3 == 0 && !fields.empty()) fields.erase(fields.begin() + static_cast<long>(random() % fields.size()));
  if (faulty && random() % 3 == 0 && !fields.empty()) fields.push_back(fields[random() % fields.size()]);
  // The shuffle also decides which of several faults is met first, and so which message is
  // expected.
  std::shuffle(fields.begin(), fields.end(), random);
  const std::string kind = faulty && random() % 3 == 0 ? bad_kinds[random() % std::size(bad_kinds)] : kinds[variant];
  if (random() % 8 == 0) {  // the array form: the tag, then the values in their order
    std::string out = "[" + kind;
    // The text after the first colon is the value; no key holds a colon, so one inside a nested
    // value does no harm.
    for (const std::string& f : fields) out += "," + f.substr(f.find(':') + 1);
    return out + "]";
  }
  // The tag comes first three times in four and otherwise anywhere, even last, so that fields are
  // also met before the kind is known.
  fields.insert(random() % 4 ? fields.begin() : fields.begin() + static_cast<long>(random() % (fields.size() + 1)),
                "\"kind\":" + kind);
  // A second tag at the end must be refused although the member could already be read.
  if (faulty && random() % 4 == 0) fields.push_back("\"kind\":" + kind);
  std::string out = "{";
  for (const std::string& f : fields) out += (out.size() > 1 ? "," : "") + f;
  return out + "}";
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text. This matters because the padded replacement
  // contains the key it replaces and would otherwise be found again without end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(ProjectFile, MembersReadStraightFromTheTextGiveTheMessagesOfHoldingThem) {
  // A "kind" key written with an escape is the same key, but only the raw one is read straight
  // from the text; padding the raw key to the escape's length keeps every position alike.
  std::mt19937 random(4711);
  std::size_t refused = 0;
  for (int i = 0; i < 10'000; ++i) {
    std::string members = "[";
    // One to three members at the top, so a fault can also stand before or after good members.
    for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) members += (members.size() > 1 ? "," : "") + random_member(random, 4);
    const std::string text = R"({"name":"n","members":)" + members + "]}";
    const std::string straight = replaced(text, "\"kind\"", "\"kind\"     ");
    const std::string held = replaced(text, "\"kind\"", "\"\\u006bind\"");
    ASSERT_EQ(straight.size(), held.size());
    const auto a = parse_project(straight), b = parse_project(held);
    // First both must accept or both refuse; only then is there a pair of projects or a pair of
    // messages to compare.
    ASSERT_EQ(a.has_value(), b.has_value()) << held;
    if (a)
      EXPECT_EQ(a->members, b->members) << held;
    else
      ASSERT_EQ(a.error(), b.error()) << held;
    refused += !a.has_value();
  }
  // Between a fifth and four fifths must be refused. Outside these bounds the test would hardly
  // try one of the two outcomes and could pass without showing much.
  EXPECT_GT(refused, 2'000u);
  EXPECT_LT(refused, 8'000u);
}

// Python's pretty form of the same JSON, members kept in order.
constexpr const char* redump = R"(
import sys, json
for line in open(sys.argv[1]):
    value = json.loads(bytes.fromhex(line.strip()).decode())
    print(json.dumps(value, indent=2, ensure_ascii=False).encode().hex())
)";

// Up to five pieces that writers tend to treat differently: quotes, backslashes, control
// characters with and without a short escape, and DEL, the slash and U+2028, which Python leaves
// as they are here. Each piece is valid UTF-8, so any joining of them can be written.
std::string odd_text(std::mt19937& random) {
  static const char* const pieces[] = {"a", "\"", "\\", "\t", "\n", "\r", "\b", "\f", "\x01", "\x1b", "\x1f", "\x7f",
                                       "/", "\xc3\xa9", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xf0\x9f\x98\x80", " ", "C:\\x", "\xe4\xb8\xad"};
  std::string out;
  for (int n = static_cast<int>(random() % 6); n > 0; --n) out += pieces[random() % std::size(pieces)];
  return out;
}

// As with the member texts, depth 0 allows no group. No fault is built in, because these members
// must all be written and read back.
Member odd_member(std::mt19937& random, int depth) {
  switch (random() % (depth > 0 ? 3 : 2)) {
    case 0: return file(odd_text(random));
    case 1: {
      std::optional<std::string> filter;
      // Either no filter or some text, which may be empty; the two are written differently, as
      // null and "".
      if (random() % 2) filter = odd_text(random);
      return folder(odd_text(random), filter, random() % 2 == 0);
    }
    default: {
      std::vector<Member> members;
      for (int n = static_cast<int>(random() % 3); n > 0; --n) members.push_back(odd_member(random, depth - 1));
      return group(odd_text(random), std::move(members));
    }
  }
}

TEST(ProjectFile, TheLayoutIsPythonsPrettyJsonAndReadsBack) {
  std::mt19937 random(74);
  std::vector<Project> projects = {default_project(), project_file_name("/f", "demo").second};
  // Six groups in one another show the indentation growing, and the largest 64-bit numbers show
  // that they are written in full.
  Project deep;
  deep.version = 0;
  deep.session = {{"a", "C:\\b", "\xe2\x80\xa8"}, UINT64_MAX, UINT64_MAX};
  deep.tags = {"", "\"q\"", "\x01"};
  deep.language_override = "\xf0\x9f\x98\x80";
  deep.backup_include = {"x/y", "z"};
  deep.members = {group("1", {group("2", {group("3", {group("4", {group("5", {group("6", {file("f"), folder("d")})})})})})})};
  projects.push_back(deep);
  for (int i = 0; i < 60; ++i) {
    Project p;
    // Only 0 and 1 are used, since the reader refuses a newer version and the project could not be
    // read back.
    p.version = static_cast<std::uint32_t>(random() % 2);
    p.name = odd_text(random);
    p.filter = odd_text(random);
    p.exclude_hidden = random() % 2;
    if (random() % 2) p.language_override = odd_text(random);
    for (int n = static_cast<int>(random() % 4); n > 0; --n) p.members.push_back(odd_member(random, 6));
    for (int n = static_cast<int>(random() % 3); n > 0; --n) p.session.open.push_back(odd_text(random));
    // The largest value or an ordinary 32-bit one.
    p.session.active = random() % 2 ? UINT64_MAX : random();
    if (random() % 2) p.session.active_open = random();
    p.tags = {odd_text(random), odd_text(random), odd_text(random)};
    for (int n = static_cast<int>(random() % 3); n > 0; --n) p.backup_include.push_back(odd_text(random));
    projects.push_back(std::move(p));
  }
  std::vector<std::string> texts;
  // The result is used without a check because every text in these projects is valid UTF-8.
  for (const Project& p : projects) texts.push_back(*serialize_project(p));
  // The script decodes each input from hex, parses it and prints it again with an indent of two.
  // Hex keeps each text on one line, although the texts themselves hold newlines.
  const auto python = run_python(redump, texts);
  // The loop below indexes both lists together, so a missing answer has to end the test here.
  ASSERT_EQ(python.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Python starts from our own text, so this shows that the text is valid JSON and laid out
    // alike. It cannot show that the values are right; reading back and comparing with the first
    // project does that.
    EXPECT_EQ(hex(texts[i]), python[i]) << texts[i];
    Project back = parsed(texts[i]);
    // The second project has a path and a folder, which the text does not carry.
    back.file_path = projects[i].file_path;
    back.project_folder = projects[i].project_folder;
    EXPECT_EQ(back, projects[i]) << texts[i];
  }
}

// A strict reader of the project records: json.loads refusing what the data files' reader refuses
// (repeated known keys, number classes, lone surrogates, constants), then the records' own rules.
// Prints the project in the compact form with every default filled in, or "bad".
constexpr const char* strict_project = R"(
import sys, json
class Bad(Exception): pass
class Float(float): pass
class Pairs(tuple): pass
def integer(s):
    n = int(s)
    if s == "-0" or n > 18446744073709551615 or n < -9223372036854775808: return floating(s)
    return n
def floating(s):
    f = Float(s)
    if f in (float("inf"), float("-inf")): raise Bad()
    return f
def constant(s): raise Bad()
def text(v):
    if type(v) is not str: raise Bad()
    return v
def u32(v):
    if type(v) is not int or not 0 <= v < 4294967296: raise Bad()
    return v
def u64(v):
    if type(v) is not int or v < 0: raise Bad()
    return v
def boolean(v):
    if type(v) is not bool: raise Bad()
    return v
def opt_text(v):
    return None if v is None else text(v)
def opt_u64(v):
    return None if v is None else u64(v)
def texts(v):
    if type(v) is not list: raise Bad()
    for e in v:
        if type(e) is not str: raise Bad()
    return v
def fields(v, keys, readers, out):
    # A record's members by position (array form) or by key; known keys once each.
    if type(v) is list:
        if len(v) > len(keys): raise Bad()
        for k, e in zip(keys, v): out[k] = readers[k](e)
        return out
    if type(v) is not Pairs: raise Bad()
    seen = set()
    for k, e in v:
        r = readers.get(k)
        if r is None: continue
        if k in seen: raise Bad()
        seen.add(k)
        out[k] = r(e)
    return out
def members(v):
    if type(v) is not list: raise Bad()
    return [member(e) for e in v]
FILE = (("path",), 1, {"path": text})
FOLDER = (("path", "filter", "recursive"), 1, {"path": text, "filter": opt_text, "recursive": boolean})
GROUP = (("name", "members"), 2, {"name": text, "members": members})
KINDS = {"file": FILE, "folder": FOLDER, "group": GROUP}
def member(v):
    if type(v) is list:
        if not v or type(v[0]) is not str: raise Bad()
        kind, rest = v[0], v[1:]
    elif type(v) is Pairs:
        tags = [e for k, e in v if k == "kind"]
        if len(tags) != 1 or type(tags[0]) is not str: raise Bad()
        kind, rest = tags[0], Pairs(p for p in v if p[0] != "kind")
    else:
        raise Bad()
    shape = KINDS.get(kind)
    if shape is None: raise Bad()
    keys, required, readers = shape
    out = {"kind": kind, "filter": None, "recursive": True} if kind == "folder" else {"kind": kind}
    if type(rest) is list and len(rest) < required: raise Bad()
    fields(rest, keys, readers, out)
    for k in keys[:required]:
        if k not in out: raise Bad()
    return {"kind": kind, **{k: out[k] for k in keys}}
SESSION = (("open", "active", "active_open"), {"open": texts, "active": u64, "active_open": opt_u64})
TAGS = (("command", "args", "output"), {"command": text, "args": text, "output": text})
def session(v): return fields(v, *SESSION, {"open": [], "active": 0, "active_open": None})
def tags(v): return fields(v, *TAGS, {"command": "", "args": "", "output": ""})
KEYS = ("version", "name", "members", "filter", "exclude_hidden", "language_override", "session", "tags",
        "backup_include")
READERS = {"version": u32, "name": text, "members": members, "filter": text, "exclude_hidden": boolean,
           "language_override": opt_text, "session": session, "tags": tags, "backup_include": texts}
decoder = json.JSONDecoder(object_pairs_hook=Pairs, parse_int=integer, parse_float=floating, parse_constant=constant)
check = json.JSONEncoder(ensure_ascii=False).encode
dump = json.JSONEncoder(ensure_ascii=False, separators=(",", ":")).encode
out = []
for line in open(sys.argv[1], "rb"):
    try:
        raw = bytes.fromhex(line.strip().decode()).decode("utf-8")
        value = decoder.decode(raw)
        if "\\ud" in raw or "\\uD" in raw: check(value).encode()
        project = fields(value, KEYS, READERS, {"version": 1, "name": "", "members": [], "filter": "*",
                          "exclude_hidden": True, "language_override": None, "session": {"open": [], "active": 0, "active_open": None},
                          "tags": {"command": "ctags", "args": "-R --fields=+n", "output": "tags"}, "backup_include": []})
        if project["version"] > 1: raise Bad()
        out.append(dump({k: project[k] for k in KEYS}))
    except (Bad, ValueError, UnicodeError, RecursionError):
        out.append("bad")
sys.stdout.buffer.write(("\n".join(out) + "\n").encode())
)";

// The project's text in the compact form.
std::string compact(const Project& project) {
  std::string out;
  // The script's answer uses the same form, no blanks after commas or colons and no escapes for
  // characters outside ASCII, so the two can be compared as strings.
  EXPECT_TRUE(brisa::json::write_compact(out, [&](brisa::json::Writer& w) { write_project(w, project); }));
  return out;
}

// Whole words handed to the mutation, since changing single bytes would seldom make a known key or
// kind. -0 counts as a floating-point number and is refused where an integer is wanted. 4294967296
// is 2^32, one too many for the version but a fair value for the 64-bit fields.
constexpr const char* project_words[] = {"\"kind\"", "\"file\"", "\"folder\"", "\"group\"", "\"path\"",
                                         "\"members\"", "\"name\"", "null", "true", "[]", "{}", "\"version\"", "-0",
                                         "4294967296"};

TEST(ProjectFile, MutatedFilesAreReadExactlyAsAStrictPythonReaderReadsThem) {
  const std::vector<std::string> seeds = {
      R"({"version":1,"members":[{"kind":"file","path":"a"},{"path":"d","kind":"folder","filter":null},)"
      R"(["group","g",[["file","b"],{"kind":"folder","path":"c","recursive":false}]]],)"
      R"("session":{"open":["x"],"active":3,"active_open":0},"tags":{"command":"c"}})",
      R"({"name":"n\u00e9","filter":"*.c","exclude_hidden":false,"language_override":"r","session":[[],1],)"
      R"("tags":["a","b"],"backup_include":["p"],"members":[["folder",".","*",true]],"version":0})",
  };
  std::mt19937 random(7474);
  // The seeds go in unchanged as well, ahead of their mutations.
  std::vector<std::string> inputs = seeds;
  // The two seeds take turns, so each gives 50000 mutations.
  for (int i = 0; i < 100'000; ++i)
    inputs.push_back(brisa::json::testing::mutate(seeds[i % seeds.size()], random, project_words));
  // All inputs go to one run of the script, as starting Python for each of them would take far too
  // long.
  const auto python = run_python(strict_project, inputs);
  ASSERT_EQ(python.size(), inputs.size());
  std::size_t accepted = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const auto ours = parse_project(inputs[i]);
    // A refusal becomes "bad", the word the script prints, so one comparison covers both whether
    // the input is accepted and what was read from it. The two cannot be confused, as a project's
    // text begins with a brace. The messages are not compared here.
    const std::string got = ours ? compact(*ours) : "bad";
    // The hex comes first in the report, because a mutated input may hold bytes that do not print.
    ASSERT_EQ(got, python[i]) << hex(inputs[i]) << "\n" << inputs[i] << "\n" << (ours ? "" : ours.error());
    accepted += ours.has_value();
  }
  // Of the 100002 inputs more than 5000 must be accepted. If nearly all were refused, the test
  // would mostly compare "bad" with "bad".
  EXPECT_GT(accepted, inputs.size() / 20);
}

}  // namespace
}  // namespace penwright::workspace
