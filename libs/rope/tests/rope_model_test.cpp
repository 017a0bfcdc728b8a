// Random edit scripts against a plain u32string model: every query must agree after every step.
#include <rope/rope.hpp>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

std::string to_utf8(const std::u32string& s) {
  // The model is converted after every step: growing the string as it goes cost more than the checks.
  std::size_t size = 0;
  for (char32_t c : s) size += utf8_length(c);
  std::string out(size, '\0');
  char* p = out.data();
  for (char32_t c : s) {
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Line starts of the model: after LF, after CR not followed by LF.
std::vector<std::size_t> line_starts(const std::u32string& s) {
  std::vector<std::size_t> starts{0};
  starts.reserve(s.size() / 2);  // rebuilt every step; growth copies were most of the test's time
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == U'\n' || (s[i] == U'\r' && (i + 1 == s.size() || s[i + 1] != U'\n'))) starts.push_back(i + 1);
  }
  return starts;
}

// Texts rich in what goes wrong: CR and LF in every order, multi-byte chars, separators that are not breaks.
std::u32string random_text(std::mt19937& rng, std::size_t max_len) {
  static const char32_t alphabet[] = {U'a', U'b', U'\r', U'\n', U'\r', U'\n', U'é', U'中', U'😀', U'\u2028', U'\u0085', U' '};
  std::uniform_int_distribution<std::size_t> len(0, max_len);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
  std::u32string s(len(rng), U'a');
  for (auto& c : s) c = alphabet[pick(rng)];
  return s;
}

void expect_same(const rope::Rope& r, const std::u32string& m, std::mt19937& rng) {
  r.check_invariants();
  ASSERT_EQ(r.len_chars(), m.size());
  std::string utf8 = to_utf8(m);
  ASSERT_EQ(r.len_bytes(), utf8.size());
  auto starts = line_starts(m);
  ASSERT_EQ(r.len_lines(), starts.size());
  ASSERT_EQ(r.to_string(), utf8);
  std::vector<std::size_t> byte_of;
  byte_of.reserve(m.size() + 1);
  byte_of.push_back(0);
  for (char32_t c : m) byte_of.push_back(byte_of.back() + utf8_length(c));
  std::uniform_int_distribution<std::size_t> pos(0, m.size());
  for (int k = 0; k < 8; ++k) {
    std::size_t i = pos(rng);
    std::size_t line = std::upper_bound(starts.begin(), starts.end(), i) - starts.begin() - 1;
    ASSERT_EQ(r.char_to_line(i), line) << "char " << i;
    std::size_t b = byte_of[i];
    ASSERT_EQ(r.char_to_byte(i), b);
    ASSERT_EQ(r.byte_to_char(b), i);
    ASSERT_EQ(r.byte_to_line(b), line);
    if (i < m.size()) {
      ASSERT_EQ(r.char_at(i), m[i]);
    }
    std::size_t l = std::uniform_int_distribution<std::size_t>(0, starts.size())(rng);
    std::size_t start = l < starts.size() ? starts[l] : m.size();
    ASSERT_EQ(r.line_to_char(l), start) << "line " << l;
    if (l < starts.size()) {
      std::size_t end = l + 1 < starts.size() ? starts[l + 1] : m.size();
      ASSERT_EQ(r.line(l), to_utf8(m.substr(start, end - start)));
    }
  }
}

class RopeModel : public ::testing::TestWithParam<int> {};

TEST_P(RopeModel, RandomEditsAgreeWithModel) {
  std::mt19937 rng(static_cast<unsigned>(GetParam()));
  // Small texts exercise chunk seams often; large ones build deep trees.
  std::size_t scale = GetParam() % 2 == 0 ? 60 : 9000;
  std::u32string model = random_text(rng, scale * 20);
  rope::Rope r(to_utf8(model));
  expect_same(r, model, rng);
  for (int step = 0; step < 300; ++step) {
    std::uniform_int_distribution<std::size_t> pos(0, model.size());
    std::size_t a = pos(rng), b = pos(rng);
    if (a > b) std::swap(a, b);
    int op = std::uniform_int_distribution<int>(0, 9)(rng);
    if (op < 5) {
      std::u32string t = random_text(rng, op == 0 ? scale * 10 : 3);
      r.insert(a, to_utf8(t));
      model.insert(a, t);
    } else if (op < 9) {
      if (op < 8) b = std::min(b, a + 4);
      r.remove(a, b);
      model.erase(a, b - a);
    } else {
      // A copy edited apart must leave the original untouched.
      rope::Rope snapshot = r;
      std::u32string before = model;
      r.insert(a, "\r\n");
      model.insert(a, U"\r\n");
      ASSERT_EQ(snapshot.to_string(), to_utf8(before));
      snapshot.check_invariants();
    }
    ASSERT_NO_FATAL_FAILURE(expect_same(r, model, rng)) << "step " << step;
  }
  ASSERT_TRUE(r == rope::Rope(to_utf8(model)));
}

INSTANTIATE_TEST_SUITE_P(Seeds, RopeModel, ::testing::Range(1, 13));

}  // namespace
