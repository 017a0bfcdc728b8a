// penwright-textops: the text library on files, result on standard output (for checks against other tools).
//   sort [options] FILE...   entab [--tab-width N] [--leading-only] FILE
//   line-diff --myers|--patience LEFT RIGHT   diff [options] LEFT RIGHT   merge [--to-left] LEFT RIGHT BLOCK
//   reformat|fill|align-left|align-right|align-center|join|break [--width N] [--tab-width N] [--hyphen-breaks] [--margin N] FILE
//   html escape|decode|to-entities|encode-or-decode|indent|protect|find-block FILE   json-tree FILE
// Exit 1 with the library's error text; exit 2 on a usage error or a file that is not UTF-8.
//   each LIST   runs every line of LIST, "OUT<TAB>command<TAB>argument...", as a run of its own would,
//               with its standard output in OUT, its error output in OUT.err and its exit code in
//               OUT.code: the checks start the driver once instead of hundreds of times.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "penwright-text/diff.hpp"
#include "penwright-text/entab.hpp"
#include "penwright-text/html.hpp"
#include "penwright-text/json_tree.hpp"
#include "penwright-text/line_diff.hpp"
#include "penwright-text/lines.hpp"
#include "penwright-text/paragraph.hpp"
#include "penwright-text/sort.hpp"
#include "penwright-text/unicode.hpp"
#include "run_each.hpp"

namespace {

using namespace penwright::text;

// Runs one text library operation named on the command line and writes its result to standard
// output. run_command picks a runner by the first word; the runner parses its own options, loads
// files through read_file, calls the library and prints. Wrong arguments and unusable input files
// are thrown as Usage from wherever they are noticed, and run_command alone turns them into a
// message and exit code 2, while a failure reported by the library makes the runner return 1. main
// either runs a single command or passes run_command to run_each, so that one process serves a
// whole list.
struct Usage {
  std::string message;
};

// The whole string has to be decimal digits. from_chars takes no sign or leading blank for an
// unsigned type and stops at the first other character, so "12x" leaves ptr short of the end; an
// empty string and a value above 64 bits come back in ec. All of these throw Usage.
std::uint64_t number(const std::string& s) {
  std::uint64_t v = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || ptr != s.data() + s.size()) throw Usage{fmt::format("not a number: {}", s)};
  return v;
}

// F[.C][,F[.C]]
KeySpec parse_key(const std::string& text) {
  // For "2.3,4" the first part sets first_field 2 and first_char 3, and the second sets last_field
  // 4 and leaves last_char unset.
  KeySpec key;
  const auto comma = text.find(',');
  // Without a dot, find gives npos, so substr takes the whole string as the field and ch keeps its
  // empty state. An empty field or character, as in "2." or ".3", fails in number.
  const auto part = [&](const std::string& s, std::uint64_t& field, std::optional<std::uint64_t>& ch) {
    const auto dot = s.find('.');
    field = number(s.substr(0, dot));
    if (dot != std::string::npos) ch = number(s.substr(dot + 1));
  };
  part(text.substr(0, comma), key.first_field, key.first_char);
  // Without a comma the end of the key keeps the defaults of KeySpec. A comma with nothing after
  // it is an error, since number refuses the empty string.
  if (comma != std::string::npos) {
    // part writes through a plain integer reference, so the field goes through a local before it
    // is stored in last_field.
    std::uint64_t last = 0;
    part(text.substr(comma + 1), last, key.last_char);
    key.last_field = last;
  }
  return key;
}

// Looks an option's word up in a small table; the match is exact and case-sensitive. Callers name
// T themselves, because it can't be deduced from a nested braced list.
template <typename T>
T choice(const std::string& value, std::initializer_list<std::pair<const char*, T>> table) {
  for (const auto& [name, v] : table)
    if (value == name) return v;
  throw Usage{fmt::format("unknown value: {}", value)};
}

