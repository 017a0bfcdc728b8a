// The container's core on OpenSSL 3: PBKDF2-HMAC-SHA256 and ChaCha20-Poly1305, streamed.
#include "encryption/container.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/random.hpp"

namespace penwright::encryption {

namespace {

// A failure of OpenSSL on valid arguments (no memory) breaks an invariant of this code.
void require(bool ok) {
  // Stays active in every build, unlike assert, and also guards argument preconditions, so callers
  // have no error path for these cases.
  if (!ok) std::abort();
}

EVP_CIPHER_CTX* ctx_of(void* p) { return static_cast<EVP_CIPHER_CTX*>(p); }

// Each byte is widened to unsigned 32 bits before shifting, as a promoted int could shift into its
// sign bit. Bytes 00 09 27 C0 give 600000.
std::uint32_t read_be32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}

std::string_view chars(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

platform::IoError stopped() { return platform::io_error(platform::ErrorKind::Interrupted, "stopped"); }

// Pieces of at most stream_piece bytes from `offset` to `end` through the AEAD step into the sink.
// False: the sink stopped.
std::expected<bool, StreamError> pump(const Source& in, std::uint64_t offset, std::uint64_t end, Aead& aead,
                                      const Sink& out, const std::atomic<bool>* stop) {
  // `offset` must not exceed `end`, or the subtraction wraps. When they are equal the buffers are
  // empty, the loop is skipped and the result is true.
  const std::size_t buffer_size = static_cast<std::size_t>(std::min<std::uint64_t>(stream_piece, end - offset));
  std::vector<unsigned char> plain(buffer_size), sealed(buffer_size);
  // Declared after the buffers, so it runs before they are freed, on each way out. Both are wiped
  // because the names fit sealing only: when opening, `sealed` receives the plaintext.
  struct Wipe {
    std::vector<unsigned char>& a;
    std::vector<unsigned char>& b;
    ~Wipe() {
      OPENSSL_cleanse(a.data(), a.size());
      OPENSSL_cleanse(b.data(), b.size());
    }
  } wipe{plain, sealed};
  while (offset < end) {
    // Checked before each piece, so a stop request takes effect after at most one more piece.
    // Relaxed order is enough, as the flag guards no other data.
    if (stop && stop->load(std::memory_order_relaxed)) return std::unexpected(stopped());
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_size, end - offset));
    if (auto read = in.read_at(offset, std::span(plain.data(), n)); !read) return std::unexpected(read.error());
    aead.update(Bytes(plain.data(), n), sealed.data());
    if (!out(chars(Bytes(sealed.data(), n)))) return false;
    offset += n;
  }
  return true;
}

// The tag of RFC 8439's construction over `header` and the ciphertext from header_size to `end`:
// Poly1305 under the one-time key that ChaCha20's block 0 gives. Reads the ciphertext only.
std::expected<std::array<unsigned char, tag_size>, StreamError> poly1305_tag(const Source& in, const Verified& v,
                                                                              std::uint64_t end,
                                                                              const std::atomic<bool>* stop) {
  // Serves twice: as the input that makes ChaCha20 give out its bare keystream, and as the source
  // of the padding, which is at most 15 bytes.
  static constexpr unsigned char zeros[32] = {};
  std::array<unsigned char, 32> one_time{};
  struct Wipe {
    std::array<unsigned char, 32>& a;
    ~Wipe() { OPENSSL_cleanse(a.data(), a.size()); }
  } wipe{one_time};
  {
    // The block counter (little-endian) comes first in OpenSSL's 16-byte ChaCha20 IV, then the nonce.
    std::array<unsigned char, 16> iv{};
    // The first four bytes stay 0 and select block 0. The message itself is encrypted from block 1
    // on, so the one-time key shares no keystream with it.
    std::memcpy(iv.data() + 4, v.header.data() + 30, nonce_size);
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> block(EVP_CIPHER_CTX_new(),
                                                                                &EVP_CIPHER_CTX_free);
    int written = 0;
    require(block && EVP_EncryptInit_ex(block.get(), EVP_chacha20(), nullptr, v.key.bytes.data(), iv.data()) == 1);
    require(EVP_EncryptUpdate(block.get(), one_time.data(), &written, zeros, sizeof one_time) == 1);
  }
  const std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "POLY1305", nullptr),
                                                              &EVP_MAC_free);
  require(mac != nullptr);
  const std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac.get()), &EVP_MAC_CTX_free);
  require(ctx && EVP_MAC_init(ctx.get(), one_time.data(), one_time.size(), nullptr) == 1);
  const auto feed = [&](const unsigned char* p, std::size_t n) { require(EVP_MAC_update(ctx.get(), p, n) == 1); };
  // Fills up to a multiple of 16. The 42-byte header gets 16 - 10 = 6 zeros; the outer modulo
  // turns 16 into 0 when the length is already aligned.
  const auto pad = [&](std::uint64_t n) { feed(zeros, static_cast<std::size_t>((16 - n % 16) % 16)); };

  // The order is fixed: header, padding, ciphertext, padding, lengths. It has to match what the
  // AEAD computes with the header as additional data, or the tag from `encrypt_stream` would not
  // compare equal.
  feed(v.header.data(), header_size);
  pad(header_size);
  // Needs `end` to be at least header_size; `verify_stream` ensures it, because `open_container`
  // has already refused anything shorter than the overhead.
  const std::uint64_t cipher_size = end - header_size;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(stream_piece, cipher_size)));
  for (std::uint64_t offset = header_size; offset < end;) {
    if (stop && stop->load(std::memory_order_relaxed)) return std::unexpected(stopped());
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - offset));
    if (auto read = in.read_at(offset, std::span(buffer.data(), n)); !read) return std::unexpected(read.error());
    feed(buffer.data(), n);
    offset += n;
  }
  pad(cipher_size);
  std::array<unsigned char, 16> lengths{};
  // Both lengths are 64-bit little-endian byte counts without the padding, unlike the big-endian
  // iteration count in the header. A ciphertext of 300 bytes is written as 2C 01 and six zeros.
  for (int i = 0; i < 8; ++i) {
    lengths[i] = static_cast<unsigned char>(std::uint64_t{header_size} >> (8 * i));
    lengths[8 + i] = static_cast<unsigned char>(cipher_size >> (8 * i));
  }
  feed(lengths.data(), lengths.size());
  std::array<unsigned char, tag_size> tag{};
  std::size_t tag_length = 0;
  require(EVP_MAC_final(ctx.get(), tag.data(), &tag_length, tag.size()) == 1 && tag_length == tag_size);
  return tag;
}

