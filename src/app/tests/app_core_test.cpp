// The App's construction and blocks, active-document accessors, untitled documents, history and status.
#include <platform/testing/env_var.hpp>

#include "app/block.hpp"
#include "app/document_entry.hpp"
#include "app/tests/app_test_support.hpp"
#include "commands/catalog_parser.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "hex/hex_view.hpp"
#include "settings/store.hpp"

namespace penwright::app {
namespace {

using namespace testing;

// The settings folder is set before new_app runs, so the start does not depend on the settings of
// whoever runs the test. The tab count is an ASSERT because every later line reads the active
// entry and needs one to exist.
TEST(NewApp, StartsWithOneUnmodifiedUntitledDocument) {
  platform::testing::EnvVar config("PENWRIGHT_CONFIG_DIR", "");
  App app = new_app({}, std::nullopt);
  ASSERT_EQ(app.tabs->size(), 1u);
  const DocumentEntry* entry = active_document(app);
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->document.path);
  EXPECT_FALSE(document_is_modified(*entry));
  EXPECT_EQ(entry->document.encoding, "UTF-8");
  EXPECT_EQ(entry->document.line_ending, doc::LineEnding::Crlf);
  EXPECT_FALSE(app.catalog->empty());
  EXPECT_FALSE(app.status);
}

// Three starts share one settings folder that lists an existing and a missing file. With no
// arguments the list is used. "-r" alone turns the restore off, and "-r" with paths opens just
// those. Each App lives in its own block, so it is destroyed before the next one starts.
TEST(NewApp, RestoresTheSessionOnlyWithoutArguments) {
  TempDir dir;
  write_text(dir / "a.txt", "alpha\n");
  fs::create_directory(dir / "conf");
  write_text(dir / "conf" / "config.toml",
             "schema_version = 1\n\n[session]\nrestore_open_files = true\nopen_files = [\"" + (dir / "a.txt").string() +
                 "\", \"" + (dir / "gone" / "b.txt").string() + "\"]\n");
  platform::testing::EnvVar config("PENWRIGHT_CONFIG_DIR", (dir / "conf").c_str());
  {
    App app = new_app({}, std::nullopt);
    ASSERT_EQ(app.tabs->size(), 1u);  // the missing one is dropped without a word
    EXPECT_EQ(active_document(app)->document.path, dir / "a.txt");
    EXPECT_FALSE(app.status);
  }
  {
    // The flag alone counts as an argument: the listed a.txt stays closed although
    // restore_open_files is true, and the start falls back to an untitled document.
    App app = new_app({"-r"}, std::nullopt);
    ASSERT_EQ(app.tabs->size(), 1u);
    EXPECT_FALSE(active_document(app)->document.path);
    // Read-only applies to files named on the command line, so the untitled document stays
    // editable.
    EXPECT_TRUE(active_document(app)->document.read_only == false);
  }
  {
    // Command-line files open; the failure of one is the status.
    App app = new_app({"-r", (dir / "a.txt").string(), (dir / "gone" / "c.txt").string()}, std::nullopt);
    ASSERT_EQ(app.tabs->size(), 1u);
    // The file itself is writable here; the flag alone makes the document read-only.
    EXPECT_TRUE(active_document(app)->document.read_only);
    EXPECT_EQ(status_text(app), "Could not open " + (dir / "gone" / "c.txt").string() + ": No such file");
  }
}

// Each file of the last session opens once, in order, whatever path names it, and the tab of the
// last one listed is active, as when each opened by path.
TEST(NewApp, RestoresEachFileOfTheSessionOnceAndTheLastActive) {
  TempDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_text(dir / name, name);
  fs::create_directory(dir / "sub");
  fs::create_symlink(dir / "b.txt", dir / "link-to-b.txt");
  // A hard link is a second, equal name of the same file. Resolving paths can match the symbolic
  // link and the "sub/.." spelling, but not this one, so the comparison has to look at the file's
  // identity.
  fs::create_hard_link(dir / "c.txt", dir / "hard-c.txt");
  std::string listed;
  for (const fs::path& p : {dir / "a.txt", dir / "b.txt", dir / "link-to-b.txt", dir / "c.txt", dir / "hard-c.txt",
                            dir / "sub" / ".." / "a.txt", dir / "b.txt"})
    listed += (listed.empty() ? "\"" : ", \"") + p.string() + "\"";
  fs::create_directory(dir / "conf");
  write_text(dir / "conf" / "config.toml",
             "schema_version = 1\n[session]\nrestore_open_files = true\nopen_files = [" + listed + "]\n");
  platform::testing::EnvVar config("PENWRIGHT_CONFIG_DIR", (dir / "conf").c_str());
  App app = new_app({}, std::nullopt);
  std::vector<fs::path> shown;
  // A tab holds only the id of its document, so the path is looked up in the documents map.
  // value() throws if an untitled document slipped in among the restored ones.
  for (const editor::Tab& tab : *app.tabs) shown.push_back(app.documents->at(tab.document_id).document.path.value());
  // Seven listed paths name three files. The order is that of first mention, and the path shown is
  // the one listed first, not the link.
  EXPECT_EQ(shown, (std::vector<fs::path>{dir / "a.txt", dir / "b.txt", dir / "c.txt"}));
  // The list ends with b.txt, already open as the second tab, so that tab becomes active again
  // after c.txt.
  EXPECT_EQ(active_document(app)->document.path, dir / "b.txt");
  EXPECT_FALSE(app.status);
}

// A writer killed while its temporary file had a name, in a folder no later write looks into: the
// next start removes it, going by the list the killed run kept beside the settings.
TEST(NewApp, RemovesTheNamedTemporariesOfKilledRuns) {
  TempDir dir;
  fs::create_directories(dir / "conf/temporaries");
  fs::create_directory(dir / "docs");
  const std::string left = ".secret.txt.99999999-3.brisa_tmp";  // no process has that id
  write_text(dir / "docs" / left, "plaintext");
  write_text(dir / "docs/secret.txt.enc", "kept");
  // The list holds the folder's path ended by a zero byte. It is appended as a one-character
  // string because a "\0" literal would be read as a C string of length zero and add nothing.
  write_text(dir / "conf/temporaries/99999999.temps", (dir / "docs").string() + std::string(1, '\0'));
  platform::testing::EnvVar config("PENWRIGHT_CONFIG_DIR", (dir / "conf").c_str());
  App app = new_app({}, std::nullopt);
  // Comparing the whole listing checks both halves at once: the leftover is gone, and the file
  // beside it is untouched.
  EXPECT_EQ(platform::testing::list_dir(dir / "docs"), std::vector<std::string>{"secret.txt.enc"});
  EXPECT_FALSE(fs::exists(dir / "conf/temporaries/99999999.temps"));
}

// A value of the wrong type resets the settings but must not lose what the user wrote. The name of
// the kept copy is known only from the notice, so the test cuts it out of the status text and
// reads that file.
TEST(NewApp, ReportsSettingsThatCouldNotBeReadAndWhereTheFileIsKept) {
  TempDir dir;
  const std::string mine = "schema_version = 1\n[editor]\ntab_width = \"wide\"\n";
  write_text(dir / "config.toml", mine);
  platform::testing::EnvVar config("PENWRIGHT_CONFIG_DIR", dir.path().c_str());
  App app = new_app({}, std::nullopt);
  const std::string lead = "Some settings could not be read and were reset to their defaults. The file as it was is kept as ";
  const std::string text = status_text(app);
  // This has to stop the test on failure: the lengths subtracted below fit only when the text
  // holds the lead and a final full stop.
  ASSERT_TRUE(text.starts_with(lead) && text.ends_with(".")) << text;
  // What lies between the lead and the full stop is the path; the extra 1 taken off is that full
  // stop.
  const fs::path copy = text.substr(lead.size(), text.size() - lead.size() - 1);
  EXPECT_EQ(copy.parent_path(), dir.path());
  EXPECT_EQ(read_text(copy), mine);
  EXPECT_EQ(app.status->kind, StatusKind::Problem);
}

// A settings file from a newer build is kept as it is: the start-up notice must not claim a reset.
TEST(NewApp, ReportsSettingsThatCannotBeSavedThisSession) {
  TempDir dir;
  write_text(dir / "config.toml", "schema_version = 99\n");
  platform::testing::EnvVar config("PENWRIGHT_CONFIG_DIR", dir.path().c_str());
  App app = new_app({}, std::nullopt);
  EXPECT_EQ(status_text(app),
            "Settings cannot be saved this session: config.toml has schema version 99, newer than this build's 1");
  EXPECT_EQ(app.status->kind, StatusKind::Problem);
}

// Counts the values alive, to see when a Block releases its own.
struct Counted {
  static inline int alive = 0;
  // Only default construction adds one, while each destruction takes one away. A Block that copied
  // its value when moved would therefore end with the count below zero.
  Counted() { ++alive; }
  ~Counted() { --alive; }
  int value = 0;
};

// The inner block ends the life of a, b and c before the last check, so a value released twice or
// not at all shows in the final count.
TEST(Block, AMoveHandsOverTheSameValueAndEachValueIsReleasedOnce) {
  {
    Block<Counted> a;
    a->value = 7;
    // The address is kept so that the move can be shown to pass on the object itself, not an equal
    // one.
    const Counted* held = &*a;
    Block<Counted> b(std::move(a));
    EXPECT_EQ(&*b, held);
    Block<Counted> c;
    // One value came from a and now belongs to b, the other is c's own; a holds none.
    EXPECT_EQ(Counted::alive, 2);
    c = std::move(b);  // c's own value goes at once, as a field held by value would
    EXPECT_EQ(Counted::alive, 1);
    EXPECT_EQ(c->value, 7);
  }
  EXPECT_EQ(Counted::alive, 0);  // the moved-from blocks held nothing
}

// Encoding names match in any case, as "utf-16le" shows, and an unknown one gives UTF-8. Line
// endings match only in lower case: "crlf" gives Crlf, but "CRLF" is not recognised and gives Lf.
TEST(UntitledDocument, TakesEncodingAndLineEndingFromTheSettings) {
  struct Case {
    std::string encoding;
    std::string line_ending;
    std::string_view want_encoding;
    doc::LineEnding want_ending;
  } cases[] = {
      {"utf-16le", "cr", "UTF-16LE", doc::LineEnding::Cr},
      {"no-such-encoding", "CRLF", "UTF-8", doc::LineEnding::Lf},
      {"UTF-8", "crlf", "UTF-8", doc::LineEnding::Crlf},
  };
  for (const Case& c : cases) {
    App app = memory_app();
    // The settings are changed before the documents are made, since a new document takes its
    // values from them at that moment.
    app.settings->prefs.files.new_document_encoding = c.encoding;
    app.settings->prefs.files.default_line_ending = c.line_ending;
    app.settings->prefs.editor.grouped_undo = false;
    const std::size_t first = new_untitled_document(app);
    const std::size_t second = new_untitled_document(app);
    // The return value is the index of the new tab. A memory_app starts with no tabs, so the first
    // is 0, and the latest one becomes active.
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(app.active_tab, 1u);
    const doc::Document& document = active_document(app)->document;
    EXPECT_EQ(document.encoding, c.want_encoding) << c.encoding;
    EXPECT_EQ(document.line_ending, c.want_ending) << c.line_ending;
    EXPECT_FALSE(document.grouped_undo);
    EXPECT_FALSE(doc::is_modified(document));
  }
}

// The two indexes are treated differently: a pane index past the end falls back to the last pane,
// while a tab index past the end gives no document at all.
TEST(ActiveDocument, AbsentPastTheEndAndClampedToTheLastPane) {
  App app = memory_app();
  EXPECT_FALSE(active_document(app));
  EXPECT_FALSE(active_document_view(app));
  new_untitled_document(app);
  editor::Tab& tab = (*app.tabs)[0];
  tab.panes.push_back(tab.panes[0]);
  // Each pane has a cache at the same index, so both lists grow together.
  tab.pane_caches.emplace_back();
  tab.panes[1].selections = {doc::Selection{0, 0}};
  tab.panes[1].overwrite = true;
  // With two panes, 5 is clamped to 1. The overwrite flag set only on that pane tells which one
  // was picked.
  tab.active_pane_index = 5;
  auto view = active_document_view(app);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->view.overwrite);  // the second pane
  app.active_tab = 3;
  EXPECT_FALSE(active_document(app));
  app.active_tab = 0;
  app.documents->clear();  // a tab whose document is gone
  EXPECT_FALSE(active_document(app));
}