// Binary mode keeps CR LF and other bytes as they are in the file, which matters to operations
// that report offsets or keep line endings. An empty file sets only the fail state of the string
// stream and still gives an empty text.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Usage{fmt::format("cannot read {}", path)};
  std::ostringstream whole;
  whole << in.rdbuf();
  std::string text = std::move(whole).str();
  // Checked once here, so that the runners hand the library well-formed text and the JSON output
  // can be dumped, which throws on strings that are not UTF-8.
  if (!is_valid_utf8(text)) throw Usage{fmt::format("{} is not UTF-8", path)};
  return text;
}

// Options and files may come in any order, and all files are read before sorting starts, so an
// unreadable one ends the run without partial output.
int run_sort(const std::vector<std::string>& args) {
  SortOptions options;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and moves i onto it, so the loop's own step
    // goes past it: with "--seed 7 f", i goes from 0 to 1 here and to 2 in the loop. The reference
    // a was bound before the move and still names the option in the error. The value is taken even
    // if it starts with "--".
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw Usage{fmt::format("{} needs a value", a)};
      return args[++i];
    };
    if (a == "--order") {
      options.order = choice<SortOrder>(value(), {{"lexicographic", SortOrder::Lexicographic},
                                                   {"dictionary", SortOrder::Dictionary},
                                                   {"numeric", SortOrder::Numeric},
                                                   {"month", SortOrder::Month},
                                                   {"version", SortOrder::Version},
                                                   {"random", SortOrder::Random}});
    } else if (a == "--descending") {
      options.descending = true;
    } else if (a == "--ignore-case") {
      options.ignore_case = true;
    } else if (a == "--ignore-leading-blanks") {
      options.ignore_leading_blanks = true;
    } else if (a == "--stable") {
      options.stable = true;
    } else if (a == "--duplicates") {
      options.duplicates = choice<DuplicateMode>(
          value(), {{"none", DuplicateMode::None}, {"whole-line", DuplicateMode::WholeLine}, {"keys", DuplicateMode::Keys}});
    } else if (a == "--delimiter") {
      const std::string& d = value();
      std::size_t pos = 0;
      // The order of the tests matters: next_char runs only on text that is non-empty and valid,
      // and then pos tells whether one character used up the string. A two-byte "é" ends at 2 of 2
      // and passes; "ab" ends at 1 of 2 and is refused.
      if (d.empty() || !is_valid_utf8(d) || (next_char(d, pos), pos != d.size()))
        throw Usage{"the delimiter is one character"};
      // The test above has moved pos to the end, so it goes back to 0 before the character is
      // decoded for use.
      pos = 0;
      options.delimiter = next_char(d, pos);
    } else if (a == "--seed") {
      options.seed = number(value());
    } else if (a == "--no-end-terminator") {
      options.end_with_terminator = false;
    } else if (a == "--key") {
      // Keys are kept in the order given on the command line, and the option may be repeated.
      options.keys.push_back(parse_key(value()));
    } else if (a.starts_with("--")) {
      // A file whose name begins with "--" lands here too; a path such as ./--name gets it
      // through.
      throw Usage{fmt::format("unknown option {}", a)};
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) throw Usage{"sort needs a file"};
  std::vector<std::string> texts;
  for (const auto& f : files) texts.push_back(read_file(f));
  std::expected<std::string, SortError> result;
  if (texts.size() == 1) {
    result = sort_lines(texts[0], options);
  } else {
    // The views point into the strings of texts, so texts must not grow or change from here on: a
    // reallocation would leave them dangling.
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    result = sort_merge_texts(views, options);
  }
  if (!result) {
    fmt::print(stderr, "{}\n", result.error().text());
    return 1;
  }
  // Written by length and without an added line break, so NUL bytes survive and a missing final
  // terminator stays visible to the comparison.
  std::fwrite(result->data(), 1, result->size(), stdout);
  return 0;
}

