// Speed of the encoding layer: UTF-8 validation and decoding, single-byte pages, detection.
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../libs/penwright-io/src/cjk_tables_data.hpp"
#include "penwright-io/cjk_tables.hpp"
#include "penwright-io/encoding.hpp"

namespace {

using namespace penwright::io;

constexpr std::size_t k50MB = 50u << 20;

// Prose-like text: mostly ASCII words and line breaks, with a Latin accent, a euro sign or a CJK
// character every few words, so that the fast path keeps being interrupted.
const std::string& mixed_utf8() {
  static const std::string text = [] {
    const char* words[] = {"the", "editor", "saves", "caf\xC3\xA9", "files", "in", "\xE2\x82\xAC" "12",
                           "quickly", "and", "\xE6\xBC\xA2\xE5\xAD\x97", "returns", "na\xC3\xAFve", "text"};
    std::mt19937 rng(7);
    std::string s;
    s.reserve(k50MB + 64);
    while (s.size() < k50MB) {
      s += words[rng() % std::size(words)];
      s += rng() % 12 == 0 ? '\n' : ' ';
    }
    return s;
  }();
  return text;
}

// Latin-1 bytes of Western text: ASCII with about one accented byte in twenty.
const std::vector<std::uint8_t>& latin1_bytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::mt19937 rng(11);
    std::vector<std::uint8_t> b(k50MB);
    for (auto& x : b) {
      const auto r = rng() % 100;
      x = r < 5 ? static_cast<std::uint8_t>(0xC0 + rng() % 64) : r < 20 ? ' ' : static_cast<std::uint8_t>('a' + rng() % 26);
    }
    return b;
  }();
  return bytes;
}

Bytes bytes_of(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point started) { return std::chrono::duration<double>(Clock::now() - started).count(); }

// glibc iconv converting the same bytes to UTF-8 into a fresh buffer, as an editor built on it would
// decode a file; negative when it fails.
double iconv_seconds(const char* from, Bytes bytes) {
  const auto started = Clock::now();
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
  const std::size_t capacity = bytes.size() * 3 + 16;  // untouched room costs nothing
  char* out = static_cast<char*>(std::malloc(capacity));
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
  std::size_t in_left = bytes.size();
  char* o = out;
  std::size_t out_left = capacity;
  const bool ok = iconv(cd, &in, &in_left, &o, &out_left) != static_cast<std::size_t>(-1) && in_left == 0;
  benchmark::DoNotOptimize(out[0]);
  std::free(out);
  iconv_close(cd);
  return ok ? seconds_since(started) : -1;
}