TEST(ActiveDocument, AddingAnEntryUnderAnExistingIdReplacesIt) {
  App app = memory_app();
  doc::Document first = doc::Document::from_text("one", doc::LineEnding::Lf, "UTF-8");
  // The id is read before the document is moved into the app.
  const std::uint64_t id = first.id;
  add_document_tab(app, std::move(first));
  // This flag belongs to the entry, not to its document. Finding it false later shows that the
  // whole entry was replaced and not just the text inside it.
  app.documents->at(id).hex_mode = true;
  doc::Document again = doc::Document::from_text("two", doc::LineEnding::Lf, "UTF-8");
  again.id = id;
  add_document_tab(app, std::move(again));
  EXPECT_EQ(app.documents->size(), 1u);
  EXPECT_FALSE(app.documents->at(id).hex_mode);
  EXPECT_EQ(app.documents->at(id).document.text.to_string(), "two");
}

// An entry is a document id and a caret position. A push equal to the newest entry is skipped, a
// push empties the forward list, and the oldest entries go once there are more than 100.
TEST(NavigationHistory, SkipsRepeatsKeeps100AndClearsForward) {
  App app = memory_app();
  push_navigation_history(app);  // no tab: nothing
  EXPECT_TRUE(app.back_history.empty());
  add_document_tab(app, doc::Document::from_text(std::string(200, 'x'), doc::LineEnding::Lf, "UTF-8"));
  const std::uint64_t id = active_id(app);
  // Seeded by hand, so that there is something for the push to clear.
  app.forward_history.push_back({id, 7});
  push_navigation_history(app);
  push_navigation_history(app);
  EXPECT_EQ(app.back_history, (std::vector<NavigationEntry>{{id, 0}}));
  EXPECT_TRUE(app.forward_history.empty());
  // Positions 1 to 150 follow the 0 already stored, which makes 151 entries. The cap drops the
  // oldest 51, positions 0 to 50, and leaves 51 to 150.
  for (std::uint64_t p = 1; p <= 150; ++p) {
    (*app.tabs)[0].panes[0].selections = {doc::Selection{0, p}};
    push_navigation_history(app);
  }
  ASSERT_EQ(app.back_history.size(), 100u);
  EXPECT_EQ(app.back_history.front().position, 51u);
  EXPECT_EQ(app.back_history.back().position, 150u);
}

