// The pure parts of FTP transfers: EPSV and PASV replies, ASCII line ends, the remote filter and
// permission texts read as modes.
#include <gtest/gtest.h>

#include <penwright-remote/ftp.hpp>

namespace penwright::remote {
namespace {

// Checks the parts of FTP transfers that work on values alone: reading the port or address from a
// passive-mode reply, turning a refused command into an error, converting line ends, filtering a
// listing by name patterns, and reading permission letters as a mode. Each test is a table or a
// few direct calls, with no session and no shared state. Malformed passive replies, bad permission
// texts and names that do not match give an empty or false result instead of an error.
TEST(FtpDataReplies, Epsv) {
  // The delimiter may be any character as long as it is the same throughout, and three must stand
  // before the port. The number may have a plus sign but no blank, and must fit 16 bits: 65535
  // passes, 65536 does not. The reply code has to be 229 whatever the text says.
  const std::pair<FtpReply, std::optional<std::uint16_t>> cases[] = {
      {{229, "Entering Extended Passive Mode (|||6446|)"}, 6446},
      {{229, "Entering Extended Passive Mode (!!!6446!)"}, 6446},
      {{229, "(|||+21|)"}, 21},
      {{229, "(|||65535|)"}, 65535},
      {{229, "(|||65536|)"}, std::nullopt},
      {{229, "(||| 21|)"}, std::nullopt},
      {{229, "(||21|)"}, std::nullopt},
      {{229, "Entering Extended Passive Mode"}, std::nullopt},
      {{229, "x) (|||21|"}, std::nullopt},  // the last ")" before the first "("
      {{229, "()"}, std::nullopt},
      {{500, "(|||6446|)"}, std::nullopt},
  };
  for (const auto& [reply, port] : cases) EXPECT_EQ(parse_epsv_reply(reply), port) << reply.text;
}

TEST(FtpDataReplies, Pasv) {
  const auto target = [](const FtpReply& reply) -> std::string {
    const auto address = parse_pasv_reply(reply);
    return address ? address->host() + ":" + std::to_string(address->port()) : "none";
  };
  // The last two numbers are the high and low byte of the port: 19 * 256 + 137 = 5001. The
  // parentheses are optional, and leading zeros do not make a number octal, so 010 is 10.
  EXPECT_EQ(target({227, "Entering Passive Mode (192,168,1,2,19,137)"}), "192.168.1.2:5001");
  EXPECT_EQ(target({227, "Entering Passive Mode 10,0,0,1,4,1"}), "10.0.0.1:1025");
  EXPECT_EQ(target({227, "=010,000,000,001,004,001"}), "10.0.0.1:1025");
  EXPECT_EQ(target({227, "(0,0,0,0,4,1)"}), "0.0.0.0:1025");
  EXPECT_EQ(target({227, "(192,168,1,256,19,137)"}), "none");
  EXPECT_EQ(target({227, "(192,168,1,2,19)"}), "none");
  EXPECT_EQ(target({227, "(99999999999999999999,1,1,1,1,1)"}), "none");
  EXPECT_EQ(target({200, "(192,168,1,2,19,137)"}), "none");
}

TEST(FtpDataReplies, RefusedTransferCommands) {
  // The command's verb picks the kind of error: RETR and STOR fail as transfers, LIST and MLSD as
  // listings. Only a 550 to RETR becomes not found, with the path taken from the command, blanks
  // included. Reply texts are trimmed.
  EXPECT_EQ(data_command_error("RETR /a b", {550, " No such file. "}), RemoteError::NotFound{"/a b"});
  EXPECT_EQ(data_command_error("RETR a", {451, "Local error"}), RemoteError::Transfer{"Local error"});
  EXPECT_EQ(data_command_error("LIST", {425, " Use PORT or PASV first. "}), RemoteError::Listing{"Use PORT or PASV first."});
  EXPECT_EQ(data_command_error("MLSD /x", {550, "No"}), RemoteError::Listing{"No"});
  EXPECT_EQ(data_command_error("STOR a", {226, "Done"}), RemoteError::Transfer{"Done"});
}

TEST(FtpDataAscii, LineEnds) {
  // Just one carriage return goes with each line feed, so "b\r\r\n" keeps its first, and a
  // carriage return without a line feed after it stays.
  std::string down = "a\r\nb\r\r\nc\r";
  ascii_to_local(down);
  EXPECT_EQ(down, "a\nb\r\nc\r");
  // A line feed that already follows a carriage return is not given a second one.
  EXPECT_EQ(ascii_to_network("a\nb\r\nc"), "a\r\nb\r\nc");
  EXPECT_EQ(ascii_to_network("\n\n"), "\r\n\r\n");
  EXPECT_EQ(ascii_to_network(""), "");
}

TEST(FtpFilter, Patterns) {
  // A pattern has to cover the whole name. The question mark takes one character rather than one
  // byte, so it matches the two bytes of "\xc3\xa4". Brackets have no special meaning.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"*.txt", "notes.TXT", true},  {"*.txt", "notes.txt.bak", false}, {"readme", "README", true},
      {"readme", "readme.txt", false}, {"?", "\xc3\xa4", true},          {"??", "\xc3\xa4", false},
      {"\xc3\x84", "\xc3\xa4", false},  // only ASCII letters ignore case
      {"a*b*c", "aXbYbZc", true},     {"a*b*c", "aXbYbZ", false},      {"*", "", true},
      {"", "", true},                 {"*a", "baaa", true},            {"a*", "ba", false},
      {"*?*?", "x", false},           {"*.*", "a.b.c", true},          {"[ab]", "[ab]", true},
  };
  for (const auto& [pattern, name, expected] : cases)
    EXPECT_EQ(filter_pattern_matches(pattern, name), expected) << pattern << " on " << name;
  // Quadratic at worst: a long name cannot stall the worker.
  const std::string name(20000, 'a');
  EXPECT_FALSE(filter_pattern_matches("*a*a*a*a*a*a*a*a*a*a*b", name));
}

TEST(FtpFilter, KeepsFoldersAndMatchingFiles) {
  const std::vector<RemoteEntry> entries{{.name = "docs", .kind = EntryKind::Folder},
                                         {.name = "a.TXT"},
                                         {.name = "b.md"},
                                         {.name = "c.rs"},
                                         {.name = "readme"},
                                         {.name = "l.txt", .kind = EntryKind::Symlink}};
  const auto names = [&](std::string_view filter) {
    std::string out;
    for (const auto& e : apply_remote_filter(entries, filter)) out += e.name + " ";
    return out;
  };
  // Folders stay whatever the filter says, so that the user can still move through them; symlinks
  // are matched by name like files. Semicolons and commas both separate patterns.
  EXPECT_EQ(names("*.txt;*.md"), "docs a.TXT b.md l.txt ");
  EXPECT_EQ(names("*.rs, readme"), "docs c.rs readme ");
  EXPECT_EQ(names("  "), "docs a.TXT b.md c.rs readme l.txt ");
  // A blank filter shows everything, but a lone separator is not blank: it holds no pattern, so no
  // file can match.
  EXPECT_EQ(names(";"), "docs ");
}

TEST(FtpFacts, ModesFromPermissionTexts) {
  // Lowercase s and t include the execute bit and capitals do not, and the special bits themselves
  // are dropped: "rwsr-Sr-t" is 7, 4, 5. A mark after the nine letters is ignored, while a short
  // text or an unknown letter gives no mode.
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"rwxr-xr-x", 0755}, {"rw-------", 0600}, {"rwsr-Sr-t", 0745}, {"rwSr-sr-T", 0654},
      {"---------", 0},    {"rw-r--r--+", 0644}, {"rw-r--r", std::nullopt},   {"rwxrwxrwz", std::nullopt},
  };
  for (const auto& [text, mode] : cases) EXPECT_EQ(mode_from_permissions(text), mode) << text;
}

}  // namespace
}  // namespace penwright::remote
