// The settings folder chain, the variable name, folder creation and the writability probe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fmt/format.h>
#include <map>
#include <unistd.h>

#include "brisa-settings/location.hpp"
#include "platform/testing/support.hpp"

namespace brisa::settings {
namespace {

using platform::testing::TempDir;
using platform::testing::write_text;

// Checks how the settings folder is chosen, described, created and probed. The Chain fixture
// replaces the machine's facts with a temporary folder and a map of variables, so the steps can be
// switched on without touching the real environment. The default-platform test does change the
// process environment and puts it back before it ends. The folder tests work on real directories,
// because permissions and leftover files are what they check.
TEST(SettingsEnvVarName, MapsEachCharacterOnce) {
  EXPECT_EQ(settings_env_var_name("penwright"), "PENWRIGHT_CONFIG_DIR");
  EXPECT_EQ(settings_env_var_name("my-app 2"), "MY_APP_2_CONFIG_DIR");
  EXPECT_EQ(settings_env_var_name("b\xC3\xA4r"), "B_R_CONFIG_DIR");  // ä is one character
  // The four-byte character gives one underscore; the second one belongs to the _CONFIG_DIR
  // suffix.
  EXPECT_EQ(settings_env_var_name("X\xF0\x9F\x98\x80"), "X__CONFIG_DIR");
}

// GoogleTest builds a new fixture for each test, so variables set in one test do not reach the
// next.
struct Chain : ::testing::Test {
  TempDir dir;
  std::map<std::string, std::string> env;
  // Each flag decides whether that folder is known at all; a folder left out stays nullopt, which
  // is how a step of the chain is skipped.
  SettingsPlatform platform_with(bool exe, bool roaming) {
    SettingsPlatform p;
    if (exe) p.executable_folder = dir / "bin";
    if (roaming) p.roaming_folder = dir / "roaming";
    // The map is looked up at the time of the call, so a test can build the platform once and
    // change env afterwards. Because the function holds this, the platform must not outlive the
    // fixture.
    p.environment = [this](const std::string& name) -> std::optional<std::string> {
      auto it = env.find(name);
      return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    return p;
  }
  SettingsLocation resolve(const SettingsPlatform& p, SettingsLocationRequest r = SettingsLocationRequest::Automatic) {
    return resolve_settings_location(r, "penwright", {"portable"}, "config", p);
  }
  // Only bin is created, since markers are placed in it. The roaming folder is never made, which
  // shows that resolving does not require the folder to exist.
  void SetUp() override { std::filesystem::create_directories(dir / "bin"); }
};

// Steps are added from the weakest to the strongest while the earlier ones stay in place, so each
// result also proves that the new step outranks those below it.
TEST_F(Chain, EachStepInTurn) {
  SettingsPlatform p = platform_with(true, true);
  SettingsLocation memory = resolve(p, SettingsLocationRequest::InMemory);
  EXPECT_EQ(memory.kind, SettingsLocationKind::InMemory);
  // No folder means nothing on disk, and this holds even though both folders are known to the
  // platform.
  EXPECT_FALSE(memory.folder);
  EXPECT_EQ(describe_settings_location(memory), "in memory only");

  // A folder named like the marker is no marker.
  std::filesystem::create_directories(dir / "bin" / "portable");
  SettingsLocation roaming = resolve(p);
  EXPECT_EQ(roaming.kind, SettingsLocationKind::PlatformDefault);
  EXPECT_EQ(*roaming.folder, dir / "roaming" / "penwright");
  EXPECT_EQ(describe_settings_location(roaming), "platform default");

  // The folder has to go first, as a file cannot be written under a name that a folder holds.
  std::filesystem::remove(dir / "bin" / "portable");
  write_text(dir / "bin" / "portable", "");
  SettingsLocation portable = resolve(p);
  EXPECT_EQ(portable.kind, SettingsLocationKind::PortableMarker);
  // The portable folder lies beside the executable and does not get the application's name
  // appended, unlike the roaming one.
  EXPECT_EQ(*portable.folder, dir / "bin" / "config");
  EXPECT_EQ(describe_settings_location(portable), "portable marker");

  env["PENWRIGHT_CONFIG_DIR"] = "relative/place";  // the variable wins over the marker, kept as written
  SettingsLocation variable = resolve(p);
  EXPECT_EQ(variable.kind, SettingsLocationKind::EnvironmentVariable);
  EXPECT_EQ(*variable.folder, std::filesystem::path("relative/place"));
  EXPECT_EQ(describe_settings_location(variable), "environment variable PENWRIGHT_CONFIG_DIR");

  // The marker file is still there, so an empty variable that was treated as unset would resolve
  // to the portable folder.
  env["PENWRIGHT_CONFIG_DIR"] = "";
  SettingsLocation isolated = resolve(p);
  EXPECT_EQ(isolated.kind, SettingsLocationKind::EnvironmentVariableEmpty);
  EXPECT_FALSE(isolated.folder);
  EXPECT_EQ(describe_settings_location(isolated), "PENWRIGHT_CONFIG_DIR is empty: isolated, nothing read or written");
}

TEST_F(Chain, WithoutRoamingFolderTheCurrentFolder) {
  SettingsLocation fallback = resolve(platform_with(false, false));
  EXPECT_EQ(fallback.kind, SettingsLocationKind::CurrentDirectoryFallback);
  EXPECT_EQ(*fallback.folder, std::filesystem::path(".") / "penwright");
  EXPECT_EQ(describe_settings_location(fallback), "fallback to current directory");
}

TEST(DefaultPlatform, RoamingFolderFromXdgThenHome) {
  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  // Copied into a string before the first setenv, because changing the variable can invalidate the
  // pointer that getenv returned.
  std::optional<std::string> saved = old_xdg ? std::optional<std::string>(old_xdg) : std::nullopt;
  setenv("XDG_CONFIG_HOME", "/some/where", 1);
  EXPECT_EQ(default_settings_platform().roaming_folder, std::filesystem::path("/some/where"));
  setenv("XDG_CONFIG_HOME", "", 1);
  const char* home = std::getenv("HOME");
  // Without HOME the expected path would depend on the password database, so the comparison is
  // skipped.
  if (home && *home) {
    EXPECT_EQ(default_settings_platform().roaming_folder, std::filesystem::path(home) / ".config");
  }
  if (saved)
    setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  // The restored environment is in place by now; these checks concern the executable's folder and
  // the lookup function, not the roaming folder.
  SettingsPlatform p = default_settings_platform();
  ASSERT_TRUE(p.executable_folder);
  EXPECT_TRUE(std::filesystem::exists(*p.executable_folder));
  EXPECT_EQ(p.environment("BRISA_SETTINGS_SURELY_UNSET_VARIABLE"), std::nullopt);
}

TEST(SettingsFolder, CreationAndProbe) {
  TempDir dir;
  ASSERT_TRUE(create_settings_folder(dir / "a" / "b"));
  // Creating a folder that already exists succeeds, as it has to when a program starts a second
  // time.
  ASSERT_TRUE(create_settings_folder(dir / "a" / "b"));
  ASSERT_TRUE(probe_settings_writable(dir / "a" / "b"));
  // What it makes is the user's alone; a folder already there keeps its mode.
  const auto mode = [](const std::filesystem::path& p) { return std::filesystem::status(p).permissions(); };
  EXPECT_EQ(mode(dir / "a"), std::filesystem::perms::owner_all);
  EXPECT_EQ(mode(dir / "a" / "b"), std::filesystem::perms::owner_all);
  // Group read is added by hand so that the next call has a mode it could wrongly reset while it
  // creates c inside.
  std::filesystem::permissions(dir / "a", std::filesystem::perms::owner_all | std::filesystem::perms::group_read);
  ASSERT_TRUE(create_settings_folder(dir / "a" / "c"));
  EXPECT_EQ(mode(dir / "a"), std::filesystem::perms::owner_all | std::filesystem::perms::group_read);
  // The probe succeeded above, so an empty folder shows that it removed its own file.
  EXPECT_TRUE(platform::testing::list_dir(dir / "a" / "b").empty());

  write_text(dir / "file", "x");
  // A regular file stands where a parent folder is needed, so creation has to fail.
  EXPECT_FALSE(create_settings_folder(dir / "file" / "sub"));

  // The name must match the one the probe builds from the process id. The probe then finds it
  // taken and reports AlreadyExists instead of overwriting the file.
  write_text(dir / "a" / "b" / fmt::format(".brisa-settings-probe-{}", getpid()), "");
  auto probe = probe_settings_writable(dir / "a" / "b");
  ASSERT_FALSE(probe);
  EXPECT_EQ(probe.error().kind, platform::ErrorKind::AlreadyExists);
}

}  // namespace
}  // namespace brisa::settings
