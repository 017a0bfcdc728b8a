// Tool lists, placeholders, quoting read back by /bin/sh, argument lines split like dash, and
// launches prepared in both modes.
#include <gtest/gtest.h>

#include <platform/process.hpp>

#include <random>

#include "penwright-automation/tool_launch.hpp"

namespace penwright::automation {
namespace {

// Sets only what a launch needs; the name stays as ToolSpec leaves it.
ToolSpec tool(std::string command, std::string args = {}, ToolMode mode = ToolMode::executable,
              std::string working_dir = {}) {
  ToolSpec t;
  t.command = std::move(command);
  t.args = std::move(args);
  t.mode = mode;
  t.working_dir = std::move(working_dir);
  return t;
}

ToolSpec named_tool(const char* name) {
  ToolSpec t;
  t.name = name;
  return t;
}

// Folds success into "ok", so one string comparison covers both whether a call failed and why.
std::string error_text(const auto& result) { return result ? "ok" : format_tool_error(result.error()); }

ToolList tools_named(std::initializer_list<const char*> names) {
  ToolList list;
  for (const char* name : names) list.tools.push_back(named_tool(name));
  return list;
}

std::vector<std::string> names_of(const ToolList& list) {
  std::vector<std::string> out;
  for (const ToolSpec& t : list.tools) out.push_back(t.name);
  return out;
}

using Names = std::vector<std::string>;

TEST(ToolList, SlotOperations) {
  // Indexes count from 0, but the message for a missing slot counts from 1, so index 3 is reported
  // as slot 4.
  ToolList list = tools_named({"a", "b", "c"});
  EXPECT_EQ(error_text(tool_at(list, 3)), "no tool is configured for tool slot 4");
  EXPECT_EQ(tool_at(list, 1)->name, "b");
  // Names are compared with regard to case: "B" does not find "b".
  EXPECT_EQ(error_text(tool_named(list, "B")), "no tool is configured for B");
  // The second number is the tool's place after the move: taking "a" out and putting it at 2
  // leaves b, c, a. Either index being equal to the size is refused, and the list stays as it was.
  EXPECT_TRUE(move_tool(list, 0, 2));
  EXPECT_EQ(names_of(list), (Names{"b", "c", "a"}));
  EXPECT_FALSE(move_tool(list, 0, 3));
  EXPECT_FALSE(move_tool(list, 3, 0));
  EXPECT_EQ(names_of(list), (Names{"b", "c", "a"}));
  list.tools[1].command = "lint";
  // The copy goes directly after its source with " copy" added to the name, and keeps the other
  // fields, here the command.
  EXPECT_TRUE(duplicate_tool(list, 1));
  EXPECT_FALSE(duplicate_tool(list, 4));
  EXPECT_EQ(names_of(list), (Names{"b", "c", "c copy", "a"}));
  EXPECT_EQ(list.tools[2].command, "lint");
  // An index past the end appends, where moving, duplicating and removing would refuse it.
  insert_tool(list, 99, named_tool("z"));
  insert_tool(list, 0, named_tool("y"));
  EXPECT_EQ(names_of(list), (Names{"y", "b", "c", "c copy", "a", "z"}));
  // The removed tool is handed back to the caller.
  EXPECT_EQ(remove_tool(list, 2)->name, "c");
  EXPECT_FALSE(remove_tool(list, 5));
  EXPECT_EQ(tool_named(list, "c copy")->command, "lint");
  EXPECT_TRUE(tool_uses_modify(tool("", "x %modify%")));
  // Without the closing percent sign this is ordinary text and asks for no prompt.
  EXPECT_FALSE(tool_uses_modify(tool("", "%modify")));
}

TEST(ToolPlaceholders, ExpandAndQuote) {
  const ToolContext both{"/home/u/My Files/a.tar.gz", "/work/proj/site.pwproj"};
  const ToolContext none{};
  // A null context selects the Makefile context declared below the table.
  struct Case {
    std::string text;
    const ToolContext* context;
    bool quote;
    std::string expected;
  };
  // The longest placeholder wins, so "%rpx" is %rp followed by x. With quoting on, each value is
  // quoted by itself and the text around it is left alone; the shell joins neighbouring pieces
  // such as '/home/u/My Files/'a.tar into one word. An empty value becomes '' so that it still
  // counts as a word. "%%" is consumed first, which makes "%%f" a plain "%f".
  const Case cases[] = {
      {"%f|%p|%n|%e", &both, false, "/home/u/My Files/a.tar.gz|/home/u/My Files/|a.tar|.gz"},
      {"%r|%rp|%rn|%rpx", &both, false, "/work/proj/site.pwproj|/work/proj/|site|/work/proj/x"},
      {"-w %f", &both, true, "-w '/home/u/My Files/a.tar.gz'"},
      {"%p%n", &both, true, "'/home/u/My Files/'a.tar"},
      {"100%% %x %", &none, false, "100% %x %"},
      {"%%f %modify%done", &none, true, "%f done"},
      {"%e", nullptr, false, ""},
      {"%n%e", nullptr, true, "Makefile''"},
      {"%e", &both, false, ".gz"},
      {"%n", &none, false, "%n (the document has no file) has no value here"},
      {"ok %rn", &none, false, "%rn (no project is open) has no value here"},
  };
  const ToolContext makefile{"/src/Makefile", std::nullopt};
  for (const Case& c : cases) {
    const auto got = expand_tool_command(c.text, c.context ? *c.context : makefile, c.quote);
    // The table holds either the expanded text or the error, whichever is expected.
    EXPECT_EQ(got ? *got : format_tool_error(got.error()), c.expected) << c.text;
  }
  const ToolContext dotted{"/a/notes.", std::nullopt};
  EXPECT_EQ(*expand_tool_command("%n|%e", dotted, false), "notes|.");
  // A separator is added only where one is lacking.
  EXPECT_EQ(folder_with_separator("/a/b/"), "/a/b/");
  EXPECT_EQ(folder_with_separator("/a/b"), "/a/b/");
}

// What /bin/sh makes of each quoted value, read back through printf.
std::vector<std::string> shell_words(const std::vector<std::string>& values) {
  // printf repeats its format for each argument and ends each with a NUL. An argument cannot
  // contain that byte, so values with line breaks or spaces can be told apart.
  std::string line = "printf '%s\\0'";
  for (const std::string& v : values) line += " " + quote_for_shell(v);
  const auto run = platform::run_capture("/bin/sh", {"-c", line});
  EXPECT_TRUE(run && run->exit_status == 0);
  std::vector<std::string> words;
  if (!run) return words;
  // Cuts the output at each NUL; two in a row give an empty word, which is how an empty value
  // comes back.
  for (std::size_t from = 0, nul; (nul = run->output.find('\0', from)) != std::string::npos; from = nul + 1)
    words.push_back(run->output.substr(from, nul - from));
  return words;
}

TEST(ToolQuoting, ShellReadsBackEveryValue) {
  // A value made only of harmless characters stays unquoted, which keeps command lines readable.
  EXPECT_EQ(quote_for_shell("/usr/bin/a-b_c.d+e=f:g,h@i"), "/usr/bin/a-b_c.d+e=f:g,h@i");
  EXPECT_EQ(quote_for_shell(""), "''");
  // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one is added
  // and a new one is opened.
  EXPECT_EQ(quote_for_shell("it's"), "'it'\\''s'");
  EXPECT_EQ(quote_for_shell("a\\b"), "'a\\b'");
  // The values below try to create this file by command substitution. Removing it first keeps a
  // leftover from an earlier run from failing the test.
  const std::filesystem::path marker = std::filesystem::temp_directory_path() / "penwright-quote-pwned";
  std::filesystem::remove(marker);
  std::vector<std::string> values = {"notes $(touch " + marker.string() + ").txt", "`touch " + marker.string() + "`",
                                     "$HOME", "a\r\nb\n", "", "'", "\\", "\"x\" y", "é ü 日本", "*", "~", "-n"};
  // A fixed seed, and % in place of a distribution, give the same values on each run and with each
  // standard library, so a failure can be repeated.
  std::mt19937 random(49);
  const std::vector<std::string> pieces = {"a", " ", "'", "\"", "$", "`", "\\", "\n", "\r", "é", "€", "😀", "(", ";",
                                           "|", "&", "*", "?", "!", "#", "{", "}", "~", "\t", "%"};
  for (int i = 0; i < 300; ++i) {
    std::string value;
    for (int n = static_cast<int>(random() % 8); n > 0; --n) value += pieces[random() % pieces.size()];
    values.push_back(value);
  }
  EXPECT_EQ(shell_words(values), values);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ToolArguments, SplitLikeDash) {
  std::mt19937 random(4949);
  // Without $, wildcards, operators or line breaks, dash does nothing here but split words and
  // remove quotes, and each answer fits on one line.
  const char alphabet[] = {'a', 'b', ' ', '\t', '\'', '"', '\\'};
  std::vector<std::string> lines = {"-w 'My Files/a.txt'", "'' \"\"", "a\\ b \"c\\\"d\\e\" '\\x'", "é\\é", "  "};
  for (int i = 0; i < 400; ++i) {
    std::string line;
    for (int n = static_cast<int>(random() % 12); n > 0; --n) line += alphabet[random() % sizeof alphabet];
    while (line.ends_with('\\')) line.pop_back();
    // The lines that reach this point no longer end in a backslash; that case is checked by itself
    // at the end of the test.
    lines.push_back(line);
  }
  // One line per positional parameter; each gives "bad" or "ok" and its words after \001 each.
  std::vector<std::string> args = {"-c", R"(for line in "$@"; do
  if command eval "set -- $line" 2>/dev/null; then
    printf ok; for a; do printf '\001%s' "$a"; done; printf '\n'
  else
    printf 'bad\n'
  fi
done)", "dash"};
  // The word "dash" before them becomes $0, so the first line is $1 and none is lost to the loop
  // over "$@".
  args.insert(args.end(), lines.begin(), lines.end());
  const auto dash = platform::run_capture("/usr/bin/dash", args);
  ASSERT_TRUE(dash) << dash.error();
  std::istringstream answers(dash->output);
  // Counted so that the test can show at the end that lines with unclosed quotes did occur.
  int rejected = 0;
  for (const std::string& line : lines) {
    std::string answer;
    ASSERT_TRUE(std::getline(answers, answer));
    const auto ours = split_tool_arguments(line);
    if (answer == "bad") {
      ++rejected;
      EXPECT_FALSE(ours) << line;
      continue;
    }
    ASSERT_TRUE(ours) << line << ": " << format_tool_error(ours.error());
    std::string joined = "ok";
    // The \001 before each word makes empty words visible: two empty ones give "ok" and two \001
    // bytes.
    for (const std::string& word : *ours) joined += "\001" + word;
    EXPECT_EQ(joined, answer) << line;
  }
  EXPECT_GT(rejected, 0);
  EXPECT_EQ(error_text(split_tool_arguments("a 'b")), "unclosed single quote in the arguments");
  EXPECT_EQ(error_text(split_tool_arguments("a \"b")), "unclosed double quote in the arguments");
  EXPECT_EQ(error_text(split_tool_arguments("\"b\\")), "unclosed double quote in the arguments");
  // A lone backslash at the end is dropped, while inside an open double quote, as on the line
  // above, the unclosed quote is reported.
  EXPECT_EQ(*split_tool_arguments("a\\"), (std::vector<std::string>{"a"}));
  // Goes further than dash: the Unicode spaces U+2003 and U+00A0 separate words too.
  EXPECT_EQ(*split_tool_arguments("x\xE2\x80\x83y\xC2\xA0z"), (std::vector<std::string>{"x", "y", "z"}));
}

TEST(ToolPreparation, BothModesAndTheirFailures) {
  const ToolContext doc{"/home/u/My Files/a.txt", std::nullopt};
  const ToolContext bare{};
  // A prompt that fails the test when called, since only %modify% may ask the user.
  const auto never = [](const std::string&) -> std::optional<std::string> {
    ADD_FAILURE() << "no prompt expected";
    return std::nullopt;
  };
  const ToolSpec lint = tool("/usr/bin/lint", "-w %f");
  // The path stays one argument in spite of its space, with no quotes in the result. The working
  // folder defaults to that of the document.
  EXPECT_EQ(*prepare_tool_launch(lint, doc, never),
            (ToolLaunch{"/usr/bin/lint", {"-w", "/home/u/My Files/a.txt"}, "/home/u/My Files"}));
  ToolSpec shell = lint;
  shell.mode = ToolMode::shell;
  // In shell mode the whole line is a single argument to sh, so here the path does need its
  // quotes.
  EXPECT_EQ(*prepare_tool_launch(shell, doc, never),
            (ToolLaunch{"/bin/sh", {"-c", "/usr/bin/lint -w '/home/u/My Files/a.txt'"}, "/home/u/My Files"}));
  // The program is trimmed, but the folder is expanded as it stands: %p ends in a slash and is
  // followed by " sub", space included.
  EXPECT_EQ(prepare_tool_launch(tool(" grep ", "", ToolMode::executable, "%p sub"), doc, never)->working_dir,
            std::filesystem::path("/home/u/My Files/ sub"));
  // With neither a folder setting nor a document file, no working folder is chosen.
  EXPECT_EQ(prepare_tool_launch(tool("grep"), bare, never)->working_dir, std::nullopt);

  struct Failure {
    ToolSpec spec;
    std::string text;
  };
  // Where several parts of a tool are wrong, the text also shows which one is checked first.
  const Failure failures[] = {
      {tool("x", "\"unclosed"), "unclosed double quote in the arguments"},
      {tool("  "), "the tool has no program"},
      {tool(" ", " ", ToolMode::shell), "the command is empty"},
      {tool("x", "%n"), "%n (the document has no file) has no value here"},
      // The working folder fails before the program, the program before the arguments.
      {tool("%f", "'", ToolMode::executable, "%rp"), "%rp (no project is open) has no value here"},
      {tool("%f", "'"), "%f (the document has no file) has no value here"},
  };
  for (const Failure& f : failures) EXPECT_EQ(error_text(prepare_tool_launch(f.spec, bare, never)), f.text) << f.text;
}

TEST(ToolPreparation, ModifyPromptEditsTheLine) {
  const ToolContext doc{"/d/a b.txt", std::nullopt};
  std::vector<std::string> asked;
  // Captured by reference, so each step below sets the user's next answer. Empty means the prompt
  // was cancelled.
  std::optional<std::string> answer;
  const auto prompt = [&](const std::string& line) {
    asked.push_back(line);
    return answer;
  };
  ToolSpec spec = tool(" %modify%grep ", "-n %f %modify%");
  EXPECT_EQ(error_text(prepare_tool_launch(spec, doc, prompt)), "cancelled");
  answer = "grep -e 'two words' %f";
  // The edited line replaces both command and arguments: its first word is the program and the
  // rest is split. The %f is expanded without breaking the path at its space.
  EXPECT_EQ(prepare_tool_launch(spec, doc, prompt)->args, (std::vector<std::string>{"-e", "two words", "/d/a b.txt"}));
  answer = "  ";
  EXPECT_EQ(error_text(prepare_tool_launch(spec, doc, prompt)), "the command is empty");
  spec.mode = ToolMode::shell;
  answer = "wc -l %f";
  // The same answer path in shell mode: the line stays whole and the path is quoted.
  EXPECT_EQ(prepare_tool_launch(spec, doc, prompt)->args, (std::vector<std::string>{"-c", "wc -l '/d/a b.txt'"}));
  // The prompt is shown the joined line without %modify%, trimmed at both ends and with %f not yet
  // expanded. The double space is the command's own trailing space plus the joining one. Four
  // equal entries show that earlier answers do not change the tool.
  EXPECT_EQ(asked, std::vector<std::string>(4, "grep  -n %f"));
}

}  // namespace
}  // namespace penwright::automation
