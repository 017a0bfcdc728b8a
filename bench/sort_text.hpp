// The sort benchmark's text, shared by the text benchmarks: about 100 MB of generated words, and
// the helpers that check it, write it for the peer tools and time them.
#pragma once

#include <sys/wait.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace penwright::bench {

inline std::uint64_t splitmix64(std::uint64_t x) {
  std::uint64_t z = x + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

inline constexpr std::size_t text_size = 102'294'021;
inline constexpr unsigned long text_crc = 0xd2c6c3d8;

// `lines` lines of 8 to 78 bytes of words from a 4096-word vocabulary with a skewed choice.
inline std::string build_text(std::uint64_t lines = 2'160'000) {
  std::vector<std::string> words(4096);
  for (std::uint64_t k = 0; k < words.size(); ++k) {
    const std::uint64_t h = splitmix64((std::uint64_t{1} << 32) + k);
    for (std::uint64_t j = 0; j < 1 + h % 10; ++j) words[k] += static_cast<char>('a' + ((h >> (6 * j + 4)) & 63) % 26);
  }
  std::string text;
  text.reserve(lines * 48);
  for (std::uint64_t i = 0; i < lines; ++i) {
    const std::size_t line_start = text.size();
    const std::uint64_t target = 8 + splitmix64(i) % 71;
    for (std::uint64_t c = 0; text.size() - line_start < target; ++c) {
      const std::uint64_t r = splitmix64(256 * i + c);
      for (const int s : {0, 24}) {
        if (text.size() - line_start >= target) break;
        if (text.size() > line_start) text += ' ';
        text += words[((r >> s & 4095) * (r >> (s + 12) & 4095)) >> 12];
      }
    }
    text += '\n';
  }
  return text;
}

// A copy of `left` with every 500th line removed, every 100th changed and an inserted line after
// every 700th, as the comparison benchmarks use it.
inline std::string changed_for_diff(const std::string& left) {
  std::string right;
  std::size_t start = 0;
  for (std::uint64_t i = 0; start < left.size(); ++i) {
    const std::size_t end = left.find('\n', start) + 1;
    std::string line = left.substr(start, end - start);
    start = end;
    if (i % 500 == 7) continue;
    if (i % 100 == 3) {
      if (const auto space = line.find(' '); space != std::string::npos) line.replace(space, 1, " x ");
    }
    right += line;
    if (i % 700 == 11) right += "inserted line " + std::to_string(i) + "\n";
  }
  return right;
}

inline bool matches(const std::string& text, std::size_t size, unsigned long crc) {
  return text.size() == size && crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())) == crc;
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

// Wall time of a shell command whose exit status is at most `ok_status`; -1 when it failed.
inline double seconds_of(const std::string& command, int ok_status = 0) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) <= ok_status ? took.count() : -1;
}


// The members of record i of the JSON benchmark, four spaces in, as Python's json.dumps writes them.
inline std::string json_record(std::uint64_t i) {
  const std::string n = std::to_string(i);
  return "    \"id\": " + n + ",\n    \"name\": \"item " + n + " \xc3\xa9\",\n    \"tags\": [\n      \"a\",\n      \"b" +
         std::to_string(i % 7) + "\"\n    ],\n    \"price\": " + std::to_string(7919 * i % 100'000) +
         ",\n    \"ok\": " + (i % 3 == 0 ? "true" : "false") + ",\n    \"note\": null\n";
}

// json.dumps(items, indent=2, ensure_ascii=False) of 400,000 records of six members: 61,200,008 bytes.
inline std::string json_records_text() {
  std::string text = "[";
  text.reserve(61'300'000);
  for (std::uint64_t i = 0; i < 400'000; ++i) {
    text += i ? ",\n  {\n" : "\n  {\n";
    text += json_record(i);
    text += "  }";
  }
  text += "\n]";
  return text;
}

}  // namespace penwright::bench