// Our decoding of `bytes` with `row`, timed beside iconv's `from` on the same bytes each iteration;
// `over_iconv` is how many times faster ours is.
void decode_beside_iconv(benchmark::State& state, Bytes bytes, const EncodingDef& row, const char* from) {
  double ours = 0;
  double theirs = 0;
  for (auto _ : state) {
    const auto started = Clock::now();
    Decoded d = decode_text(bytes, row);
    benchmark::DoNotOptimize(d.text.data());
    const double seconds = seconds_since(started);
    state.SetIterationTime(seconds);
    ours += seconds;
    const double peer = iconv_seconds(from, bytes);
    if (peer < 0) state.SkipWithError("iconv could not convert the data");
    theirs += peer;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["iconv_ms"] = theirs * 1000 / static_cast<double>(state.iterations());
  state.counters["over_iconv"] = ours > 0 ? theirs / ours : 0;
}

void BM_DecodeUtf8_50MB(benchmark::State& state) {
  decode_beside_iconv(state, bytes_of(mixed_utf8()), default_encoding(), "UTF-8");
}
BENCHMARK(BM_DecodeUtf8_50MB)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

// Validation alone, without the allocation and copy of the decoded text.
void BM_ValidateUtf8_50MB(benchmark::State& state) {
  const auto& text = mixed_utf8();
  for (auto _ : state) benchmark::DoNotOptimize(is_valid_utf8(bytes_of(text)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValidateUtf8_50MB)->Unit(benchmark::kMillisecond);

void BM_DecodeSingleByte_50MB(benchmark::State& state) {
  const auto& bytes = latin1_bytes();
  const EncodingDef& row = *find_encoding("WIN-1252");
  for (auto _ : state) {
    Decoded d = decode_text(bytes, row);
    benchmark::DoNotOptimize(d.text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeSingleByte_50MB)->Unit(benchmark::kMillisecond);

void BM_EncodeSingleByte_50MB(benchmark::State& state) {
  const EncodingDef& row = *find_encoding("WIN-1252");
  const std::string text = decode_text(latin1_bytes(), row).text;
  for (auto _ : state) {
    auto bytes = encode_checked(text, row, false);
    benchmark::DoNotOptimize(bytes->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncodeSingleByte_50MB)->Unit(benchmark::kMillisecond);

// A 1 MB file that turns out not to be UTF-8 near its end, so detection validates it all and then
// decodes with the fallback page.
void BM_DetectEncoding(benchmark::State& state) {
  std::string text = mixed_utf8().substr(0, 1u << 20);
  text.back() = '\xE9';
  const EncodingDef& fallback = *find_encoding("WIN-1252");
  for (auto _ : state) {
    Decoded d = detect_encoding(bytes_of(text), fallback);
    benchmark::DoNotOptimize(d.text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DetectEncoding)->Unit(benchmark::kMicrosecond);


// East Asian text in a multi-byte row: mostly two-byte characters (kana, ideographs, fullwidth forms)
// with ASCII words and line breaks between them.
std::vector<std::uint8_t> east_asian_bytes(std::string_view row) {
  const char* pieces[] = {"\xE3\x81\x82\xE3\x82\x8A\xE3\x81\x8C\xE3\x81\xA8\xE3\x81\x86",  // kana
                          "\xE6\xBC\xA2\xE5\xAD\x97\xE5\x9B\xBD\xE8\xAA\x9E",              // ideographs
                          "\xE7\xB7\xA8\xE9\x9B\x86\xE8\x80\x85", "\xEF\xBC\xA1\xEF\xBC\x91", "ok", "42 ", "\n"};
  std::mt19937 rng(5);
  std::string text;
  while (text.size() < k50MB * 3 / 2) text += pieces[rng() % std::size(pieces)];
  auto bytes = encode_lossy(text, *find_encoding(row), false);
  // Cut after a line break, which is never part of a two-byte code, so that no character is cut.
  const auto cut = std::find(bytes->rend() - static_cast<std::ptrdiff_t>(std::min(bytes->size(), k50MB)), bytes->rend(),
                             std::uint8_t{'\n'});
  bytes->resize(static_cast<std::size_t>(bytes->rend() - cut));
  return *bytes;
}

void decode_row(benchmark::State& state, std::string_view row, const char* iconv_name) {
  const auto bytes = east_asian_bytes(row);
  decode_beside_iconv(state, bytes, *find_encoding(row), iconv_name);
}

void BM_DecodeShiftJis_50MB(benchmark::State& state) { decode_row(state, "CP932", "SHIFT_JIS"); }
BENCHMARK(BM_DecodeShiftJis_50MB)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

void BM_DecodeGb18030_50MB(benchmark::State& state) { decode_row(state, "GB18030", "GB18030"); }
BENCHMARK(BM_DecodeGb18030_50MB)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

// What the first conversion that needs the largest table (IBM937) pays to parse it.
void BM_CjkTableFirstUse(benchmark::State& state) {
  for (auto _ : state) {
    ConversionTable table = parse_cjk_table(cjk_data::ibm937, cjk_data::ibm937_encode_only);
    benchmark::DoNotOptimize(table.forward.size());
  }
}
BENCHMARK(BM_CjkTableFirstUse)->Unit(benchmark::kMillisecond);

}  // namespace
