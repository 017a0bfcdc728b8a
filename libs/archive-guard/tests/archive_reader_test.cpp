// The reader's limits on archives made by the writer and then damaged byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

#include "archive-guard/archive_reader.hpp"
#include "archive-guard/archive_writer.hpp"
#include "archive_guard_tests_paths.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/testing/support.hpp"

namespace archive_guard {
namespace {

namespace fs = std::filesystem;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Entries keep the order given, so a test can address them by index from 0 and damage the returned
// bytes afterwards.
std::string make_archive(const Entries& entries) {
  auto writer = ArchiveWriter::create();
  EXPECT_TRUE(writer);
  for (const auto& [name, bytes] : entries) EXPECT_TRUE(add_archive_entry(*writer, name, bytes));
  auto bytes = writer->finish();
  EXPECT_TRUE(bytes);
  return *bytes;
}

// Takes its argument by value: a test that passes its own string keeps it, and can go on damaging
// it or comparing with it while a reader holds the shared copy.
SharedBytes share(std::string bytes) { return std::make_shared<const std::string>(std::move(bytes)); }

// Overwrites four bytes in place, lowest byte first as ZIP stores numbers: 0x12345678 becomes 78
// 56 34 12. The string must already reach to at + 4, since nothing is appended.
void put32(std::string& data, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(value >> (8 * i));
}
void put16(std::string& data, std::size_t at, std::uint16_t value) {
  data[at] = static_cast<char>(value);
  data[at + 1] = static_cast<char>(value >> 8);
}

// Sets the uncompressed size of every central record (and its local header) to `size`.
void declare_size(std::string& data, std::uint32_t size) {
  // Goes from signature to signature; the step of 4 leaves the one just handled behind, so the
  // loop ends.
  for (std::size_t at = data.find("PK\x01\x02"); at != std::string::npos; at = data.find("PK\x01\x02", at + 4)) {
    // In a central record the uncompressed size is at offset 24 and the position of the local
    // header at 42; in the local header the same size is at 22.
    put32(data, at + 24, size);
    std::uint32_t local = 0;
    // Copied in the host's byte order, which has to be little-endian for the offset to come out
    // right.
    std::memcpy(&local, data.data() + at + 42, 4);
    put32(data, local + 22, size);
  }
}

// Works for each result type whose error has text(). A success gives "no error", so a test that
// expects a refusal fails with a readable difference instead of reading an error that is not
// there.
std::string error_text(const auto& result) { return result ? std::string("no error") : result.error().text(); }

// Covers a small file, a folder and a file of 200,000 bytes, which fits the budget of 1,048,576.
TEST(ArchiveReader, ListsAndReadsWhatTheWriterWrote) {
  const std::string big(200'000, 'x');
  auto reader = open_archive(share(make_archive({{"a.txt", "alpha"}, {"dir/", ""}, {"b/c.bin", big}})), 10, 1 << 20);
  ASSERT_TRUE(reader) << error_text(reader);
  EXPECT_EQ(reader->entry_count(), 3u);
  EXPECT_FALSE(reader->repeats_names());
  EXPECT_EQ(archive_entry_name(*reader, 2).value(), "b/c.bin");
  EXPECT_EQ(archive_entry_size(*reader, 2).value(), big.size());
  EXPECT_EQ(archive_entry_is_folder(*reader, 1).value(), true);
  EXPECT_EQ(archive_entry_is_folder(*reader, 0).value(), false);
  EXPECT_EQ(archive_entry_is_link(*reader, 0).value(), false);
  // One index past the last entry is no error: the call succeeds and holds an empty optional.
  EXPECT_EQ(archive_entry_name(*reader, 3).value(), std::nullopt);
  EXPECT_EQ(find_archive_entry(*reader, "b/c.bin"), 2u);
  EXPECT_EQ(find_archive_entry(*reader, "missing"), std::nullopt);
  EXPECT_EQ(read_archive_entry(*reader, 2, "b/c.bin", 1 << 20).value(), big);
  EXPECT_EQ(read_archive_entry(*reader, 0, "a.txt", 1 << 20).value(), "alpha");
  // The budget counts expanded bytes, not compressed ones: 200,000 + 5 = 200,005 after the two
  // reads.
  EXPECT_EQ(reader->used(), big.size() + 5);
}

// The archive may expand to 100 bytes in all. "one" takes 60 and leaves 40, so "two" with 60 is
// refused, while "three" with 40 fits exactly.
TEST(ArchiveReader, BudgetAndLimitsBoundEveryRead) {
  const std::string sixty(60, 'a'), forty(40, 'b');
  auto reader = open_archive(share(make_archive({{"one", sixty}, {"two", sixty}, {"three", forty}})), 10, 100);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(read_archive_entry(*reader, 0, "one", 1000));
  EXPECT_EQ(error_text(read_archive_entry(*reader, 1, "two", 1000)),
            "two does not fit in what is left of the 100 bytes the archive may expand to");
  EXPECT_EQ(reader->used(), 60u);  // a failed read costs nothing
  EXPECT_TRUE(read_archive_entry(*reader, 2, "three", 1000));
  // The budget is used up by now, yet the error names the limit of this call: 60 bytes against 59
  // is judged before what is left of the budget.
  EXPECT_EQ(error_text(read_archive_entry(*reader, 0, "one", 59)), "one is larger than 59 bytes");
}

// Eleven bytes are stored and ten declared. Opening still succeeds; the read finds the
// contradiction, and its error names the declared 10, not the far larger limit passed in.
TEST(ArchiveReader, AnEntryLongerThanDeclaredIsRefused) {
  std::string data = make_archive({{"eleven", "01234567890"}});
  declare_size(data, 10);
  auto reader = open_archive(share(data), 10, 1 << 20);
  ASSERT_TRUE(reader);
  EXPECT_EQ(error_text(read_archive_entry(*reader, 0, "eleven", 1 << 20)), "eleven is larger than 10 bytes");
}

// 20 MiB of zeros compress to very little. The budget of 4 GiB and the limit of 2 GiB are both far
// above the content, so the declared 10 bytes are the one bound that can stop this read.
TEST(ArchiveReader, ASmallEntryThatInflatesHugelyStopsAtItsDeclaredSize) {
  std::string data = make_archive({{"bomb", std::string(20 << 20, '\0')}});
  declare_size(data, 10);
  auto reader = open_archive(share(data), 10, 4ull << 30);
  ASSERT_TRUE(reader);
  EXPECT_EQ(error_text(read_archive_entry(*reader, 0, "bomb", 2ull << 30)), "bomb is larger than 10 bytes");
}

// The declared 3,221,225,472 bytes lie under the budget of 4 GiB but over the limit of
// 2,147,483,648, so the limit of the call has to refuse them, although the content is four bytes
// long.
TEST(ArchiveReader, AHugeDeclaredSizeIsRefusedBeforeInflating) {
  std::string data = make_archive({{"huge", "tiny"}});
  declare_size(data, 3u << 30);
  auto reader = open_archive(share(data), 10, 4ull << 30);
  ASSERT_TRUE(reader);
  EXPECT_EQ(error_text(read_archive_entry(*reader, 0, "huge", 2147483648ull)), "huge is larger than 2147483648 bytes");
}

// A declared size the compressed data cannot reach is refused before any buffer is sized for it, and
// data that ends before its declared size is refused when it ends, by both ways of reading.
TEST(ArchiveReader, AnEntryShorterThanDeclaredIsRefused) {
  const std::string text(100'000, 'y');
  struct Case {
    std::string label, bytes;
    std::uint32_t declared;
  };
  // The first case declares far more than its few bytes can expand to. The second declares 100,001
  // for a text of 100,000, the smallest shortfall there is, and the third declares double the
  // text.
  const std::vector<Case> cases = {
      {"past the ratio", "tiny", 2'147'483'647},
      {"within the ratio", text, 100'001},
      {"twice within the ratio", text, 200'000},
  };
  for (const Case& c : cases) {
    std::string data = make_archive({{"short", c.bytes}});
    declare_size(data, c.declared);
    auto reader = open_archive(share(data), 10, 4ull << 30);
    ASSERT_TRUE(reader) << c.label;
    // The limit is one more than the largest declared size, 2,147,483,647, so no case is refused
    // for being too large and the shortfall itself gives the error.
    EXPECT_EQ(error_text(read_archive_entry(*reader, 0, "short", 2'147'483'648)), "short holds fewer bytes than it declares")
        << c.label;
    // Bytes inflated before the failure are not charged to the budget.
    EXPECT_EQ(reader->used(), 0u);
    // Listing takes the declared size as it stands and succeeds; the false size comes to light
    // when the entry is read.
    const auto listing = list_archive(share(data), 10);
    ASSERT_TRUE(listing && listing->places.size() == 1) << c.label;
    EXPECT_EQ(read_plain_entry(data, listing->places[0], c.declared), std::nullopt) << c.label;
  }
  // Method 0 stores bytes as they are, so ten bytes stay ten.
  EXPECT_EQ(most_expanded(0, 10), 10u);
  // Method 8 is deflate, bounded at 1032 bytes for each compressed byte plus 1032 more: 10 * 1032
  // + 1032 = 11,352.
  EXPECT_EQ(most_expanded(8, 10), 10u * 1032 + 1032);
  // The product would wrap around in 64 bits, so the bound stays at the largest value instead of
  // turning small.
  EXPECT_EQ(most_expanded(8, ~0ull), ~0ull);
  EXPECT_EQ(most_expanded(12, 10), ~0ull);  // bzip2: no bound known here
}

TEST(ArchiveReader, ABadChecksumIsReportedAtTheEnd) {
  std::string data = make_archive({{"crc", "some data"}});
  const std::size_t central = data.find("PK\x01\x02");
  // The checksum is at offset 16 of the central record and at 14 of the local header. The local
  // header of the first entry starts the archive, so 14 is also its position in the data.
  put32(data, central + 16, 0x12345678);
  put32(data, 14, 0x12345678);
  auto reader = open_archive(share(data), 10, 1 << 20);
  ASSERT_TRUE(reader);
  EXPECT_EQ(error_text(read_archive_entry(*reader, 0, "crc", 1 << 20)), "crc: CRC error");
  // All the data was inflated before the checksum could be compared, and still the failed read
  // costs nothing.
  EXPECT_EQ(reader->used(), 0u);
}

TEST(ArchiveReader, RepeatedNamesAreFlagged) {
  // The writer refuses a name it already has, so the second entry starts out as "sbme". The new
  // name has the same length, which keeps every offset in the archive valid.
  std::string data = make_archive({{"same", "1"}, {"sbme", "2"}});
  // Rename the second entry in place, in its local and its central record.
  for (std::size_t at = data.find("sbme"); at != std::string::npos; at = data.find("sbme", at)) data[at + 1] = 'a';
  auto reader = open_archive(share(data), 10, 1 << 20);
  // A repeated name does not stop the opening; both entries count, and the caller learns of it
  // from repeats_names().
  ASSERT_TRUE(reader) << error_text(reader);
  EXPECT_EQ(reader->entry_count(), 2u);
  EXPECT_TRUE(reader->repeats_names());
}

TEST(ArchiveReader, NamesThatAreNotUtf8AreCodePage437) {
  std::string data = make_archive({{"caf?.txt", "x"}});
  // A lone 0x82 after an ASCII letter is not valid UTF-8, and in code page 437 it is é. The "?"
  // holds its place, so the length stays the same. Each replacement removes the match, so
  // searching again from the same position moves on.
  for (std::size_t at = data.find("caf?"); at != std::string::npos; at = data.find("caf?", at)) data[at + 3] = '\x82';
  auto reader = open_archive(share(data), 10, 1 << 20);
  ASSERT_TRUE(reader);
  EXPECT_EQ(archive_entry_name(*reader, 0).value(), "caf\u00e9.txt");
  // Lookup goes by the decoded name, not by the stored bytes.
  EXPECT_EQ(find_archive_entry(*reader, "caf\u00e9.txt"), 0u);
}

TEST(ArchiveReader, DeclaredCountsAreCheckedBeforeParsing) {
  std::string data = make_archive({{"a", "1"}});
  const std::size_t end = data.rfind("PK\x05\x06");
  // An end record holds the entry count of this disk at offset 8 and the total at 10. The check
  // takes the larger, here 60,000, so a small number in one field cannot hide a large one in the
  // other.
  put16(data, end + 8, 1);
  put16(data, end + 10, 60'000);
  EXPECT_EQ(error_text(open_archive(share(data), 59'999, 100)), "the archive declares 60000 entries, more than 59999");
  // A count equal to the limit passes; 59,999 above was one too few.
  EXPECT_TRUE(check_declared_entries(data, 60'000));
  auto reader = open_archive(share(make_archive({{"a", "1"}, {"b", "2"}})), 1, 100);
  EXPECT_EQ(error_text(reader), "the archive declares 2 entries, more than 1");
}

TEST(ArchiveReader, Zip64CountsAndEndRecordFloodsAreRefused) {
  // A ZIP64 end record declaring 100,001 entries, its locator, and an end record pointing to it.
  std::string data(56, '\0');
  data.replace(0, 4, "PK\x06\x06");
  // Both 64-bit counts of the ZIP64 record, at offsets 24 and 32, get 100,001, lowest byte first.
  for (int i = 0; i < 8; ++i) data[24 + i] = data[32 + i] = static_cast<char>((100'001ull >> (8 * i)) & 0xFF);
  std::string locator(20, '\0');
  locator.replace(0, 4, "PK\x06\x07");
  // The number of disks; the check ignores a locator that names more than one. The locator's
  // record offset at 8 stays 0, which is where the ZIP64 record starts.
  locator[16] = 1;
  std::string end(22, '\0');
  end.replace(0, 4, "PK\x05\x06");
  // A total of 0xFFFF sends the check on to the ZIP64 record. The end record is at 56 + 20 = 76,
  // so the locator is looked for at 76 - 20 = 56.
  put16(end, 10, 0xFFFF);
  EXPECT_EQ(error_text(check_declared_entries(data + locator + end, 100'000)),
            "the archive declares 100001 entries, more than 100000");

  std::string flood;
  std::string record(22, '\0');
  record.replace(0, 4, "PK\x05\x06");
  // A count of 0 would end the check at the first record it looks at. With 1 and no central record
  // before it, each end record is passed over and the search goes on backwards.
  put16(record, 10, 1);
  for (int i = 0; i < 17; ++i) flood += record;
  EXPECT_EQ(error_text(check_declared_entries(flood, 100'000)), "more than 16 end of central directory records");
  // Sixteen records are still within the bound, so the count check passes and the opening itself
  // refuses the data. The rfind from position 0 tests for a prefix, leaving the rest of the
  // message open.
  EXPECT_EQ(error_text(open_archive(share(flood.substr(0, 16 * 22)), 10, 10)).rfind("not a ZIP archive: ", 0), 0u);
}

TEST(ArchiveReader, RandomBytesAreNotAZipArchive) {
  std::string noise(4096, '\0');
  // A fixed seed gives the same noise in every run.
  std::uint32_t state = 12345;
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245 + 12345) >> 16);
  EXPECT_EQ(error_text(open_archive(share(noise), 10, 10)), "not a ZIP archive: Not a zip archive");
}

// The listing that reads the central directory itself answers as the one of the opened archive, for
// archives of other programs, and for damaged ones (where it leaves the answer to the opening).
TEST(ArchiveListing, ReadsTheDirectoryAsOpeningDoes) {
  platform::testing::TempDir dir;
  const fs::path python = dir.path() / "python.zip", info_zip = dir.path() / "info-zip.zip";
  const std::string script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.comment = b"made by Python"
    z.writestr(zipfile.ZipInfo("stored.txt"), "plain")
    z.writestr("deflated.txt", "x" * 5000, zipfile.ZIP_DEFLATED)
    link = zipfile.ZipInfo("link")
    link.create_system = 3
    link.external_attr = 0o120777 << 16
    z.writestr(link, "target")
    z.writestr("caf\u00e9/\u00fcber.txt", "utf-8 flagged")
    z.writestr("folder/", "")
)";
  ASSERT_EQ(platform::run_capture(PYTHON3, {"-c", script, python.string()})->exit_status, 0);
  fs::create_directories(dir.path() / "tree/sub");
  std::ofstream(dir.path() / "tree/sub/a.txt") << "a";
  fs::create_symlink("sub/a.txt", dir.path() / "tree/ln");
  // zip runs inside the tree so that names are relative to it, and -y stores the link itself
  // instead of the file it points to.
  ASSERT_EQ(platform::run_capture("sh", {"-c", "cd '" + (dir.path() / "tree").string() + "' && zip -q -r -y '" +
                                                 info_zip.string() + "' ."})
                ->exit_status,
            0);
  std::string cp437 = make_archive({{"caf?.txt", "x"}, {"d/", ""}, {"same", "1"}, {"sbme", "2"}});
  for (std::size_t at = cp437.find("caf?"); at != std::string::npos; at = cp437.find("caf?", at)) cp437[at + 3] = '\x82';
  for (std::size_t at = cp437.find("sbme"); at != std::string::npos; at = cp437.find("sbme", at)) cp437[at + 1] = 'a';
  // The reference answer: open first, then list. A failed opening is returned as its error, so
  // comparisons cover refusals as well as listings. A budget of 0 is enough because no content is
  // read.
  const auto opened = [](const std::string& bytes) -> std::expected<ArchiveListing, ArchiveError> {
    auto reader = open_archive(share(bytes), 100'000, 0);
    if (!reader) return std::unexpected(reader.error());
    return list_archive(*reader);
  };
  // The order matters below: 0 is Python's archive, 2 the one with code page 437 names, and the
  // empty archive comes last, where the damage rounds do not pick it.
  std::vector<std::string> archives{*platform::read_file(python, 1 << 20), *platform::read_file(info_zip, 1 << 20), cp437,
                                    make_archive({})};
  for (const std::string& archive : archives) {
    const auto listing = list_archive(share(archive), 100'000);
    ASSERT_TRUE(listing) << error_text(listing);
    EXPECT_EQ(listing, opened(archive));
  }
  const auto python_listing = list_archive(share(archives[0]), 100'000);
  // The size 6 is the length of "target": the content of a link entry is the path it points to.
  EXPECT_EQ(python_listing->entries.at(2), (ListedEntry{"link", 6, false, true}));
  EXPECT_EQ(python_listing->entries.at(4), (ListedEntry{"folder/", 0, true, false}));
  EXPECT_TRUE(list_archive(share(cp437), 100'000)->repeats_names);
  EXPECT_EQ(list_archive(share(cp437), 100'000)->entries.at(0).name, "caf\u00e9.txt");
  // The repeated name counts twice, which makes four entries.
  EXPECT_EQ(error_text(list_archive(share(cp437), 3)), "the archive declares 4 entries, more than 3");

  // Bytes changed in the directory and end records, a prefix, a second end record in the comment.
  std::mt19937 random(75);
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = archives[round % 3];
    // Damage starts at the first central record, so local headers and contents stay whole.
    const std::size_t directory = damaged.find("PK\x01\x02");
    const std::size_t from = directory == std::string::npos ? 0 : directory;
    // The remainder that picks the archive also sets how many bytes change, from one to three.
    // About one in four becomes 0xFF, the byte that fills fields left to ZIP64; the others are
    // random.
    for (int n = 0; n < 1 + round % 3; ++n)
      damaged[from + random() % (damaged.size() - from)] = static_cast<char>(random() % 4 ? random() : 0xFF);
    // Six bytes in front shift everything, so the stored offsets no longer match the positions.
    if (round % 50 == 0) damaged = "prefix" + damaged;
    EXPECT_EQ(list_archive(share(damaged), 100'000), opened(damaged)) << round;
  }
  std::string two_ends = archives[2];
  // The archive ends with a 22-byte end record without a comment. Its comment length becomes 22,
  // and a copy of the record with comment length 0 follows as that comment, so two complete end
  // records compete.
  put16(two_ends, two_ends.size() - 2, 22);
  two_ends += two_ends.substr(two_ends.size() - 22, 20) + std::string(2, '\0');
  EXPECT_EQ(list_archive(share(two_ends), 100'000), opened(two_ends));
}

// A plain read gives what the reader gives, and nothing when the data does not check out: the reader
// then answers with its error.
TEST(ArchiveListing, PlainReadsGiveTheReadersBytesOrNothing) {
  const std::string big(100'000, 'y');
  const std::string data = make_archive({{"a.txt", "alpha"}, {"d/", ""}, {"big", big}});
  const auto listing = list_archive(share(data), 10);
  ASSERT_TRUE(listing && listing->places.size() == 3);
  auto reader = open_archive(share(data), 10, 1 << 20);
  // The folder entry takes part too: its content is empty in both ways of reading.
  for (std::uint64_t i = 0; i < 3; ++i) {
    const auto& entry = listing->entries[i];
    EXPECT_EQ(read_plain_entry(data, listing->places[i], entry.size), *read_archive_entry(*reader, i, entry.name, 1 << 20));
    // The expected size has to match exactly; one byte more gives nothing, and so does one byte
    // less below.
    EXPECT_EQ(read_plain_entry(data, listing->places[i], entry.size + 1), std::nullopt) << entry.name;
  }
  EXPECT_EQ(read_plain_entry(data, listing->places[2], big.size() - 1), std::nullopt);
  EntryPlace bad_crc = listing->places[0];
  bad_crc.crc ^= 1;
  EXPECT_EQ(read_plain_entry(data, bad_crc, 5), std::nullopt);
  EntryPlace outside = listing->places[2];
  // The data would start inside the archive but run past its end.
  outside.compressed = data.size();
  EXPECT_EQ(read_plain_entry(data, outside, big.size()), std::nullopt);
  // Ten bytes are left here, fewer than the 30 of a local header's fixed part.
  outside.header = data.size() - 10;
  EXPECT_EQ(read_plain_entry(data, outside, big.size()), std::nullopt);
}

// An end record that leaves its fields to a ZIP64 end record, as writers do past 65,535 entries.
TEST(ArchiveListing, ReadsZip64EndRecords) {
  const std::string plain = make_archive({{"a", "1"}, {"b/c", "22"}});
  const std::size_t end = plain.rfind("PK\x05\x06");
  const auto little = [&](std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(plain[at + i]);
    return value;
  };
  const auto put64 = [](std::string& data, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) data[at + i] = static_cast<char>(value >> (8 * i));
  };
  std::string wide(56, '\0');
  wide.replace(0, 4, "PK\x06\x06");
  // The record's size field leaves out the signature and itself: 56 - 4 - 8 = 44.
  put64(wide, 4, 44);
  put16(wide, 12, 45);
  put16(wide, 14, 45);
  // The counts, directory size and directory offset are copied from the plain end record into
  // their 64-bit fields.
  put64(wide, 24, little(end + 10, 2));
  put64(wide, 32, little(end + 10, 2));
  put64(wide, 40, little(end + 12, 4));
  put64(wide, 48, little(end + 16, 4));
  std::string locator(20, '\0');
  locator.replace(0, 4, "PK\x06\x07");
  // The ZIP64 record takes the place where the plain end record began, so its offset is `end`.
  // Nothing before it moves, and the copied directory offset stays right.
  put64(locator, 8, end);
  locator[16] = 1;
  std::string short_end = plain.substr(end, 22);
  // All ones in the 16-bit counts and in the 32-bit size and offset mean that the ZIP64 record
  // holds the values.
  for (const std::size_t at : {8, 10}) put16(short_end, at, 0xFFFF);
  for (const std::size_t at : {12, 16}) put32(short_end, at, 0xFFFFFFFF);
  const std::string bytes = plain.substr(0, end) + wide + locator + short_end;

  const auto listing = list_archive(share(bytes), 10);
  ASSERT_TRUE(listing) << error_text(listing);
  EXPECT_EQ(listing->places.size(), 2u);
  EXPECT_EQ(listing->entries.at(1), (ListedEntry{"b/c", 2, false, false}));
  auto reader = open_archive(share(bytes), 10, 0);
  ASSERT_TRUE(reader) << error_text(reader);
  EXPECT_EQ(listing, list_archive(*reader));
}

}  // namespace
}  // namespace archive_guard