TEST(Status, DeadlinesAndReplacement) {
  App app = memory_app();
  // The clock is read on both sides of the call. The deadline is 8 seconds after some moment in
  // between, so these two readings bound it without a tolerance.
  const auto before = std::chrono::steady_clock::now();
  set_status(app, "first", StatusKind::Problem);
  const auto after = std::chrono::steady_clock::now();
  EXPECT_GE(app.status->deadline, before + std::chrono::seconds(8));
  EXPECT_LE(app.status->deadline, after + std::chrono::seconds(8));
  // A later status replaces the earlier one even when that was a problem with time left, and its
  // own shorter 4 seconds count from now.
  set_status(app, "second", StatusKind::Information);
  EXPECT_EQ(app.status->text, "second");
  EXPECT_EQ(app.status->kind, StatusKind::Information);
  EXPECT_LE(app.status->deadline, std::chrono::steady_clock::now() + std::chrono::seconds(4));
  EXPECT_GE(app.status->deadline, after + std::chrono::seconds(4));
}

// Characters are counted, not bytes: C3 A9 is one character in two bytes, and the four-byte emoji
// plus z makes two. Only a count of 1 takes the singular, so 0 reads "characters".
TEST(Status, CopiedTextCountsCharacters) {
  struct Case {
    std::string_view text;
    std::string_view status;
  } cases[] = {{"a", "Copied 1 character"},
               {"\xC3\xA9", "Copied 1 character"},
               {"ab", "Copied 2 characters"},
               {"", "Copied 0 characters"},
               {"\xF0\x9F\x98\x80z", "Copied 2 characters"}};
  for (const Case& c : cases) EXPECT_EQ(copied_text_status(c.text), c.status) << c.text;
}

// An entry is modified when its hex undo depth differs from the depth at the last sync, or when
// its document says so itself.
TEST(Modified, HexEditsCountUntilSaved) {
  App app = memory_app();
  new_untitled_document(app);
  DocumentEntry& entry = active_entry(app);
  entry.hex_view = hex::new_hex_view({1, 2, 3});
  EXPECT_FALSE(document_is_modified(entry));
  entry.hex_view->caret = 1;
  hex::write_bytes_at_caret(*entry.hex_view, {9});
  EXPECT_TRUE(document_is_modified(entry));
  entry.document.forced_modified = true;
  // Setting the synced depth to the current one is what makes the hex edit count as saved. From
  // here only forced_modified can keep the entry modified.
  entry.hex_view->synced_depth = entry.hex_view->undo.size();
  EXPECT_TRUE(document_is_modified(entry));
}

}  // namespace
}  // namespace penwright::app
