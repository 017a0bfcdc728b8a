// Tests of the container: the RFC vectors of its two steps, Python's cryptography both ways, and
// the header's edge cases.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "encryption/container.hpp"
#include "encryption/crypt_action.hpp"
#include "penwright_encryption_tests_paths.hpp"
#include "platform/testing/support.hpp"

namespace {

using namespace penwright::encryption;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

// Checks the container's bytes and its refusals from several sides: published vectors for the
// cipher and the key step, a Python child process that trades files with this code through a
// temporary folder, sealed containers damaged at chosen offsets, and a source that changes between
// the tag's check and the decryption. Small helpers build the inputs and the damage. The offsets
// follow one layout: a 42-byte header, the ciphertext at the plaintext's length, then a 16-byte
// tag.
std::string unhex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// A view of the text's own storage, not a copy: the string must outlive each use of the result.
Bytes bytes(std::string_view s) { return {reinterpret_cast<const unsigned char*>(s.data()), s.size()}; }

// Random 4 KiB blocks, each repeated with its own first byte: cheap in the unoptimised sanitizer build.
std::string random_text(std::size_t size, unsigned seed) {
  // The standard fixes this generator's sequence, so one seed gives the same text on each run.
  std::mt19937 gen(seed);
  std::string block(4096, '\0');
  for (char& c : block) c = static_cast<char>(gen());
  std::string out;
  out.reserve(size + block.size());
  for (unsigned i = 0; out.size() < size; ++i) {
    // The low byte of the block's number makes neighbouring blocks differ; the pattern starts over
    // after 256 blocks, which is 1 MiB.
    block[0] = static_cast<char>(i);
    out += block;
  }
  // Whole blocks overshoot, so the end is cut: 4097 bytes come from two blocks. Size 0 skips the
  // loop and stays empty.
  out.resize(size);
  return out;
}

// RFC 8439 section 2.8.2.
TEST(Aead, SealsAndOpensTheRfc8439Vector) {
  const std::string key = unhex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  const std::string nonce = unhex("070000004041424344454647");
  const std::string aad = unhex("50515253c0c1c2c3c4c5c6c7");
  const std::string plain =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be it.";
  const std::string cipher = unhex(
      "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b"
      "1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
      "3ff4def08e4b7a9de576d26586cec64b6116");
  const std::string tag = unhex("1ae10b594f09e26a7e902ecbd0600691");

  // In two pieces, as the streamed form gives them.
  std::string out(plain.size(), '\0');
  Aead seal(Aead::Direction::Seal, bytes(key), bytes(nonce), bytes(aad));
  // The text is 114 bytes, split 50 and 64. ChaCha20 works in 64-byte blocks, so the second call
  // has to go on in the middle of one.
  seal.update(bytes(plain).first(50), reinterpret_cast<unsigned char*>(out.data()));
  seal.update(bytes(plain).subspan(50), reinterpret_cast<unsigned char*>(out.data() + 50));
  const auto sealed_tag = seal.finish_seal();
  EXPECT_EQ(out, cipher);
  EXPECT_EQ(std::string(sealed_tag.begin(), sealed_tag.end()), tag);

  Aead open(Aead::Direction::Open, bytes(key), bytes(nonce), bytes(aad));
  std::string back(cipher.size(), '\0');
  open.update(bytes(cipher), reinterpret_cast<unsigned char*>(back.data()));
  EXPECT_TRUE(open.finish_open(bytes(tag)));
  EXPECT_EQ(back, plain);
  // Key, nonce, ciphertext and tag are right, but the additional data lacks its first byte. The
  // tag covers that data too, so the opening must fail.
  Aead other(Aead::Direction::Open, bytes(key), bytes(nonce), bytes(aad.substr(1)));
  other.update(bytes(cipher), reinterpret_cast<unsigned char*>(back.data()));
  EXPECT_FALSE(other.finish_open(bytes(tag)));
}

// RFC 7914 section 11: the key is the first 32 bytes of the 64 given there.
TEST(KeyStep, DerivesTheRfc7914Vectors) {
  struct Case {
    std::string_view passphrase, salt;
    std::uint32_t iterations;
    std::string_view hex;
  } cases[] = {
      {"passwd", "salt", 1, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"},
      {"Password", "NaCl", 80000, "4ddc1f9a8753e5b38e315758593ec76038f07aaabca1c6f932638d0b67bc52f2"},
  };
  for (const Case& c : cases) {
    Key key;
    // PBKDF2 makes its output in hash-sized blocks that do not depend on each other. With SHA-256
    // the first block is 32 bytes, so a key of that length equals the start of the longer
    // published output.
    derive_key(key, c.passphrase, bytes(c.salt), c.iterations);
    EXPECT_EQ(std::string(key.bytes.begin(), key.bytes.end()), unhex(c.hex)) << c.passphrase;
  }
}

// Runs the Python script in a child process and waits for it; the folder, passphrase and count go
// as arguments. Returns its exit status, 127 when the interpreter could not be started, or -1 when
// a signal ended it.
int run_python_peer(const std::filesystem::path& folder, std::string_view passphrase, std::uint32_t iterations) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string iter = std::to_string(iterations);
    // execl needs texts that end in a null byte, which a string_view does not promise.
    const std::string pass(passphrase);
    ::execl(PENWRIGHT_PYTHON3, PENWRIGHT_PYTHON3, PENWRIGHT_PYTHON_PEER, folder.c_str(), pass.c_str(), iter.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PythonPeer, OpensOursAndWeOpenItsAtThePieceBoundaries) {
  TempDir dir;
  const std::size_t piece = stream_piece;
  // Nothing, a single byte, one byte either side of a full piece, exactly one piece, and several
  // full pieces with no short one at the end.
  const std::size_t sizes[] = {0, 1, piece - 1, piece, piece + 1, 5 * piece};
  // A non-ASCII letter and a closing space: if one side trimmed or re-encoded the passphrase, the
  // two would derive different keys.
  const std::string passphrase = "pässword ";
  for (std::size_t size : sizes) {
    const std::string plain = random_text(size, static_cast<unsigned>(size));
    auto sealed = encrypt_file_bytes(plain, passphrase, 1000);
    ASSERT_TRUE(sealed);
    // 42 bytes of header and 16 of tag; the ciphertext is as long as the plaintext, without
    // padding.
    EXPECT_EQ(sealed->size(), size + 58);
    write_text(dir / fmt::format("{}.plain", size), plain);
    write_text(dir / fmt::format("{}.ours", size), *sealed);
  }
  // The child runs once for all sizes, so every .plain and .ours file must be written before this.
  // The loop below reads the .theirs files it leaves.
  ASSERT_EQ(run_python_peer(dir.path(), passphrase, 1000), 0);
  for (std::size_t size : sizes) {
    auto opened = decrypt_file_bytes(read_text(dir / fmt::format("{}.theirs", size)), passphrase);
    ASSERT_TRUE(opened) << size;
    EXPECT_EQ(*opened, read_text(dir / fmt::format("{}.plain", size))) << size;
  }
}

// The window's own path: a file streamed with 600,000 rounds, both ways.
TEST(PythonPeer, OpensAFileTheActionWroteAndTheActionOpensItsFile) {
  TempDir dir;
  // Three bytes past a full piece, so the streamed run has to handle a short last piece.
  const std::string plain = random_text(stream_piece + 3, 7);
  write_text(dir / "f.plain", plain);
  // Filled by hand, without check_crypt_request. The defaults neither replace an output nor delete
  // the input, so f.plain is still there for the Python side.
  CryptTask seal;
  seal.input = (dir / "f.plain").string();
  seal.output = (dir / "f.ours").string();
  seal.passphrase = "secret";
  ASSERT_TRUE(run_crypt_task(seal).succeeded);
  const std::string ours = read_text(dir / "f.ours");
  // Bytes 8 to 13 are version 1, algorithm 1 and the count with its highest byte first: 0x000927c0
  // is 600,000.
  EXPECT_EQ(ours.substr(8, 6), unhex("0101000927c0"));
  ASSERT_EQ(run_python_peer(dir.path(), "secret", default_iterations), 0);
  CryptTask open;
  open.input = (dir / "f.theirs").string();
  open.output = (dir / "f.back").string();
  open.passphrase = "secret";
  open.decrypt = true;
  ASSERT_TRUE(run_crypt_task(open).succeeded);
  EXPECT_EQ(read_text(dir / "f.back"), plain);
}

std::string with_byte(std::string s, std::size_t at, unsigned char value) {
  s[at] = static_cast<char>(value);
  return s;
}
// Changing the lowest bit gives a different byte whatever was there, which a fixed value would
// not.
std::string flipped(std::string s, std::size_t at) { return with_byte(s, at, static_cast<unsigned char>(s[at]) ^ 1); }
// Writes the count at bytes 10 to 13, highest byte first: 10,000,001 becomes 00 98 96 81.
std::string with_count(std::string s, std::uint32_t count) {
  for (int i = 0; i < 4; ++i) s[10 + i] = static_cast<char>(count >> (24 - 8 * i));
  return s;
}

TEST(Container, RefusesWhatItCannotOpenWithTheTextsTheUserSees) {
  const std::string passphrase = "secret";
  // 15 bytes of text make a 73-byte container: magic at 0, version at 8, algorithm at 9, count at
  // 10, salt at 14, nonce at 30, ciphertext at 42, tag at 57. Flipping byte 13 turns the count
  // 1000 into 1001, which is still in range, so the refusal comes from the tag and not from the
  // header.
  const std::string sealed = encrypt_file_bytes("some plain text", passphrase, 1000).value();
  struct Case {
    std::string name;
    std::string container;
    std::string text;
  } cases[] = {
      {"57 bytes", sealed.substr(0, 57), "This is not a Penwright encrypted file"},
      {"empty", "", "This is not a Penwright encrypted file"},
      {"another magic", with_byte(sealed, 0, 'X'), "This is not a Penwright encrypted file"},
      {"version 2", with_byte(sealed, 8, 2), "Encrypted with a newer format (version 2)"},
      {"algorithm 2", with_byte(sealed, 9, 2), "Encrypted with a newer format (version 1)"},
      {"count 0", with_count(sealed, 0), "This is not a Penwright encrypted file"},
      {"count 10,000,001", with_count(sealed, 10'000'001), "This is not a Penwright encrypted file"},
      {"count changed", flipped(sealed, 13), "Wrong passphrase, or the file is damaged"},
      {"salt", flipped(sealed, 20), "Wrong passphrase, or the file is damaged"},
      {"nonce", flipped(sealed, 35), "Wrong passphrase, or the file is damaged"},
      {"ciphertext", flipped(sealed, 45), "Wrong passphrase, or the file is damaged"},
      {"tag", flipped(sealed, sealed.size() - 1), "Wrong passphrase, or the file is damaged"},
      {"cut last byte", sealed.substr(0, sealed.size() - 1), "Wrong passphrase, or the file is damaged"},
  };
  for (const Case& c : cases) {
    auto opened = decrypt_file_bytes(c.container, passphrase);
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(crypt_error_text(opened.error()), c.text) << c.name;
  }
  // Only the case of one letter differs. The error is the same as for damage, because a failed tag
  // cannot tell the two apart.
  auto other = decrypt_file_bytes(sealed, "Secret");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), CryptError{CryptErrorKind::WrongPassphrase});
}

