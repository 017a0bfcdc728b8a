// The tokenizer's rules, one line (or two) at a time.
#include <gtest/gtest.h>

#include "lang/tokenizer.hpp"
#include "test_support.hpp"

namespace penwright::lang {
namespace {

using test::render_state;
using test::render_tokens;

// Feeds single lines to the tokenizer and compares the rendered tokens and the exit state with
// expected text. Most tests are tables of `Case` rows that `check` runs one by one, so a new rule
// usually needs just a new row. `check` also runs the exit-only scan on the same line and requires
// both results to agree. The last two tests look at raw char positions and at `code_mask`
// directly, since rendered tokens do not show positions.
struct Case {
  std::string_view id;
  std::string_view line;
  std::string_view tokens;
  // Exit stands before entry, so a row that sets an entry state must also spell out its exit, even
  // when that is Normal.
  LineState exit = LineState::Normal;
  LineState entry = LineState::Normal;
};

void check(const Case& c) {
  const LanguageDef& lang = language_by_id(c.id);
  // ASSERT leaves `check` at once, so a row whose id resolves to another language is not compared
  // against the wrong rules; the calling loop still goes on to the next row.
  ASSERT_EQ(lang.id, c.id);
  TokenizedLine t = tokenize_line(lang, c.line, c.entry);
  EXPECT_EQ(render_tokens(c.line, t.tokens), c.tokens) << c.id << ": " << c.line;
  EXPECT_EQ(render_state(t.exit), render_state(c.exit)) << c.id << ": " << c.line;
  // The exit-only scan uses a sink that skips word lookup, so this catches a state change that
  // happens in just one of the two modes.
  EXPECT_EQ(line_exit_state(lang, c.line, c.entry), t.exit) << c.id << ": " << c.line;
  EXPECT_EQ(test::coverage_problem(c.line, t.tokens), "") << c.id << ": " << c.line;
}

// A string state is the quote's own code point, so this is 0x22 and a row with it as exit expects
// the string to stay open.
constexpr LineState dq = string_state('"');
constexpr LineState bt = string_state('`');

TEST(Tokenizer, CommentsStringsAndNumbers) {
  const Case cases[] = {
      {"c", "int x = 0x1F; // done",
       "Type(int) Text( ) Text(x) Text( ) Punctuation(=) Text( ) Number(0x1F) Punctuation(;) Text( ) Comment(// done)"},
      {"c", "a /* open", "Text(a) Text( ) Comment(/* open)", LineState::BlockComment},
      {"c", "end */ int", "Comment(end */) Text( ) Type(int)", LineState::Normal, LineState::BlockComment},
      {"c", "/*/ still", "Comment(/*/ still)", LineState::BlockComment},
      {"c", "x /**/y", "Text(x) Text( ) Comment(/**/) Text(y)"},
      {"c", "no close", "Comment(no close)", LineState::BlockComment, LineState::BlockComment},
      {"c", "#include <a.h>", "Keyword(#include) Text( ) Punctuation(<) Text(a) Punctuation(.) Text(h) Punctuation(>)"},
      {"c", "auto s = \"a\\\"b\";", "Keyword(auto) Text( ) Text(s) Text( ) Punctuation(=) Text( ) String(\"a\\\\\"b\") Punctuation(;)"},
      {"c", "s = \"open", "Text(s) Text( ) Punctuation(=) Text( ) String(\"open)"},
      {"c", "'{' 1_000 3.14e-5", "String('{') Text( ) Number(1_000) Text( ) Number(3.14e) Punctuation(-) Number(5)"},
      {"rust", "let s = \"open", "Keyword(let) Text( ) Text(s) Text( ) Punctuation(=) Text( ) String(\"open)", dq},
      {"rust", "still\\\" x\" + y", "String(still\\\\\" x\") Text( ) Punctuation(+) Text( ) Text(y)", LineState::Normal, dq},
      {"rust", "never closed \\", "String(never closed \\\\)", dq, dq},
      {"rust", "'a' '\\n' '\\u{10FFFF}'", "String('a') Text( ) String('\\\\n') Text( ) String('\\\\u{10FFFF}')"},
      {"rust", "fn f<'a>(x: &'a str)",
       "Keyword(fn) Text( ) Text(f) Punctuation(<) Punctuation(') Text(a) Punctuation(>) Punctuation(() Text(x) "
       "Punctuation(:) Text( ) Punctuation(&) Punctuation(') Text(a) Text( ) Type(str) Punctuation())"},
      {"rust", "'\\u{1234567890}'", "Punctuation(') Punctuation(\\\\) Text(u) Punctuation({) Number(1234567890) "
                                     "Punctuation(}) Punctuation(')"},
      {"javascript", "x = `tmpl ${a}", "Text(x) Text( ) Punctuation(=) Text( ) String(`tmpl ${a})", bt},
      {"javascript", "y = \"dq", "Text(y) Text( ) Punctuation(=) Text( ) String(\"dq)"},
      {"go", "r := `raw", "Text(r) Text( ) Punctuation(:) Punctuation(=) Text( ) String(`raw)", bt},
      {"python", "x = 'a' # note", "Text(x) Text( ) Punctuation(=) Text( ) String('a') Text( ) Comment(# note)"},
      {"vb", "s = \"a\\\" & b", "Text(s) Text( ) Punctuation(=) Text( ) String(\"a\\\\\") Text( ) Punctuation(&) Text( ) Text(b)"},
      {"powershell", "\"a`\"b\" <# c #> # d", "String(\"a`\"b\") Text( ) Comment(<# c #>) Text( ) Comment(# d)"},
      {"lua", "--[[ long ]] x -- c", "Comment(--[[ long ]]) Text( ) Text(x) Text( ) Comment(-- c)"},
      {"applescript", "(* c *) tell", "Comment((* c *)) Text( ) Keyword(tell)"},
      {"pascal", "{ c } Begin", "Comment({ c }) Text( ) Keyword(Begin)"},
  };
  for (const Case& c : cases) check(c);
}

// The superscript two is alphanumeric but not a letter: it can continue a word, as in `x²`, but
// cannot start one, so `²²` gives two Text tokens. A YAML key needs white space or the line end
// after its colon, which is why `a:b` stays Text, and `on` stays Keyword because just Text words
// are promoted. The two empty lines differ: plain text resets the state, C hands it on.
TEST(Tokenizer, WordsAndCaseInsensitiveLanguages) {
  const Case cases[] = {
      {"sql", "SELECT Name FROM t", "Keyword(SELECT) Text( ) Text(Name) Text( ) Keyword(FROM) Text( ) Text(t)"},
      // Full lower-casing: the Kelvin sign becomes k, so this spells the keyword "key".
      {"sql", "\u212Aey x", "Keyword(\u212Aey) Text( ) Text(x)"},
      {"c", "\u212Aey auto", "Text(\u212Aey) Text( ) Keyword(auto)"},
      {"python", "def f(): return None", "Keyword(def) Text( ) Text(f) Punctuation(() Punctuation()) Punctuation(:) "
                                         "Text( ) Keyword(return) Text( ) Keyword(None)"},
      {"rust", "Self self", "Keyword(Self) Text( ) Keyword(self)"},
      {"csharp", "String string", "Type(String) Text( ) Type(string)"},
      {"javascript", "\u00e9t\u00e9 _x1 ", "Text(\u00e9t\u00e9) Text( ) Text(_x1) Text( )"},
      {"c", "x\u00b2 \u0663", "Text(x\u00b2) Text( ) Text(\u0663)"},
      {"c", "\u00b2\u00b2", "Text(\u00b2) Text(\u00b2)"},
      {"c", "a\t\u2192b", "Text(a) Text(\\x09\u2192) Text(b)"},
      {"yaml", "name: x", "Attribute(name) Punctuation(:) Text( ) Text(x)"},
      {"yaml", "a:b", "Text(a) Punctuation(:) Text(b)"},
      {"yaml", "key:", "Attribute(key) Punctuation(:)"},
      {"yaml", "on: yes", "Keyword(on) Punctuation(:) Text( ) Keyword(yes)"},
      {"text", "any \"thing", "Text(any \"thing)"},
      {"text", "", "", LineState::Normal, LineState::BlockComment},
      {"c", "", "", LineState::BlockComment, LineState::BlockComment},
      {"json", "{\"a\": true}", "Punctuation({) String(\"a\") Punctuation(:) Text( ) Keyword(true) Punctuation(})"},
      {"css", "a { color: red } /* x */", "Text(a) Text( ) Punctuation({) Text( ) Text(color) Punctuation(:) Text( ) "
                                         "Text(red) Text( ) Punctuation(}) Text( ) Comment(/* x */)"},
  };
  for (const Case& c : cases) check(c);
}

// `1-2` has no parameter because the minus follows an alphanumeric char. `$a::b` stops after `a`,
// since a colon joins a variable just when a letter follows it, as in `$env:TEMP`. `%a b%` is no
// variable because the space breaks the run before the closing percent sign, and `remark` is no
// comment because `rem` must be the whole word.
TEST(Tokenizer, VariablesParametersAndCommandWords) {
  const Case cases[] = {
      {"powershell", "Get-ChildItem -Path $env:TEMP -eq",
       "Tag(Get-ChildItem) Text( ) Attribute(-Path) Text( ) Type($env:TEMP) Text( ) Keyword(-eq)"},
      {"powershell", "1-2 a-b -NotMatch", "Number(1) Punctuation(-) Number(2) Text( ) Tag(a-b) Text( ) Keyword(-NotMatch)"},
      {"powershell", "$a::b ${x y}", "Type($a) Punctuation(:) Punctuation(:) Text(b) Text( ) Type(${x y})"},
      {"shell", "echo ${HOME} $1 $ x$", "Keyword(echo) Text( ) Type(${HOME}) Text( ) Type($1) Text( ) Punctuation($) "
                                         "Text( ) Text(x) Punctuation($)"},
      {"makefile", "$(CC) $(open", "Type($(CC)) Text( ) Type($(open)"},
      {"php", "$x = ${y", "Type($x) Text( ) Punctuation(=) Text( ) Type(${y)"},
      {"c", "$x", "Punctuation($) Text(x)"},
      {"batch", "echo %~dp0 %PATH% 100%",
       "Keyword(echo) Text( ) Type(%~dp0) Text( ) Type(%PATH%) Text( ) Number(100) Punctuation(%)"},
      {"batch", "for %%~nxi in %1 %%i %VAR:~0,5% %%", "Keyword(for) Text( ) Type(%%~nxi) Text( ) Keyword(in) Text( ) "
                                                      "Type(%1) Text( ) Type(%%i) Text( ) Type(%VAR:~0,5%) Text( ) Type(%%)"},
      {"batch", "%% %a b%", "Type(%%) Text( ) Punctuation(%) Text(a) Text( ) Text(b) Punctuation(%)"},
      {"batch", "rem a comment", "Comment(rem a comment)"},
      {"batch", "REM", "Comment(REM)"},
      {"batch", "remark x", "Text(remark) Text( ) Text(x)"},
      {"batch", ":: label", "Comment(:: label)"},
  };
  for (const Case& c : cases) check(c);
}

// Once a `<` has been read, the line is in a tag until `>`, so the later entity and `<!--` in `a <
// b ...` come out as attributes and punctuation. An unclosed attribute value ends with its line
// and leaves InTag, not a string state.
TEST(Tokenizer, MarkupTags) {
  const Case cases[] = {
      {"xml", "<a href=\"x\">t &amp; u</a>",
       "Tag(<a) Punctuation( ) Attribute(href) Punctuation(=) String(\"x\") Tag(>) Text(t ) Keyword(&amp;) "
       "Text( u) Tag(</a) Tag(>)"},
      {"xml", "<div class='x'", "Tag(<div) Punctuation( ) Attribute(class) Punctuation(=) String('x')", LineState::InTag},
      {"xml", " id=\"y\" />rest", "Punctuation( ) Attribute(id) Punctuation(=) String(\"y\") Punctuation( ) Tag(/>) Text(rest)",
       LineState::Normal, LineState::InTag},
      {"xml", "<?xml v=\"1\"?><!-- c --><!DOCTYPE html>",
       "Tag(<?xml) Punctuation( ) Attribute(v) Punctuation(=) String(\"1\") Punctuation(?) Tag(>) Comment(<!-- c -->) "
       "Tag(<!DOCTYPE) Punctuation( ) Attribute(html) Tag(>)"},
      {"xml", "a < b &lt &x; <!-- open", "Text(a ) Tag(<) Punctuation( ) Attribute(b) Punctuation( ) Punctuation(&) "
                                          "Attribute(lt) Punctuation( ) Punctuation(&) Attribute(x) Punctuation(;) "
                                          "Punctuation( ) Punctuation(<) Punctuation(!) Attribute(--) Punctuation( ) Attribute(open)",
       LineState::InTag},
      {"xml", "x &amp", "Text(x ) Keyword(&amp)"},
      {"xml", "--> after", "Comment(-->) Text( after)", LineState::Normal, LineState::BlockComment},
      {"xml", "<p title=\"never", "Tag(<p) Punctuation( ) Attribute(title) Punctuation(=) String(\"never)", LineState::InTag},
  };
  for (const Case& c : cases) check(c);
}

// The first three rows enter with states the language has no use for and read as Normal. The last
// one differs: string states are accepted for every language, so the text up to the quote is a
// String.
TEST(Tokenizer, UnreachableEntryStatesReadAsNormal) {
  const Case cases[] = {
      {"python", "x", "Text(x)", LineState::Normal, LineState::BlockComment},
      {"c", "<a", "Punctuation(<) Text(a)", LineState::Normal, LineState::InTag},
      {"c", "x", "Text(x)", LineState::Normal, static_cast<LineState>(0x110002)},
      {"c", "x'", "String(x')", LineState::Normal, string_state('\'')},
  };
  for (const Case& c : cases) check(c);
}

TEST(Tokenizer, LongLinesAndPositionsInChars) {
  // The line exceeds both the 512-element stack buffer and the 32-char word buffer, so it covers
  // the heap path and a word too long to look up.
  std::string line(3000, 'a');
  line += " \u00e9\u4e2d\U0001F600 \"s\"";
  TokenizedLine t = tokenize_line(language_by_id("c"), line, LineState::Normal);
  // Stops before the indexing below if tokens are missing.
  ASSERT_EQ(t.tokens.size(), 5u);
  EXPECT_EQ(t.tokens[0], (Token{0, 3000, TokenKind::Text}));
  // Counted in bytes this token would end at 3006, as its two chars take two and three bytes.
  EXPECT_EQ(t.tokens[2], (Token{3001, 3003, TokenKind::Text}));  // é and 中 are alphabetic
  EXPECT_EQ(t.tokens[3], (Token{3003, 3005, TokenKind::Text}));  // the emoji and the space
  EXPECT_EQ(t.tokens[4], (Token{3005, 3008, TokenKind::String}));
}

TEST(CodeMask, MarksStringsCommentsAndCharLiteralsAsNotCode) {
  const LanguageDef& c = language_by_id("c");
  auto render = [](const std::vector<bool>& mask) {
    std::string s;
    for (bool b : mask) s += b ? 'c' : '.';
    return s;
  };
  // The quotes count as not code along with what they enclose, so neither the bracket nor the
  // brace inside them would take part in matching.
  EXPECT_EQ(render(code_mask(c, "f(\"(\", '{') { // }", LineState::Normal)), "cc...cc...cccc....");
  EXPECT_EQ(render(code_mask(c, "x */ {", LineState::BlockComment)), "....cc");
  // Two flags for three bytes: the mask is indexed by char.
  EXPECT_EQ(render(code_mask(c, "\u00e9{", LineState::Normal)), "cc");
  EXPECT_TRUE(code_mask(c, "", LineState::Normal).empty());
  // Plain text has no strings, so the quote hides nothing after it.
  EXPECT_EQ(render(code_mask(language_by_id("text"), "{\"}", LineState::Normal)), "ccc");
}

}  // namespace
}  // namespace penwright::lang