int run_entab(const std::vector<std::string>& args) {
  std::uint64_t width = 4;
  bool leading_only = false;
  std::optional<std::string> file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // An option at the very end has no value, fails this test and falls through to the last
    // branch, which reports it as unexpected. A second file name ends there as well.
    if (args[i] == "--tab-width" && i + 1 < args.size()) width = number(args[++i]);
    else if (args[i] == "--leading-only") leading_only = true;
    else if (!args[i].starts_with("--") && !file) file = args[i];
    else throw Usage{fmt::format("unexpected argument {}", args[i])};
  }
  if (!file) throw Usage{"entab needs one file"};
  const std::string out = entab_text(read_file(*file), width, leading_only);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// Each line's content as a token id, equal contents sharing one id.
std::vector<std::uint32_t> line_tokens(const std::string& text, std::unordered_map<std::string_view, std::uint32_t>& ids) {
  // The keys of ids are views, so the text has to outlive the map.
  std::vector<std::uint32_t> tokens;
  // ids.size() is read before the insertion, so a new line gets the count of distinct lines so
  // far, and a known line keeps its id because try_emplace changes nothing. Left lines a, b, a
  // give 0, 1, 0; right lines b, c then give 1, 2.
  for (const Line& line : split_lines(text))
    tokens.push_back(ids.try_emplace(line.content, static_cast<std::uint32_t>(ids.size())).first->second);
  return tokens;
}

int run_line_diff(const std::vector<std::string>& args) {
  if (args.size() != 3 || (args[0] != "--myers" && args[0] != "--patience"))
    throw Usage{"line-diff --myers|--patience LEFT RIGHT"};
  const std::string left = read_file(args[1]), right = read_file(args[2]);
  std::unordered_map<std::string_view, std::uint32_t> ids;
  // Both sides go through the same map. With a map each, equal lines could get different ids and
  // the diff would compare unrelated numbers.
  const auto a = line_tokens(left, ids), b = line_tokens(right, ids);
  for (const DiffOp& op : args[0] == "--myers" ? myers_diff(a, b) : patience_diff(a, b)) {
    // The fields printed depend on the tag: an equal run needs one count for both sides, a
    // deletion has only a left range and an insertion only a right one. A replacement gives both,
    // left first.
    switch (op.tag) {
      case DiffTag::Equal: fmt::print("equal {} {} {}\n", op.left, op.right, op.left_count); break;
      case DiffTag::Delete: fmt::print("delete {} {}\n", op.left, op.left_count); break;
      case DiffTag::Insert: fmt::print("insert {} {}\n", op.right, op.right_count); break;
      case DiffTag::Replace: fmt::print("replace {} {} {} {}\n", op.left, op.left_count, op.right, op.right_count); break;
    }
  }
  return 0;
}

// A row that lacks this side gives null. ordered_json writes keys in the order of insertion, which
// keeps the output fit for comparison as text.
nlohmann::ordered_json side_json(const std::optional<DiffSide>& side) {
  if (!side) return nullptr;
  nlohmann::ordered_json ranges = nlohmann::ordered_json::array();
  // A braced pair that starts with a number becomes an array [b, e]; the pairs returned below
  // start with a string, so together they become an object.
  for (const auto& [b, e] : side->highlights) ranges.push_back({b, e});
  return {{"line", side->line}, {"text", side->text}, {"highlights", ranges}};
}