// Only views the bytes, so the caller's buffer must outlive it, and each read must lie within
// `size()`.
class BufferSource final : public Source {
 public:
  explicit BufferSource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::expected<void, platform::IoError> read_at(std::uint64_t offset, std::span<unsigned char> out) const override {
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return {};
  }

 private:
  std::string_view bytes_;
};

// The whole-buffer forms' result, allocated once at its final size: a buffer's only errors are the
// container's own.
std::expected<std::string, CryptError> collect(std::string_view input, std::size_t result_size,
                                               const std::function<StreamResult(const Source&, const Sink&)>& run) {
  std::string result;
  // With the final size reserved, appending does not reallocate, which would leave copies of
  // plaintext behind in freed memory.
  result.reserve(result_size);
  auto done = run(BufferSource(input), [&](std::string_view piece) {
    result.append(piece);
    return true;
  });
  if (!done) {
    // When decrypting, pieces arrive before the tag is checked, so a failure wipes what was
    // gathered instead of returning it.
    OPENSSL_cleanse(result.data(), result.size());
    // The variant can only hold a CryptError here: BufferSource reads never fail, and the callers
    // pass no stop flag that could produce an IoError.
    return std::unexpected(std::get<CryptError>(done.error()));
  }
  return result;
}

}  // namespace

std::string crypt_error_text(const CryptError& error) {
  switch (error.kind) {
    case CryptErrorKind::NotEncrypted: return "This is not a Penwright encrypted file";
    case CryptErrorKind::NewerFormat: return fmt::format("Encrypted with a newer format (version {})", error.version);
    case CryptErrorKind::WrongPassphrase: return "Wrong passphrase, or the file is damaged";
    case CryptErrorKind::RandomUnavailable: return "The system random source is unavailable";
  }
  std::abort();
}

// OPENSSL_cleanse is used because a plain memset on memory about to die may be optimized away.
Key::~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

void derive_key(Key& key, std::string_view passphrase, Bytes salt, std::uint32_t iterations) {
  // OpenSSL takes these lengths and the count as int, so they are checked before the casts below.
  // A count of 0 aborts too; on the decrypting side `check_header` has already turned it into an
  // error.
  require(iterations >= 1 && iterations <= INT_MAX && passphrase.size() <= INT_MAX);
  require(PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), salt.data(),
                            static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                            static_cast<int>(key.bytes.size()), key.bytes.data()) == 1);
}

