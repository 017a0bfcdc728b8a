// The monospace font list under a fontconfig setup of its own, compared with fc-list on the same setup.
#include "platform/monospace_fonts.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/testing/env_var.hpp"
#include "platform/testing/support.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

TEST(SystemMonospaceFonts, OneEntryPerFamilyAsFcListSeesThem) {
  const testing::TempDir dir;
  const fs::path fonts = dir / "fonts";
  fs::create_directories(fonts);
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
  for (const char* face : {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf",
                           "DejaVuSansMono-BoldOblique.ttf", "DejaVuSans.ttf"})
    fs::copy_file(dejavu / face, fonts / face);
  fs::copy_file("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", fonts / "NotoColorEmoji.ttf");
  // A collection whose second face is monospaced; named to sort before DejaVuSansMono.ttf.
  const fs::path collection = fonts / "AAA-pair.ttc";
  ASSERT_EQ(std::system((std::string(PENWRIGHT_SYSTEM_PYTHON) +
                         " -c 'import sys; from fontTools.ttLib import TTCollection, TTFont; c = TTCollection(); "
                         "c.fonts = [TTFont(sys.argv[1]), TTFont(sys.argv[2])]; c.save(sys.argv[3])' " +
                         (dejavu / "DejaVuSans.ttf").string() + " " + (dejavu / "DejaVuSansMono.ttf").string() + " " +
                         collection.string())
                            .c_str()),
            0);
  const fs::path conf = dir / "fonts.conf";
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                      << "<fontconfig><dir>" << fonts.string() << "</dir><cachedir>" << (dir / "cache").string()
                      << "</cachedir></fontconfig>\n";
  const testing::EnvVar config("FONTCONFIG_FILE", conf.c_str());

  const std::vector<MonospaceFontFile> list = system_monospace_fonts();
  EXPECT_EQ(list, (std::vector<MonospaceFontFile>{{"DejaVu Sans Mono", fonts / "DejaVuSansMono.ttf"}}));

  // fc-list on the same setup names that face, and also the faces the rules leave out.
  const std::string listed = run("FONTCONFIG_FILE=" + conf.string() + " " + PENWRIGHT_FC_LIST +
                                 " :spacing=mono family file index");
  EXPECT_NE(listed.find((fonts / "DejaVuSansMono.ttf").string() + ": DejaVu Sans Mono:index=0"), std::string::npos)
      << listed;
  EXPECT_NE(listed.find("Noto Color Emoji"), std::string::npos) << listed;
  EXPECT_NE(listed.find(collection.string() + ": DejaVu Sans Mono:index=1"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("DejaVuSans.ttf"), std::string::npos) << listed;

  // A face deleted after the cache was written drops out; the next upright face serves.
  fs::remove(fonts / "DejaVuSansMono.ttf");
  EXPECT_EQ(system_monospace_fonts(),
            (std::vector<MonospaceFontFile>{{"DejaVu Sans Mono", fonts / "DejaVuSansMono-Bold.ttf"}}));
  for (const char* face : {"DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf"})
    fs::remove(fonts / face);
  EXPECT_TRUE(system_monospace_fonts().empty());
}

}  // namespace
}  // namespace platform