int run_diff(const std::vector<std::string>& args) {
  CompareOptions options;
  std::vector<std::string> files;
  for (const std::string& a : args) {
    if (a == "--ignore-whitespace") options.ignore_whitespace = true;
    else if (a == "--ignore-case") options.ignore_case = true;
    else if (a == "--line-endings") options.ignore_line_endings = false;
    else if (a == "--no-highlights") options.highlight_changes = false;
    else if (a.starts_with("--")) throw Usage{fmt::format("unknown option {}", a)};
    else files.push_back(a);
  }
  if (files.size() != 2) throw Usage{"diff [options] LEFT RIGHT"};
  // Both texts are temporaries that end with this statement, so the result must not be used as if
  // it pointed into them.
  const DiffResult result = diff_texts(read_file(files[0]), read_file(files[1]), options);
  // Indexed by the numeric value of row.kind, so the names must follow the order of the
  // enumerators, and a new kind needs an entry here.
  static constexpr const char* kinds[] = {"Same", "Inserted", "Deleted", "Changed"};
  // Created as arrays so that a result without rows or blocks prints [] and not null.
  nlohmann::ordered_json rows = nlohmann::ordered_json::array(), blocks = nlohmann::ordered_json::array();
  for (const DiffRow& row : result.rows)
    rows.push_back({{"kind", kinds[static_cast<int>(row.kind)]}, {"left", side_json(row.left)}, {"right", side_json(row.right)}});
  // A block is six bare numbers whose meaning lies in their position, so a change of order here
  // changes the output format.
  for (const DiffBlock& b : result.blocks)
    blocks.push_back({b.first_row, b.end_row, b.left_first, b.left_end, b.right_first, b.right_end});
  fmt::print("{}\n", nlohmann::ordered_json{{"rows", rows}, {"blocks", blocks}}.dump());
  return 0;
}