// A file whose bytes another program changes between the tag's check and the decryption.
class ChangingSource final : public Source {
 public:
  explicit ChangingSource(std::string bytes) : bytes(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes.size(); }
  // Copies without a bounds check: offset plus the length asked for must stay within size().
  std::expected<void, platform::IoError> read_at(std::uint64_t offset, std::span<unsigned char> out) const override {
    std::memcpy(out.data(), bytes.data() + offset, out.size());
    return {};
  }
  std::string bytes;
};

TEST(Container, TheTagIsCheckedBeforeAnyPlaintextAndAgainOverWhatIsDecrypted) {
  const std::string plain = random_text(3 * stream_piece, 3);
  ChangingSource source(encrypt_file_bytes(plain, "secret", 1000).value());
  Verified verified;
  ASSERT_TRUE(verify_stream(source, "secret", verified));
  // The first ciphertext byte of the third piece, changed after the check has passed.
  source.bytes[header_size + 2 * stream_piece] ^= 1;
  std::string out;
  auto done = decrypt_verified(source, verified, [&](std::string_view piece) {
    out += piece;
    return true;
  });
  // The earlier check is not enough: decrypt_verified must work out the tag again over the bytes
  // it reads itself.
  ASSERT_FALSE(done);
  EXPECT_EQ(std::get<CryptError>(done.error()).kind, CryptErrorKind::WrongPassphrase);

  // The source is still changed, so a first check now refuses it. In run_crypt_task that ends a
  // decrypt before the named temporary file is made.
  Verified refused;
  auto damaged = verify_stream(source, "secret", refused);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(std::get<CryptError>(damaged.error()).kind, CryptErrorKind::WrongPassphrase);
}