Aead::Aead(Direction direction, Bytes key, Bytes nonce, Bytes additional_data) : context_(EVP_CIPHER_CTX_new()) {
  require(context_ != nullptr && key.size() == key_size && nonce.size() == nonce_size);
  const int enc = direction == Direction::Seal ? 1 : 0;
  // Set up in two steps: the cipher is chosen first, then the nonce length, and only then are key
  // and nonce loaded, since the length has to be known when the nonce is read.
  require(EVP_CipherInit_ex(ctx_of(context_), EVP_chacha20_poly1305(), nullptr, nullptr, nullptr, enc) == 1);
  require(EVP_CIPHER_CTX_ctrl(ctx_of(context_), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce_size), nullptr) == 1);
  require(EVP_CipherInit_ex(ctx_of(context_), nullptr, nullptr, key.data(), nonce.data(), enc) == 1);
  int written = 0;
  // A null output pointer tells OpenSSL that the input is additional data: authenticated but not
  // encrypted. It has to come before the first message byte.
  if (!additional_data.empty())
    require(EVP_CipherUpdate(ctx_of(context_), nullptr, &written, additional_data.data(),
                             static_cast<int>(additional_data.size())) == 1);
}

Aead::~Aead() { EVP_CIPHER_CTX_free(ctx_of(context_)); }

// `out` must have room for `in.size()` bytes. OpenSSL takes an int length, so larger inputs go in
// steps of at most 1 GiB: 2.5 GiB takes three calls.
void Aead::update(Bytes in, unsigned char* out) {
  constexpr std::size_t most = std::size_t{1} << 30;
  for (std::size_t done = 0; done < in.size();) {
    const std::size_t n = std::min(most, in.size() - done);
    int written = 0;
    require(EVP_CipherUpdate(ctx_of(context_), out + done, &written, in.data() + done, static_cast<int>(n)) == 1);
    require(static_cast<std::size_t>(written) == n);
    done += n;
  }
}

std::array<unsigned char, tag_size> Aead::finish_seal() {
  std::array<unsigned char, tag_size> tag{};
  int written = 0;
  // The tag can be fetched only after the final call has completed it; nothing may be added
  // afterwards.
  require(EVP_CipherFinal_ex(ctx_of(context_), nullptr, &written) == 1);
  require(EVP_CIPHER_CTX_ctrl(ctx_of(context_), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(tag_size), tag.data()) == 1);
  return tag;
}

bool Aead::finish_open(Bytes tag) {
  require(tag.size() == tag_size);
  // The call only reads the tag; OpenSSL's signature lacks the const.
  require(EVP_CIPHER_CTX_ctrl(ctx_of(context_), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(tag_size),
                              const_cast<unsigned char*>(tag.data())) == 1);
  int written = 0;
  // Returned rather than required: a mismatch is an ordinary outcome of a wrong passphrase or
  // changed data, not a broken invariant.
  return EVP_CipherFinal_ex(ctx_of(context_), nullptr, &written) == 1;
}

std::expected<std::uint32_t, CryptError> check_header(Bytes header, std::uint64_t size) {
  // The length tests come first, so `first` and the byte accesses below stay within the header.
  // `size` is separate because `header` holds only the start of the container.
  if (size < overhead || header.size() < header_size || chars(header.first(magic.size())) != magic)
    return std::unexpected(CryptError{CryptErrorKind::NotEncrypted});
  if (header[8] != 1 || header[9] != 1) return std::unexpected(CryptError{CryptErrorKind::NewerFormat, header[8]});
  const std::uint32_t iterations = read_be32(header.data() + 10);
  // Bounding the count here, before any key is derived, limits how long a header read from a file
  // can keep `derive_key` busy.
  if (iterations == 0 || iterations > max_iterations) return std::unexpected(CryptError{CryptErrorKind::NotEncrypted});
  return iterations;
}

StreamResult encrypt_stream(const Source& in, const Sink& out, std::string_view passphrase, std::uint32_t iterations,
                            const std::atomic<bool>* stop) {
  // Layout: magic in bytes 0 to 7, two format bytes at 8 and 9, iterations at 10 to 13, salt at 14
  // to 29, nonce at 30 to 41. The reading functions use the same offsets.
  std::array<unsigned char, header_size> header{};
  unsigned char* salt = header.data() + 14;
  unsigned char* nonce = header.data() + 30;
  // Salt and nonce are drawn anew for each container, so the same passphrase does not repeat a key
  // and nonce pair. A failure here comes before any output.
  if (!platform::random_bytes(std::as_writable_bytes(std::span(salt, salt_size))) ||
      !platform::random_bytes(std::as_writable_bytes(std::span(nonce, nonce_size))))
    return std::unexpected(CryptError{CryptErrorKind::RandomUnavailable});
  std::memcpy(header.data(), magic.data(), magic.size());
  header[8] = 1;
  header[9] = 1;
  for (int i = 0; i < 4; ++i) header[10 + i] = static_cast<unsigned char>(iterations >> (24 - 8 * i));

  Key key;
  derive_key(key, passphrase, Bytes(salt, salt_size), iterations);
  // The header goes in as additional data, so it must be complete by now; a change to any of its
  // bytes later makes the tag fail.
  Aead aead(Aead::Direction::Seal, key.bytes, Bytes(nonce, nonce_size), header);
  // A sink that stops is not an error here, as the writer reports its own. Success therefore does
  // not prove that everything was written; this also holds for the last piece, whose result is
  // ignored.
  if (!out(chars(header))) return {};
  auto pumped = pump(in, 0, in.size(), aead, out, stop);
  if (!pumped) return std::unexpected(pumped.error());
  if (!*pumped) return {};
  const auto tag = aead.finish_seal();
  out(chars(tag));
  return {};
}

