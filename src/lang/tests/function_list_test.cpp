// The function list: prefixes and their special rules line by line, the line cap, and ctags as a
// judge on simple C.
#include <cstdio>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lang/function_list.hpp"
#include "test_support.hpp"
#include "penwright_lang_tests_paths.hpp"

namespace penwright::lang {
namespace {

namespace fs = std::filesystem;

TEST(FunctionList, EntryTextPerLine) {
  struct Case {
    std::string_view id;
    std::string_view line;
    std::string_view text;
  };
  const Case cases[] = {
      {"rust", "pub fn main() {", "fn main"},
      {"rust", "impl Foo for Bar {", "impl Foo"},
      {"rust", "impl<T> Foo for T", ""},
      {"rust", "struct Point::", "struct Point"},
      {"rust", "myfn value()", ""},  // "fn " inside a word does not count, and it is the only try
      {"python", "    def method(self):", "def method"},
      {"python", "# def commented():", ""},
      {"python", "class A(B):", "class A"},
      {"python", "def __init__(self):", "def __init__"},
      {"go", "func main() {", "func main"},
      {"go", "func (r *T) Get() {", ""},
      {"java", "public static void main(String[] args) {", "main"},
      {"java", "public abstract void run();", ""},
      {"java", "public class App {", "class App"},
      {"java", "  private int count(List<String> a)  ", "count"},
      {"java", "public Widget(int x) ;", ""},
      {"csharp", "public void Run() {", "void Run"},
      {"c", "int main(void)", "main"},
      {"c", "static char *name(int x)", "name"},
      {"c", "Class::~Class() {", "Class::~Class"},
      {"c", "bool operator==(const A&) const {", ""},
      {"c", "    call(x);", ""},
      {"c", "if (x)", ""},
      {"c", "#define MAX(a, b) ((a) > (b) ? (a) : (b))", ""},
      {"c", "int foo (void)", ""},
      {"c", "int foo(void);", ""},
      {"c", "// int commented(void)", ""},
      {"c", "{ weird(x)", ""},
      {"shell", "build() {", "build"},
      {"shell", "build () {", ""},
      {"shell", "function deploy {", "function deploy"},
      {"shell", "# function hidden {", ""},
      {"sql", "CREATE TABLE users (", "create TABLE"},
      {"vb", "Sub Main()", "sub Main"},
      {"vb", "Public Function Area(r As Double) As Double", "function Area"},
      {"pascal", "PROCEDURE DoIt;", "procedure DoIt"},
      {"powershell", "Function Get-Thing {", "function Get"},
      {"ruby", "  def run(x)", "def run"},
      {"perl", "sub hello {", "sub hello"},
      {"lua", "local function t.f(a)", "function t.f"},
      {"javascript", "export default class A extends B {", "class A"},
      {"kotlin", "data class P(val x: Int)", "class P"},
      {"swift", "extension String {", "extension String"},
      {"php", "final class A {", "class A"},
      {"xml", "<function name=\"x\">", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(function_entry_text(language_by_id(c.id), c.line), c.text) << c.id << ": " << c.line;
}

// Lower-casing may change a text's length (İ grows from 2 to 3 bytes, the Kelvin sign shrinks from 3
// to 1), so the prefix is matched on the line itself, ignoring ASCII case only: the name is cut
// where the matched prefix really ends.
TEST(FunctionList, CaseInsensitivePrefixesAreCutFromTheLineItself) {
  const LanguageDef& vb = language_by_id("vb");
  EXPECT_EQ(function_entry_text(vb, "\u0130\u0130 = 1: Sub Main()"), "sub Main");
  EXPECT_EQ(function_entry_text(vb, "\u212A = 1: Function Foo()"), "function Foo");
  EXPECT_EQ(function_entry_text(vb, "x\u0130: Sub \u0130nit()"), "sub \u0130nit");
  EXPECT_EQ(function_entry_text(language_by_id("pascal"), "{\u212A\u212A} procedure Go;"), "procedure Go");
  // Only ASCII letters fold: the long s does not spell "sub ".
  EXPECT_EQ(function_entry_text(vb, "\u017Fub Main()"), "");
}

TEST(FunctionList, ListsLinesInOrderUpToTheCap) {
  std::vector<std::string> lines;
  for (int i = 0; i < 250000; ++i) lines.push_back(i % 1000 == 0 ? fmt::format("def f{}():", i) : "    pass");
  auto entries = function_list(language_by_id("python"), test::list_source(lines), lines.size());
  ASSERT_EQ(entries.size(), 200u);
  EXPECT_EQ(entries.front(), (FunctionEntry{0, "def f0"}));
  EXPECT_EQ(entries.back(), (FunctionEntry{199000, "def f199000"}));
  EXPECT_TRUE(function_list(language_by_id("markdown"), test::list_source(lines), lines.size()).empty());
}

struct Tag {
  std::string name;
  std::uint64_t line = 0;  // 0-based
  auto operator<=>(const Tag&) const = default;
};

std::set<Tag> ctags_tags(const fs::path& file, std::string_view kinds) {
  std::string command = fmt::format("ctags -x --language-force=C --c-kinds={} '{}'", kinds, file.string());
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  std::set<Tag> tags;
  std::istringstream in(output);
  std::string row;
  while (std::getline(in, row)) {
    std::istringstream fields(row);
    std::string name, kind;
    std::uint64_t line = 0;
    if (fields >> name >> kind >> line) tags.insert({name, line - 1});
  }
  return tags;
}

// Every function ctags finds in these simple files is listed at its line, and every entry listed is
// something ctags tags there.
TEST(FunctionList, SimpleCMatchesCtags) {
  if (std::system("ctags --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ctags is not installed";
  const LanguageDef& c = language_by_id("c");
  for (const char* name : {"shapes.c", "list.c"}) {
    fs::path file = fs::path(PENWRIGHT_LANG_FIXTURES) / "ctags" / name;
    auto lines = test::split_lines(test::read_file(file));
    std::set<Tag> ours;
    for (const FunctionEntry& e : function_list(c, test::list_source(lines), lines.size())) ours.insert({e.text, e.line});
    std::set<Tag> functions = ctags_tags(file, "f");
    std::set<Tag> everything = ctags_tags(file, "*");
    ASSERT_GE(functions.size(), 5u) << name;
    for (const Tag& t : functions) EXPECT_TRUE(ours.contains(t)) << name << ": " << t.name << " at " << t.line + 1;
    for (const Tag& t : ours) EXPECT_TRUE(everything.contains(t)) << name << ": " << t.name << " at " << t.line + 1;
  }
}

}  // namespace
}  // namespace penwright::lang