TEST(Container, AcceptsTheCountLimitsAndEmptyPlaintext) {
  // One round is the smallest count accepted, and no plaintext leaves just the header and the tag,
  // 42 + 16 bytes.
  const std::string sealed = encrypt_file_bytes("", "p", 1).value();
  ASSERT_EQ(sealed.size(), 58u);
  EXPECT_EQ(sealed.substr(8, 6), unhex("010100000001"));
  EXPECT_EQ(decrypt_file_bytes(sealed, "p").value(), "");
  // The largest count passes the header's checks (deriving with it would take seconds).
  const std::string limit = with_count(sealed, max_iterations);
  // The tag no longer fits the changed count, but check_header gets no passphrase and so cannot
  // test it.
  EXPECT_EQ(check_header(bytes(limit), limit.size()).value(), max_iterations);
}

TEST(Container, TwoEncryptionsDifferInSaltNonceCiphertextAndTag) {
  const std::string a = encrypt_file_bytes("same text", "p", 1).value();
  const std::string b = encrypt_file_bytes("same text", "p", 1).value();
  // Salt, nonce, the 9 bytes of ciphertext and the tag in turn. A new salt gives a new key, so
  // equal text under an equal passphrase still shares none of them.
  EXPECT_NE(a.substr(14, 16), b.substr(14, 16));
  EXPECT_NE(a.substr(30, 12), b.substr(30, 12));
  EXPECT_NE(a.substr(42, 9), b.substr(42, 9));
  EXPECT_NE(a.substr(51), b.substr(51));
}

}  // namespace
