// The 29 built-in language records with their vocabulary, in the order extension detection searches them.
#include "lang/language.hpp"

namespace penwright::lang {
namespace {

// The arrays from here on have static storage because the records in LANGUAGES keep only spans
// into them. `language_for_path` compares these entries with a lower-cased extension that has lost
// its dot, so an entry written `TXT` or `.txt` would never match. These two lead to record 0, the
// same one an unknown extension gets.
constexpr std::string_view text_extensions[] = {"txt", "log"};
constexpr std::string_view rust_extensions[] = {"rs"};
// One record serves the whole C family, Objective-C included. The choice rests on the path alone,
// so a `.h` file gets this record whatever dialect it holds.
constexpr std::string_view c_extensions[] = {"c", "h", "cpp", "hpp", "cc", "cxx", "hh", "hxx", "ino", "m", "mm"};
constexpr std::string_view python_extensions[] = {"py", "pyw"};
// TypeScript and JSX files share the JavaScript record, so documents of either kind are stored
// with the id `javascript` and use the same keyword list.
constexpr std::string_view javascript_extensions[] = {"js", "mjs", "cjs", "ts", "tsx", "jsx"};
constexpr std::string_view json_extensions[] = {"json", "jsonc"};
// Besides web pages this takes in project and settings files that are XML inside. `config` belongs
// here while `conf` belongs to the TOML/INI record, so `web.config` and `nginx.conf` get different
// languages. The record sets `markup`, which gives all of these the tag rules.
constexpr std::string_view xml_extensions[] = {"xml", "html", "htm", "xhtml", "svg", "xsl", "xslt", "plist", "xaml", "csproj", "vbproj", "vcxproj", "props", "targets", "resx", "config", "asp", "aspx"};
constexpr std::string_view css_extensions[] = {"css", "scss", "less"};
constexpr std::string_view markdown_extensions[] = {"md", "markdown", "mdx"};
// Start-up files such as `.zshrc` don't depend on this list: `language_for_path` sends dot names
// ending in `rc` to the shell record before it compares extensions.
constexpr std::string_view shell_extensions[] = {"sh", "bash", "zsh", "ksh"};
constexpr std::string_view lua_extensions[] = {"lua"};
// `inc` is used by several languages, but an extension can have only one owner, and here it is
// Pascal. Giving it to another record as well would let table order decide.
constexpr std::string_view pascal_extensions[] = {"pas", "pp", "inc", "dpr", "lpr"};
constexpr std::string_view sql_extensions[] = {"sql"};
constexpr std::string_view go_extensions[] = {"go"};
constexpr std::string_view java_extensions[] = {"java"};
// Key and value formats share one record, so an `.ini` and a `.toml` file are treated alike, with
// `#` as the line comment marker.
constexpr std::string_view toml_extensions[] = {"toml", "ini", "cfg", "conf", "properties", "editorconfig", "reg", "inf"};
constexpr std::string_view powershell_extensions[] = {"ps1", "psm1", "psd1"};
constexpr std::string_view batch_extensions[] = {"bat", "cmd"};
constexpr std::string_view csharp_extensions[] = {"cs", "csx"};
constexpr std::string_view kotlin_extensions[] = {"kt", "kts"};
constexpr std::string_view php_extensions[] = {"php", "phtml", "php5"};
constexpr std::string_view ruby_extensions[] = {"rb", "rake", "gemspec"};
constexpr std::string_view perl_extensions[] = {"pl", "pm"};
constexpr std::string_view swift_extensions[] = {"swift"};
// Covers Visual Basic, VBScript and the module, class and form files of classic Visual Basic, all
// with one vocabulary.
constexpr std::string_view vb_extensions[] = {"vb", "vbs", "bas", "cls", "frm"};
constexpr std::string_view yaml_extensions[] = {"yaml", "yml"};
// Needed for names such as `rules.mk`; a plain `Makefile` or `GNUmakefile` is recognized by its
// whole name before this list is read.
constexpr std::string_view makefile_extensions[] = {"mk", "mak"};
// Serves names such as `api.dockerfile`. `Dockerfile` itself and `Dockerfile.dev` are caught
// earlier by the name rules.
constexpr std::string_view dockerfile_extensions[] = {"dockerfile"};
constexpr std::string_view applescript_extensions[] = {"applescript", "scpt"};
// The Rust record is case-sensitive, so `self` and `Self` are different words and both must be
// listed.
constexpr std::string_view rust_keywords[] = {
    "as", "async", "await", "break", "const", "continue", "crate", "dyn", "else", "enum", "extern", "false",
    "fn", "for", "if", "impl", "in", "let", "loop", "match", "mod", "move", "mut", "pub", "ref", "return",
    "self", "Self", "static", "struct", "super", "trait", "true", "type", "unsafe", "use", "where", "while",
};
// `Some`, `None`, `Ok` and `Err` are enum variants, not types, but they are classed with the types
// here, next to `Option` and `Result`.
constexpr std::string_view rust_types[] = {
    "i8", "i16", "i32", "i64", "i128", "isize", "u8", "u16", "u32", "u64", "u128", "usize", "f32", "f64",
    "bool", "char", "str", "String", "Vec", "Option", "Result", "Box", "Some", "None", "Ok", "Err",
};
// The preprocessor words are stored with their `#`, so only a word that still carries the sign can
// equal one: `include` alone is not in the list, `#include` is. A change to how words are split
// must keep this in mind.
constexpr std::string_view c_keywords[] = {
    "auto", "break", "case", "const", "continue", "default", "do", "else", "enum", "extern", "for", "goto",
    "if", "inline", "register", "return", "sizeof", "static", "struct", "switch", "typedef", "union",
    "volatile", "while", "class", "namespace", "template", "typename", "public", "private", "protected",
    "virtual", "override", "new", "delete", "this", "using", "try", "catch", "throw", "nullptr", "true",
    "false", "constexpr", "#include", "#define", "#if", "#ifdef", "#ifndef", "#endif", "#else", "#pragma",
};
// `std` is a namespace, listed here so that it is classed like a type name. `auto` also stands in
// `c_keywords`, so whichever list is consulted first decides how it is classed.
constexpr std::string_view c_types[] = {
    "int", "char", "void", "long", "short", "float", "double", "unsigned", "signed", "bool", "size_t",
    "uint8_t", "uint16_t", "uint32_t", "uint64_t", "int8_t", "int16_t", "int32_t", "int64_t", "std", "string",
    "vector", "auto",
};
// Matched case-sensitively, so the three constants need their capitals: `True` is a keyword,
// `true` an ordinary name. `self` is a convention in Python, not a reserved word.
constexpr std::string_view python_keywords[] = {
    "and", "as", "assert", "async", "await", "break", "class", "continue", "def", "del", "elif", "else",
    "except", "finally", "for", "from", "global", "if", "import", "in", "is", "lambda", "nonlocal", "not",
    "or", "pass", "raise", "return", "try", "while", "with", "yield", "True", "False", "None", "self",
};
// Includes words that matter mainly to TypeScript, such as `interface`, `type` and `implements`,
// because both languages use this list. A plain JavaScript variable named `type` therefore equals
// an entry too.
constexpr std::string_view javascript_keywords[] = {
    "async", "await", "break", "case", "catch", "class", "const", "continue", "debugger", "default", "delete",
    "do", "else", "export", "extends", "finally", "for", "function", "if", "import", "in", "instanceof",
    "let", "new", "of", "return", "super", "switch", "this", "throw", "try", "typeof", "var", "void", "while",
    "with", "yield", "true", "false", "null", "undefined", "interface", "type", "enum", "implements",
};
// These three literals are the only bare words JSON allows; everything else made of letters is
// inside a string.
constexpr std::string_view json_keywords[] = {
    "true", "false", "null",
};
// Mixes reserved words such as `if` and `done` with builtin commands such as `echo` and `export`,
// so both are classed alike.
constexpr std::string_view shell_keywords[] = {
    "if", "then", "else", "elif", "fi", "for", "while", "until", "do", "done", "case", "esac", "in",
    "function", "return", "local", "export", "readonly", "set", "unset", "echo", "exit", "source", "shift",
};
constexpr std::string_view lua_keywords[] = {
    "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if", "in", "local",
    "nil", "not", "or", "repeat", "return", "then", "true", "until", "while",
};
// The Pascal record is case-insensitive: a word is lower-cased before the lookup, so `BEGIN` and
// `Begin` both become `begin`. An entry with a capital letter could never match. `string` is
// listed here and not in `pascal_types`, so it counts as a keyword.
constexpr std::string_view pascal_keywords[] = {
    "and", "array", "begin", "case", "const", "div", "do", "downto", "else", "end", "file", "for", "function",
    "goto", "if", "implementation", "in", "interface", "label", "mod", "nil", "not", "of", "or", "packed",
    "procedure", "program", "record", "repeat", "set", "then", "to", "type", "unit", "until", "uses", "var",
    "while", "with", "xor", "shl", "shr", "true", "false", "string", "class", "object", "constructor",
    "destructor", "inherited", "private", "public", "protected", "published", "property", "try", "except",
    "finally", "raise", "exit",
};
// Lower case for the same reason as the keywords: source text `AnsiString` is looked up as
// `ansistring`.
constexpr std::string_view pascal_types[] = {
    "integer", "longint", "word", "byte", "char", "boolean", "real", "double", "single", "cardinal", "int64",
    "qword", "pchar", "pointer", "text", "smallint", "shortint", "ansistring",
};
// Statements are often written in capitals; `SELECT` is lower-cased to `select` first, so one
// spelling of each word is enough.
constexpr std::string_view sql_keywords[] = {
    "select", "from", "where", "insert", "into", "values", "update", "set", "delete", "create", "table",
    "drop", "alter", "index", "join", "left", "right", "inner", "outer", "on", "group", "by", "order",
    "having", "limit", "and", "or", "not", "null", "as", "distinct", "union", "primary", "key", "foreign",
    "references", "default",
};
// The Go record has no types list, so `map` and `chan` are found here as keywords, while `int` or
// `string` is in no list.
constexpr std::string_view go_keywords[] = {
    "break", "case", "chan", "const", "continue", "default", "defer", "else", "fallthrough", "for", "func",
    "go", "goto", "if", "import", "interface", "map", "package", "range", "return", "select", "struct",
    "switch", "type", "var", "true", "false", "nil",
};
// The primitive types, `int` and `boolean` among them, stand with the keywords because the Java
// record leaves its types empty. In C/C++ the same `int` comes from `c_types`, so the two
// languages class it differently.
constexpr std::string_view java_keywords[] = {
    "abstract", "boolean", "break", "byte", "case", "catch", "char", "class", "continue", "default", "do",
    "double", "else", "enum", "extends", "final", "finally", "float", "for", "if", "implements", "import",
    "instanceof", "int", "interface", "long", "new", "package", "private", "protected", "public", "return",
    "short", "static", "super", "switch", "this", "throw", "throws", "try", "void", "while", "true", "false",
    "null",
};
// Only the booleans are words of the format itself; keys and section names are free text.
constexpr std::string_view toml_keywords[] = {
    "true", "false",
};
// PowerShell ignores case, and so does its record: `ForEach` and `Function` are found through the
// lower-case entries.
constexpr std::string_view powershell_keywords[] = {
    "begin", "break", "catch", "class", "continue", "data", "do", "dynamicparam", "else", "elseif", "end",
    "enum", "exit", "filter", "finally", "for", "foreach", "from", "function", "hidden", "if", "in", "param",
    "process", "return", "static", "switch", "throw", "trap", "try", "until", "using", "var", "while",
    "workflow",
};
// Command names, the words of `if` and `for`, and the comparison operators `equ`, `neq`, `lss`,
// `leq`, `gtr` and `geq` share this list. The record is case-insensitive, so
// `EnableDelayedExpansion` matches its long lower-case entry.
constexpr std::string_view batch_keywords[] = {
    "call", "cd", "chdir", "cls", "copy", "del", "dir", "do", "echo", "else", "endlocal", "equ", "erase",
    "errorlevel", "exist", "exit", "for", "geq", "goto", "gtr", "if", "in", "leq", "lss", "md", "mkdir",
    "move", "neq", "not", "off", "on", "pause", "popd", "pushd", "rd", "ren", "rename", "rmdir", "set",
    "setlocal", "shift", "start", "title", "type", "defined", "nul", "enabledelayedexpansion",
};
// Holds contextual words as well as reserved ones. `get`, `set`, `record`, `partial` and `when`
// are legal names in C#, and a lookup by word alone can't tell the uses apart, so a variable
// called `record` matches too.
constexpr std::string_view csharp_keywords[] = {
    "abstract", "as", "async", "await", "base", "break", "case", "catch", "checked", "class", "const",
    "continue", "default", "delegate", "do", "else", "enum", "event", "explicit", "extern", "false",
    "finally", "fixed", "for", "foreach", "get", "goto", "if", "implicit", "in", "interface", "internal",
    "is", "lock", "namespace", "new", "null", "operator", "out", "override", "params", "partial", "private",
    "protected", "public", "readonly", "record", "ref", "return", "sealed", "set", "sizeof", "stackalloc",
    "static", "struct", "switch", "this", "throw", "true", "try", "typeof", "unchecked", "unsafe", "using",
    "var", "virtual", "volatile", "when", "where", "while", "yield",
};
// `string` and `String` are both needed because the record is case-sensitive and C# code uses
// either. The library types at the end are matched by bare name: `List<int>` depends on `List`,
// without its namespace.
constexpr std::string_view csharp_types[] = {
    "bool", "byte", "char", "decimal", "double", "dynamic", "float", "int", "long", "object", "sbyte",
    "short", "string", "uint", "ulong", "ushort", "void", "String", "List", "Dictionary", "Task", "Action",
    "Func",
};
// The Kotlin record has no types list, so `Int` or `String` matches nothing, and words such as
// `data`, `open` and `init` match even where the code uses them as names.
constexpr std::string_view kotlin_keywords[] = {
    "abstract", "as", "break", "by", "catch", "class", "companion", "const", "constructor", "continue",
    "data", "do", "else", "enum", "false", "final", "finally", "for", "fun", "if", "import", "in", "init",
    "inline", "interface", "internal", "is", "lateinit", "null", "object", "open", "override", "package",
    "private", "protected", "public", "return", "sealed", "super", "suspend", "this", "throw", "true", "try",
    "typealias", "val", "var", "when", "while",
};
// Language constructs that look like function calls, such as `isset`, `empty`, `list` and `array`,
// are included, so they are classed as keywords and not as ordinary names.
constexpr std::string_view php_keywords[] = {
    "abstract", "and", "array", "as", "break", "case", "catch", "class", "clone", "const", "continue",
    "declare", "default", "do", "echo", "else", "elseif", "empty", "enum", "extends", "false", "final",
    "finally", "fn", "for", "foreach", "function", "global", "if", "implements", "include", "include_once",
    "instanceof", "interface", "isset", "list", "match", "namespace", "new", "null", "or", "print", "private",
    "protected", "public", "readonly", "require", "require_once", "return", "static", "switch", "throw",
    "trait", "true", "try", "unset", "use", "var", "while", "yield",
};
// The last six entries are methods in Ruby, not reserved words. They are listed so that `require`
// and the `attr_` declarations are classed like the rest of the syntax.
constexpr std::string_view ruby_keywords[] = {
    "alias", "and", "begin", "break", "case", "class", "def", "defined", "do", "else", "elsif", "end",
    "ensure", "false", "for", "if", "in", "module", "next", "nil", "not", "or", "redo", "rescue", "retry",
    "return", "self", "super", "then", "true", "undef", "unless", "until", "when", "while", "yield",
    "require", "require_relative", "attr_accessor", "attr_reader", "attr_writer", "puts",
};
// `eq`, `ne`, `lt`, `gt`, `le`, `ge` and `cmp` are Perl's string comparison operators. They are
// spelled as words, so they have to be listed here; builtin functions such as `chomp` and `push`
// are classed with them.
constexpr std::string_view perl_keywords[] = {
    "and", "chomp", "close", "cmp", "die", "do", "else", "elsif", "eq", "foreach", "for", "ge", "gt", "if",
    "last", "le", "local", "lt", "my", "ne", "next", "no", "not", "open", "or", "our", "package", "print",
    "printf", "push", "redo", "require", "return", "shift", "sub", "unless", "until", "use", "wantarray",
    "while",
};
// As in Rust, `self` and `Self` mean different things and the record is case-sensitive, so both
// are present.
constexpr std::string_view swift_keywords[] = {
    "as", "associatedtype", "async", "await", "break", "case", "catch", "class", "continue", "default",
    "defer", "deinit", "do", "else", "enum", "extension", "fallthrough", "false", "fileprivate", "final",
    "for", "func", "guard", "if", "import", "in", "init", "inout", "internal", "is", "lazy", "let",
    "mutating", "nil", "open", "override", "private", "protocol", "public", "repeat", "return", "self",
    "Self", "static", "struct", "subscript", "super", "switch", "throw", "throws", "true", "try", "typealias",
    "var", "weak", "where", "while",
};
// Capitals matter here: `Set` is the collection type, while `set` in a property is a different
// word and is not matched by this entry.
constexpr std::string_view swift_types[] = {
    "Int", "Double", "Float", "Bool", "String", "Character", "Array", "Dictionary", "Set", "Optional", "Any",
    "Void",
};
// Lower case throughout, because the record is case-insensitive and Visual Basic code is usually
// capitalized: `ElseIf` is looked up as `elseif`, `ByVal` as `byval`.
constexpr std::string_view vb_keywords[] = {
    "and", "as", "byref", "byval", "call", "case", "class", "const", "dim", "do", "each", "else", "elseif",
    "end", "enum", "error", "exit", "false", "for", "function", "get", "goto", "if", "imports", "in", "is",
    "let", "loop", "me", "mod", "module", "new", "next", "not", "nothing", "null", "on", "option", "or",
    "private", "property", "public", "redim", "resume", "return", "select", "set", "shared", "step", "sub",
    "then", "to", "true", "until", "wend", "while", "with", "xor", "explicit",
};
// Type names follow the same rule, so `Integer` matches `integer`. `variant` belongs to the
// classic language and its scripts, which share this record.
constexpr std::string_view vb_types[] = {
    "boolean", "byte", "date", "double", "integer", "long", "object", "single", "string", "variant",
};
// `yes`, `no`, `on` and `off` are included because older YAML rules read them as booleans. The
// record is case-sensitive, so only these lower-case spellings match.
constexpr std::string_view yaml_keywords[] = {
    "true", "false", "null", "yes", "no", "on", "off",
};
// These are make's own directives, without the leading dot of special targets. Matching is
// case-sensitive, so a variable named `DEFINE` is not taken for `define`.
constexpr std::string_view makefile_keywords[] = {
    "define", "else", "endef", "endif", "export", "ifdef", "ifeq", "ifndef", "ifneq", "include", "override",
    "unexport", "vpath",
};
// Instructions are usually written in capitals, and the record is case-insensitive, so `FROM` is
// looked up as `from`. `as` is no instruction of its own; it names a build stage, as in `FROM
// alpine AS build`.
constexpr std::string_view dockerfile_keywords[] = {
    "add", "arg", "cmd", "copy", "entrypoint", "env", "expose", "from", "healthcheck", "label", "onbuild",
    "run", "shell", "stopsignal", "user", "volume", "workdir", "as",
};
// AppleScript reads much like prose, so common words such as `the`, `of`, `is` and `my` are
// keywords here. The record is case-sensitive, which makes `tell` match and `Tell` not.
constexpr std::string_view applescript_keywords[] = {
    "on", "end", "tell", "to", "if", "then", "else", "repeat", "with", "set", "return", "try", "error", "of",
    "the", "is", "not", "and", "or", "true", "false", "property", "script", "application", "display",
    "dialog", "times", "while", "until", "in", "exit", "my", "its",
};

}  // namespace

// Fields: block open, block close, line comment, id, name, extensions, keywords, types, quotes, markup,
// case-insensitive.
const std::array<LanguageDef, language_count> LANGUAGES = {{
    {std::nullopt, std::nullopt, std::nullopt, "text", "Plain Text", text_extensions, {}, {}, U"", false, false},
    {"/*", "*/", "//", "rust", "Rust", rust_extensions, rust_keywords, rust_types, U"\"", false, false},
    {"/*", "*/", "//", "c", "C/C++", c_extensions, c_keywords, c_types, U"\"'", false, false},
    {std::nullopt, std::nullopt, "#", "python", "Python", python_extensions, python_keywords, {}, U"\"'", false, false},
    {"/*", "*/", "//", "javascript", "JavaScript/TypeScript", javascript_extensions, javascript_keywords, {}, U"\"'`", false, false},
    {std::nullopt, std::nullopt, std::nullopt, "json", "JSON", json_extensions, json_keywords, {}, U"\"", false, false},
    {"<!--", "-->", std::nullopt, "xml", "XML/HTML", xml_extensions, {}, {}, U"\"'", true, false},
    {"/*", "*/", std::nullopt, "css", "CSS", css_extensions, {}, {}, U"\"'", false, false},
    {"<!--", "-->", std::nullopt, "markdown", "Markdown", markdown_extensions, {}, {}, U"", false, false},
    {std::nullopt, std::nullopt, "#", "shell", "Shell", shell_extensions, shell_keywords, {}, U"\"'", false, false},
    {"--[[", "]]", "--", "lua", "Lua", lua_extensions, lua_keywords, {}, U"\"'", false, false},
    {"{", "}", "//", "pascal", "Pascal", pascal_extensions, pascal_keywords, pascal_types, U"'", false, true},
    {"/*", "*/", "--", "sql", "SQL", sql_extensions, sql_keywords, {}, U"'", false, true},
    {"/*", "*/", "//", "go", "Go", go_extensions, go_keywords, {}, U"\"`", false, false},
    {"/*", "*/", "//", "java", "Java", java_extensions, java_keywords, {}, U"\"'", false, false},
    {std::nullopt, std::nullopt, "#", "toml", "TOML/INI", toml_extensions, toml_keywords, {}, U"\"'", false, false},
    {"<#", "#>", "#", "powershell", "PowerShell", powershell_extensions, powershell_keywords, {}, U"\"'", false, true},
    {std::nullopt, std::nullopt, "::", "batch", "Batch", batch_extensions, batch_keywords, {}, U"\"", false, true},
    {"/*", "*/", "//", "csharp", "C#", csharp_extensions, csharp_keywords, csharp_types, U"\"'", false, false},
    {"/*", "*/", "//", "kotlin", "Kotlin", kotlin_extensions, kotlin_keywords, {}, U"\"'", false, false},
    {"/*", "*/", "//", "php", "PHP", php_extensions, php_keywords, {}, U"\"'", false, false},
    {std::nullopt, std::nullopt, "#", "ruby", "Ruby", ruby_extensions, ruby_keywords, {}, U"\"'", false, false},
    {std::nullopt, std::nullopt, "#", "perl", "Perl", perl_extensions, perl_keywords, {}, U"\"'", false, false},
    {"/*", "*/", "//", "swift", "Swift", swift_extensions, swift_keywords, swift_types, U"\"", false, false},
    {std::nullopt, std::nullopt, "'", "vb", "Visual Basic", vb_extensions, vb_keywords, vb_types, U"\"", false, true},
    {std::nullopt, std::nullopt, "#", "yaml", "YAML", yaml_extensions, yaml_keywords, {}, U"\"'", false, false},
    {std::nullopt, std::nullopt, "#", "makefile", "Makefile", makefile_extensions, makefile_keywords, {}, U"\"'", false, false},
    {std::nullopt, std::nullopt, "#", "dockerfile", "Dockerfile", dockerfile_extensions, dockerfile_keywords, {}, U"\"'", false, true},
    {"(*", "*)", "--", "applescript", "AppleScript", applescript_extensions, applescript_keywords, {}, U"\"", false, false},
}};

}  // namespace penwright::lang