int run_merge(const std::vector<std::string>& args) {
  // Recognised only as the first argument; anywhere else it counts as a file or block and the
  // count of three fails.
  const bool to_left = !args.empty() && args[0] == "--to-left";
  const std::vector<std::string> rest(args.begin() + (to_left ? 1 : 0), args.end());
  if (rest.size() != 3) throw Usage{"merge [--to-left] LEFT RIGHT BLOCK"};
  const std::string left = read_file(rest[0]), right = read_file(rest[1]);
  // Compared with default options, so BLOCK is the position, from 0, in the blocks that the diff
  // command prints without options. Other options may divide the texts into different blocks.
  const DiffResult result = diff_texts(left, right, {});
  const std::uint64_t index = number(rest[2]);
  // Checked before the subscript: with three blocks, 0 to 2 are accepted and 3 is refused.
  if (index >= result.blocks.size()) throw Usage{fmt::format("there are {} blocks", result.blocks.size())};
  // The flag names the side that is written to, the library's argument the side that is copied
  // from, hence the swap. The texts are the same ones the block was computed on, so its line
  // ranges fit.
  const std::string out =
      merge_diff_block(left, right, result.blocks[index], to_left ? DiffSource::Right : DiffSource::Left);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int run_paragraph(const std::string& command, const std::vector<std::string>& args) {
  ParagraphOptions options;
  std::uint64_t margin = 0;
  std::optional<std::string> file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Worked out before any branch moves i. A value option in last place matches none of the first
    // three branches and is reported as unexpected.
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--width" && has_value) options.wrap_width = number(args[++i]);
    else if (args[i] == "--tab-width" && has_value) options.tab_width = number(args[++i]);
    else if (args[i] == "--margin" && has_value) margin = number(args[++i]);
    else if (args[i] == "--hyphen-breaks") options.hyphen_breaks = true;
    else if (!args[i].starts_with("--") && !file) file = args[i];
    else throw Usage{fmt::format("unexpected argument {}", args[i])};
  }
  if (!file) throw Usage{fmt::format("{} needs one file", command)};
  const std::string text = read_file(*file);
  std::string out;
  // The final else stands for "break", which relies on run_command passing only the names in its
  // list. A name added there needs a branch here, or it would break long lines. The margin reaches
  // only the align commands, and join takes no options.
  if (command == "reformat") out = reformat_paragraphs(text, options);
  else if (command == "fill") out = fill_paragraphs(text, options);
  else if (command == "align-left") out = align_lines(text, AlignMode::Left, margin, options);
  else if (command == "align-right") out = align_lines(text, AlignMode::Right, margin, options);
  else if (command == "align-center") out = align_lines(text, AlignMode::Center, margin, options);
  else if (command == "join") out = join_paragraph_lines(text);
  else out = break_long_lines(text, options);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int run_html(const std::vector<std::string>& args) {
  if (args.size() != 2) throw Usage{"html escape|decode|to-entities|encode-or-decode|indent|protect|find-block FILE"};
  const std::string& op = args[0];
  // The file is read before the operation is looked at, so with both wrong the message is about
  // the file.
  const std::string text = read_file(args[1]);
  std::string out;
  if (op == "escape") out = escape_html(text);
  else if (op == "decode") out = decode_html_entities(text);
  else if (op == "to-entities") out = text_to_html_entities(text);
  else if (op == "encode-or-decode") out = encode_or_decode_html(text);
  else if (op == "indent") out = indent_html_lines(text, "  ");
  else if (op == "find-block") {
    // Finding no block is a normal answer here, printed as "none" with exit 0; for protect below
    // it is a failure with exit 1.
    const auto block = find_html_block(text);
    out = block ? fmt::format("{} {}\n", block->first, block->second) : "none\n";
  } else if (op == "protect") {
    auto protected_text = protect_html(text);
    if (!protected_text) {
      fmt::print(stderr, "no complete HTML block\n");
      return 1;
    }
    out = std::move(*protected_text);
  } else {
    throw Usage{fmt::format("unknown html operation {}", op)};
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// Calls itself for the children first and then builds the node around them, so the recursion goes
// as deep as the document nests.
nlohmann::ordered_json node_json(const JsonNode& node) {
  static constexpr const char* kinds[] = {"Object", "Array", "String", "Number", "Bool", "Null"};
  nlohmann::ordered_json children = nlohmann::ordered_json::array();
  for (const JsonNode& child : node.children) children.push_back(node_json(child));
  // The kind names follow the numeric order of the enumerators. A node without a key gets an
  // explicit null, so all nodes have the same fields, and the children are moved to avoid copying
  // whole subtrees at every level.
  return {{"kind", kinds[static_cast<int>(node.kind)]},
          {"key", node.key ? nlohmann::ordered_json(*node.key) : nlohmann::ordered_json(nullptr)},
          {"text", node.text},
          {"start", node.start},
          {"end", node.end},
          {"duplicate_key", node.duplicate_key},
          {"label", json_node_label(node)},
          {"children", std::move(children)}};
}

int run_json_tree(const std::vector<std::string>& args) {
  if (args.size() != 1) throw Usage{"json-tree FILE"};
  const auto root = parse_json_document(read_file(args[0]));
  if (!root) {
    fmt::print(stderr, "{} at line {}, column {}\n", root.error().message, root.error().line, root.error().column);
    return 1;
  }
  fmt::print("{}\n", node_json(*root).dump());
  return 0;
}

// Catching Usage here and not in main lets a list run by run_each go on after a command with bad
// arguments, which just yields code 2. Other exceptions pass through.
int run_command(const std::vector<std::string>& words) {
  try {
    // Has to come first, since words[0] and begin() + 1 below need at least one word.
    if (words.empty()) throw Usage{"usage: penwright-textops sort|entab ..."};
    const std::string& command = words[0];
    const std::vector<std::string> args(words.begin() + 1, words.end());
    if (command == "sort") return run_sort(args);
    if (command == "entab") return run_entab(args);
    if (command == "line-diff") return run_line_diff(args);
    if (command == "diff") return run_diff(args);
    if (command == "merge") return run_merge(args);
    if (command == "html") return run_html(args);
    if (command == "json-tree") return run_json_tree(args);
    for (const char* paragraph : {"reformat", "fill", "align-left", "align-right", "align-center", "join", "break"})
      if (command == paragraph) return run_paragraph(command, args);
    throw Usage{fmt::format("unknown command {}", command)};
  } catch (const Usage& usage) {
    fmt::print(stderr, "penwright-textops: {}\n", usage.message);
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  // Handled outside run_command, so a list can't start another list: "each" inside one is an
  // unknown command. The same message appears when "each" is given without exactly one file.
  if (words.size() == 2 && words[0] == "each") return penwright::text::testing::run_each(words[1], run_command) ? 0 : 2;
  return run_command(words);
}