namespace {

// The header's checks in order, then the tag from the end and the key.
StreamResult open_container(const Source& in, std::string_view passphrase, Verified& opened) {
  const std::uint64_t size = in.size();
  // Must precede the tag read below, where `size - tag_size` would wrap for a tiny input.
  if (size < overhead) return std::unexpected(CryptError{CryptErrorKind::NotEncrypted});
  if (auto read = in.read_at(0, opened.header); !read) return std::unexpected(read.error());
  auto iterations = check_header(opened.header, size);
  if (!iterations) return std::unexpected(iterations.error());
  // The tag is read before the slow key derivation, so a read error shows up without that wait.
  if (auto read = in.read_at(size - tag_size, opened.tag); !read) return std::unexpected(read.error());
  derive_key(opened.key, passphrase, Bytes(opened.header.data() + 14, salt_size), *iterations);
  return {};
}

}  // namespace

StreamResult verify_stream(const Source& in, std::string_view passphrase, Verified& verified,
                           const std::atomic<bool>* stop) {
  if (auto opened = open_container(in, passphrase, verified); !opened) return opened;
  auto tag = poly1305_tag(in, verified, in.size() - tag_size, stop);
  if (!tag) return std::unexpected(tag.error());
  // Compares in constant time, so the timing does not tell how many bytes matched. A wrong
  // passphrase and a damaged file look the same here, hence one error for both.
  if (CRYPTO_memcmp(tag->data(), verified.tag.data(), tag_size) != 0)
    return std::unexpected(CryptError{CryptErrorKind::WrongPassphrase});
  return {};
}

StreamResult decrypt_verified(const Source& in, const Verified& verified, const Sink& out,
                              const std::atomic<bool>* stop) {
  const std::uint64_t size = in.size();
  // The size is asked for again, since the source may have shrunk after its check; without this
  // test the end of the ciphertext could wrap or fall before its start.
  if (size < overhead) return std::unexpected(CryptError{CryptErrorKind::WrongPassphrase});
  // Header and tag come from `verified`, not from a second read, so the ciphertext has to match
  // the container that was opened.
  Aead aead(Aead::Direction::Open, verified.key.bytes, Bytes(verified.header.data() + 30, nonce_size),
            verified.header);
  auto pumped = pump(in, header_size, size - tag_size, aead, out, stop);
  if (!pumped) return std::unexpected(pumped.error());
  // When the sink stopped, the tag stays unchecked, because it covers the whole ciphertext and
  // only part of it was processed.
  if (!*pumped) return {};
  if (!aead.finish_open(verified.tag)) return std::unexpected(CryptError{CryptErrorKind::WrongPassphrase});
  return {};
}

StreamResult decrypt_stream(const Source& in, const Sink& out, std::string_view passphrase,
                            const std::atomic<bool>* stop) {
  Verified opened;
  // Despite its type, `opened` is not authenticated yet: `open_container` only checks the header
  // and loads the tag and key. The tag is first compared at the end of `decrypt_verified`.
  if (auto checked = open_container(in, passphrase, opened); !checked) return checked;
  return decrypt_verified(in, opened, out, stop);
}

std::expected<std::string, CryptError> encrypt_file_bytes(std::string_view plaintext, std::string_view passphrase,
                                                          std::uint32_t iterations) {
  return collect(plaintext, plaintext.size() + overhead, [&](const Source& in, const Sink& out) {
    return encrypt_stream(in, out, passphrase, iterations);
  });
}

std::expected<std::string, CryptError> decrypt_file_bytes(std::string_view container, std::string_view passphrase) {
  // Avoids wrapping for input shorter than the overhead, which `open_container` then refuses as
  // NotEncrypted. A container of 158 bytes reserves 100.
  const std::size_t plain = container.size() >= overhead ? container.size() - overhead : 0;
  return collect(container, plain,
                 [&](const Source& in, const Sink& out) { return decrypt_stream(in, out, passphrase); });
}

}  // namespace penwright::encryption
