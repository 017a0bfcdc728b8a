// The encrypted-file container: its header, the key step, the AEAD step, and the whole-buffer and
// streamed forms, both on one core. No toolkit; any thread may call every function.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/io_error.hpp"

namespace penwright::encryption {

inline constexpr std::string_view magic = "TASSAENC";
inline constexpr std::size_t header_size = 42;
inline constexpr std::size_t salt_size = 16;
inline constexpr std::size_t nonce_size = 12;
inline constexpr std::size_t tag_size = 16;
inline constexpr std::size_t key_size = 32;
inline constexpr std::size_t overhead = header_size + tag_size;  // 58
inline constexpr std::uint32_t default_iterations = 600'000;
inline constexpr std::uint32_t max_iterations = 10'000'000;
inline constexpr std::size_t stream_piece = std::size_t{1} << 20;

enum class CryptErrorKind { NotEncrypted, NewerFormat, WrongPassphrase, RandomUnavailable };

struct CryptError {
  CryptErrorKind kind = CryptErrorKind::NotEncrypted;
  std::uint8_t version = 0;  // NewerFormat only: the file's version byte
  friend bool operator==(const CryptError&, const CryptError&) = default;
};

// What the user sees.
std::string crypt_error_text(const CryptError& error);

using Bytes = std::span<const unsigned char>;

// The 32-byte key: PBKDF2-HMAC-SHA256 of the passphrase's bytes as given. Wiped when it goes.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key();
  std::array<unsigned char, key_size> bytes{};
};
void derive_key(Key& key, std::string_view passphrase, Bytes salt, std::uint32_t iterations);

// The AEAD step: ChaCha20-Poly1305 under `key` and a 12-byte nonce, the additional data given once
// at the start, the message in pieces of any size (each output piece as long as its input).
class Aead {
 public:
  enum class Direction { Seal, Open };
  Aead(Direction direction, Bytes key, Bytes nonce, Bytes additional_data);
  Aead(const Aead&) = delete;
  Aead& operator=(const Aead&) = delete;
  ~Aead();
  void update(Bytes in, unsigned char* out);
  // Sealing: the tag of everything given.
  std::array<unsigned char, tag_size> finish_seal();
  // Opening: whether `tag` authenticates the header and everything given.
  bool finish_open(Bytes tag);

 private:
  void* context_ = nullptr;  // EVP_CIPHER_CTX, kept out of this header
};

// The input of the streamed forms: its size, and exact reads at offsets (decryption reads the tag
// from the end first).
class Source {
 public:
  virtual ~Source() = default;
  virtual std::uint64_t size() const = 0;
  virtual std::expected<void, platform::IoError> read_at(std::uint64_t offset, std::span<unsigned char> out) const = 0;
};

// Takes the next piece of output; false stops the stream (the writer keeps and reports its error).
using Sink = std::function<bool(std::string_view)>;

// A read error of the source (or the stop request) or the container's own error.
using StreamError = std::variant<CryptError, platform::IoError>;
using StreamResult = std::expected<void, StreamError>;

// The header's checks, in order, on a container of `size` bytes that starts with `header`: its
// iteration count, or why it cannot be opened.
std::expected<std::uint32_t, CryptError> check_header(Bytes header, std::uint64_t size);

// Header, ciphertext and tag, in pieces of at most `stream_piece` bytes of input at a time. `stop`,
// when set, ends the stream between pieces with an Interrupted error.
StreamResult encrypt_stream(const Source& in, const Sink& out, std::string_view passphrase, std::uint32_t iterations,
                            const std::atomic<bool>* stop = nullptr);
// A container whose tag checked out over its header and ciphertext, and the key that opened it.
struct Verified {
  std::array<unsigned char, header_size> header{};
  std::array<unsigned char, tag_size> tag{};
  Key key;
};

// The header's checks in order before any key is derived, then the tag over header and ciphertext
// (Poly1305 alone: nothing is decrypted, so nothing of the plaintext exists before the check).
StreamResult verify_stream(const Source& in, std::string_view passphrase, Verified& verified,
                           const std::atomic<bool>* stop = nullptr);
// The plaintext of a verified container in pieces. The tag is checked again over what is read, so
// a source that changed since its check fails with WrongPassphrase: only a success says the pieces
// may be kept.
StreamResult decrypt_verified(const Source& in, const Verified& verified, const Sink& out,
                              const std::atomic<bool>* stop = nullptr);
// One pass: the header's checks before any key is derived, then the plaintext in pieces while the tag
// is computed, checked at the end. The pieces are not yet authenticated: only a success says they
// may be kept, so the sink must hold them where no one sees them (memory, a file without a name).
StreamResult decrypt_stream(const Source& in, const Sink& out, std::string_view passphrase,
                            const std::atomic<bool>* stop = nullptr);

// The whole-buffer forms. Encryption fails only with RandomUnavailable; decryption returns
// plaintext only once the tag checked out.
std::expected<std::string, CryptError> encrypt_file_bytes(std::string_view plaintext, std::string_view passphrase,
                                                          std::uint32_t iterations);
std::expected<std::string, CryptError> decrypt_file_bytes(std::string_view container, std::string_view passphrase);

}  // namespace penwright::encryption
