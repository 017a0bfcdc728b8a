// The letter case of a match carried over to its replacement, with the case mappings checked
// against Python's str.upper and str.lower (full mapping, final sigma).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "oracle.hpp"
#include "penwright-search/replace.hpp"

namespace penwright::search {
namespace {

// How the replacement is expected to come out; Python builds the text for each.
enum class Shape { Upper, Lower, Capitalised, AsTyped };

TEST(ApplyPreserveCase, FollowsTheMatchAndAgreesWithPython) {
  ASSERT_TRUE(testing::have_program("python3"));
  struct Case {
    std::string_view matched, replacement;
    Shape shape;
  };
  const Case cases[] = {
      {"HELLO", "world", Shape::Upper},
      {"Hello", "world", Shape::Capitalised},
      {"hello", "WORLD", Shape::Lower},
      {"H", "world", Shape::Capitalised},  // a lone capital capitalises
      {"x", "WoRlD", Shape::Lower},
      {"hELLO", "world", Shape::AsTyped},
      {"HeLLo", "world", Shape::AsTyped},
      {"123", "world", Shape::AsTyped},
      {"", "world", Shape::AsTyped},
      {"WORD2", "next-one", Shape::Upper},  // digits and punctuation play no part
      {"  Ab-c ", "xY z", Shape::Capitalised},
      {"HELLO", "straße", Shape::Upper},  // ß becomes SS
      {"Hi", "ßa", Shape::Capitalised},   // the first letter may become two
      {"hello", "ΟΔΟΣ ΣΟΦΟΣ", Shape::Lower},  // final sigma
      {"Hello", "ΟΔΟΣ", Shape::Capitalised},
      {"ΟΔΟΣ", "δρόμος", Shape::Upper},
      {"Όδος", "δρόμος", Shape::Capitalised},
      {"ÉTÉ", "garçon", Shape::Upper},
      {"世界", "world", Shape::AsTyped},    // letters with no case
      {"Hello世界", "world", Shape::Capitalised},
      {"Hello", "", Shape::Capitalised},
  };
  testing::TempDir dir;
  std::string program =
      "import sys\n"
      "def slurp(p): return open(p, encoding='utf-8', newline='').read()\n"
      "for i in range(int(sys.argv[1])):\n"
      "    d = sys.argv[2] + '/' + str(i)\n"
      "    s, shape = slurp(d + '.in'), slurp(d + '.shape')\n"
      "    out = {'U': s.upper(), 'L': s.lower(), 'C': s[:1].upper() + s[1:].lower(), 'T': s}[shape]\n"
      "    open(d + '.out', 'w', encoding='utf-8', newline='').write(out)\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    dir.write(std::to_string(i) + ".in", cases[i].replacement);
    dir.write(std::to_string(i) + ".shape", std::string(1, "ULCT"[static_cast<int>(cases[i].shape)]));
  }
  dir.write("oracle.py", program);
  ASSERT_EQ(testing::run_shell(fmt::format("python3 '{}' {} '{}'", dir.path("oracle.py"), std::size(cases),
                                           dir.path(""))), 0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(fmt::format("{} / {}", cases[i].matched, cases[i].replacement));
    EXPECT_EQ(apply_preserve_case(cases[i].matched, cases[i].replacement), dir.read(std::to_string(i) + ".out"));
  }
  // The plain cases, stated outright.
  EXPECT_EQ(apply_preserve_case("HELLO", "world"), "WORLD");
  EXPECT_EQ(apply_preserve_case("Hello", "world"), "World");
  EXPECT_EQ(apply_preserve_case("HELLO", "straße"), "STRASSE");
  EXPECT_EQ(apply_preserve_case("hello", "ΟΔΟΣ"), "\u03bf\u03b4\u03bf\u03c2");  // ends in final sigma
}

}  // namespace
}  // namespace penwright::search
