// Decoding and encoding with the 256-entry single-byte tables, and the process-wide reverse-table cache.
#include "single_byte.hpp"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "text_buffer.hpp"
#include "utf8.hpp"

namespace penwright::io::single_byte {
namespace {

constexpr std::uint16_t kNone = 0xFFFF;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

constexpr bool no_character(std::uint16_t cp) { return cp == kNone || (cp >= 0xD800 && cp <= 0xDFFF); }

bool ascii_identity(const SingleByteTable& table) {
  for (std::uint16_t b = 0; b < 0x80; ++b) {
    if (table[b] != b) return false;
  }
  return true;
}

// Each byte's UTF-8 form, padded to four bytes, and its length; bit 7 of the length marks a bad byte.
struct Expansion {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<std::uint8_t, 256> length{};
  bool ascii = false;

  explicit Expansion(const SingleByteTable& table) : ascii(ascii_identity(table)) {
    for (std::size_t b = 0; b < 256; ++b) {
      const bool bad = no_character(table[b]);
      const std::size_t len = utf8::write(bytes[b].data(), bad ? utf8::kReplacement : char32_t{table[b]});
      length[b] = static_cast<std::uint8_t>(len | (bad ? 0x80 : 0));
    }
  }
};

inline bool ascii_word(const std::uint8_t* s) {
  std::uint64_t w;
  std::memcpy(&w, s, 8);
  return (w & kHighBits) == 0;
}

// Code point -> byte for the BMP, in 256-entry pages made on demand; -1 marks no byte.
struct ReverseTable {
  using Page = std::array<std::int16_t, 256>;
  std::array<std::unique_ptr<Page>, 256> pages;
  std::uint8_t replacement = 0x1A;
  bool ascii = false;

  explicit ReverseTable(const SingleByteTable& table) : ascii(ascii_identity(table)) {
    for (int b = 255; b >= 0; --b) {
      const std::uint16_t cp = table[static_cast<std::size_t>(b)];
      if (no_character(cp)) continue;
      auto& page = pages[cp >> 8];
      if (!page) {
        page = std::make_unique<Page>();
        page->fill(-1);
      }
      (*page)[cp & 0xFF] = static_cast<std::int16_t>(b);
    }
    if (const int q = lookup(U'?'); q >= 0) replacement = static_cast<std::uint8_t>(q);
  }

  int lookup(char32_t cp) const {
    if (cp > 0xFFFF) return -1;
    const auto& page = pages[cp >> 8];
    return page ? (*page)[cp & 0xFF] : -1;
  }
};

struct ReverseCache {
  std::mutex lock;
  std::map<const SingleByteTable*, std::shared_ptr<const ReverseTable>> tables;
};

std::shared_ptr<const ReverseTable> reverse_of(const SingleByteTable& table) {
  static ReverseCache cache;
  std::lock_guard guard(cache.lock);
  auto& slot = cache.tables[&table];
  if (!slot) slot = std::make_shared<const ReverseTable>(table);
  return slot;
}

}  // namespace

void decode(const SingleByteTable& table, const std::uint8_t* s, std::size_t n, std::string& out,
            std::optional<std::size_t>& first_bad) {
  const Expansion ex(table);
  // First pass: the exact output size, so the text is allocated once.
  std::size_t total = 0;
  std::uint8_t seen = 0;
  auto count = [&](std::uint8_t b) {
    const std::uint8_t len = ex.length[b];
    seen |= len;
    total += len & 0x7F;
  };
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (ex.ascii && ascii_word(s + i)) {
      total += 8;
      continue;
    }
    for (std::size_t j = 0; j < 8; ++j) count(s[i + j]);
  }
  for (; i < n; ++i) count(s[i]);
  if (seen & 0x80) {
    for (std::size_t k = 0; k < n; ++k) {
      if (ex.length[s[k]] & 0x80) {
        first_bad = k;
        break;
      }
    }
  }
  const std::size_t start = out.size();
  reserve_text(out, start + total + 3);
  // Every byte's form is stored as four bytes; three spare bytes absorb the padding of the last one.
  out.resize_and_overwrite(start + total + 3, [&](char* p, std::size_t) {
    char* w = p + start;
    auto put = [&](std::uint8_t b) {
      std::memcpy(w, ex.bytes[b].data(), 4);
      w += ex.length[b] & 0x7F;
    };
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
      if (ex.ascii && ascii_word(s + k)) {
        std::memcpy(w, s + k, 8);
        w += 8;
        continue;
      }
      for (std::size_t j = 0; j < 8; ++j) put(s[k + j]);
    }
    for (; k < n; ++k) put(s[k]);
    return start + total;
  });
}

void encode(const SingleByteTable& table, std::string_view text, bool replace, std::vector<std::uint8_t>& out,
            std::vector<std::size_t>& unencodable) {
  const auto reverse = reverse_of(table);
  const std::size_t start = out.size();
  // A character is at least one byte of text and at most one byte of output.
  out.resize(start + text.size());
  std::uint8_t* w = out.data() + start;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    if (reverse->ascii && i + 8 <= text.size() && ascii_word(s + i)) {
      std::memcpy(w, s + i, 8);
      w += 8;
      i += 8;
      continue;
    }
    const auto c = utf8::next(text, i);
    const int b = reverse->lookup(c.cp);
    if (b >= 0) {
      *w++ = static_cast<std::uint8_t>(b);
    } else {
      unencodable.push_back(i);
      if (replace) *w++ = reverse->replacement;
    }
    i += c.length;
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
}

}  // namespace penwright::io::single_byte
