// What zenity is asked to show: extension normalisation, case-insensitive filters, start path, parent.
#include <brisa-dialogs/dialog_service.hpp>
#include <fnmatch.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace brisa::dialogs {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(NormalizeExtensions, DropsDotsLowersAndKeepsFirstOfEachAndNoEmpties) {
  EXPECT_THAT(normalize_extensions({"Rust", {".RS", "rs", "..Md", "", "."}}), ElementsAre("rs", "md"));
  // Full lower-casing: the sharp-s capital and Greek capitals fold; duplicates after folding go.
  EXPECT_THAT(normalize_extensions({"x", {"ẞ", "ΣΑ", ".σα", "TXT"}}), ElementsAre("ß", "σα", "txt"));
  EXPECT_THAT(normalize_extensions({"none", {}}), IsEmpty());
}

std::vector<std::string> filter_args(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  std::copy_if(args.begin(), args.end(), std::back_inserter(out),
               [](const std::string& a) { return a.starts_with("--file-filter="); });
  return out;
}

TEST(ZenityArguments, FiltersMatchWithoutRegardToCase) {
  const auto args = zenity_arguments(
      FileDialog(FileDialogKind::OpenFile).filter("Rust", {".RS", "rs", "..Md", "", "."}).filter("Any", {"*"}).filter(
          "Ä", {"Äb1"}),
      {});
  EXPECT_THAT(filter_args(args),
              ElementsAre("--file-filter=Rust | *.[rR][sS] *.[mM][dD]", "--file-filter=Any | *", "--file-filter=Ä | *.[äÄ][bB]1"));

  // The patterns against fnmatch(3), which reads globs as GTK's file chooser does.
  struct Case {
    const char* name;
    bool matches;
  };
  for (const Case& c : {Case{"main.RS", true}, Case{"main.rs", true}, Case{"main.Rs", true}, Case{"main.rsx", false},
                        Case{"mainrs", false}}) {
    EXPECT_EQ(fnmatch("*.[rR][sS]", c.name, 0) == 0, c.matches) << c.name;
  }
}

TEST(ZenityArguments, StartPathAndParent) {
  struct Case {
    FileDialog dialog;
    ParentWindow parent;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // An empty folder text starts in zenity's default folder.
      {FileDialog(FileDialogKind::OpenFile).set_folder(""), {}, {"--file-selection"}},
      {FileDialog(FileDialogKind::PickFolder).set_folder("/srv/data"),
       {},
       {"--file-selection", "--directory", "--filename=/srv/data/"}},
      {FileDialog(FileDialogKind::SaveFile).set_folder("/srv/").set_file_name("notes.txt").set_title("Save As"),
       {42, 7},
       {"--file-selection", "--save", "--confirm-overwrite", "--attach=42", "--title=Save As",
        "--filename=/srv/notes.txt"}},
      // Without a display handle the dialog is not parented.
      {FileDialog(FileDialogKind::SaveFile).set_file_name("a.md").set_file_name("b.md"),
       {42, std::nullopt},
       {"--file-selection", "--save", "--confirm-overwrite", "--filename=b.md"}},
  };
  for (const Case& c : cases) EXPECT_EQ(zenity_arguments(c.dialog, c.parent), c.expected);
}

}  // namespace
}  // namespace brisa::dialogs
