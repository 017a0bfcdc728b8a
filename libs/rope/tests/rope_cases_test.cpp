// The edge cases of line breaks, chunk seams and index conversions, one table each.
#include <rope/rope.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

struct LineCase {
  const char* text;
  std::size_t lines;
};

TEST(RopeLines, EmptyTextWithoutADataPointer) {
  const rope::Rope r{std::string_view()};
  EXPECT_EQ(r.len_bytes(), 0u);
  EXPECT_EQ(r.len_lines(), 1u);
}

TEST(RopeLines, OnlyLfCrLfAndLoneCrBreakLines) {
  const LineCase cases[] = {
      {"", 1},
      {"a", 1},
      {"a\n", 2},
      {"a\r\nb", 2},
      {"a\rb\nc", 3},
      {"\r\r\n\n", 4},
      {"\n\r", 3},
      {"form\ffeed", 1},
      {"a\u2028b\u2029c\u0085d", 1},
  };
  for (const auto& c : cases) {
    rope::Rope r(c.text);
    EXPECT_EQ(r.len_lines(), c.lines) << c.text;
  }
}

TEST(RopeLines, CrLfAcrossChunkBoundariesCountsOnce) {
  // Put a CR at every offset around the first chunk boundary, then its LF right after.
  for (std::size_t at = 1990; at < 2060; ++at) {
    std::string s(4000, 'x');
    rope::Rope r(s);
    r.insert(at, "\r");
    r.insert(at + 1, "\n");
    r.check_invariants();
    EXPECT_EQ(r.len_lines(), 2u) << at;
    EXPECT_EQ(r.line_to_char(1), at + 2) << at;
    EXPECT_EQ(r.char_to_line(at + 1), 0u) << at;
    // Splitting the pair again gives two breaks.
    r.insert(at + 1, "y");
    r.check_invariants();
    EXPECT_EQ(r.len_lines(), 3u) << at;
    // And removing what lies between rejoins it.
    r.remove(at + 1, at + 2);
    r.check_invariants();
    EXPECT_EQ(r.len_lines(), 2u) << at;
  }
}

TEST(RopeLines, RemovalJoiningCrAndLfFromFarApart) {
  std::string s = "a\r" + std::string(10000, 'z') + "\nb";
  rope::Rope r(s);
  EXPECT_EQ(r.len_lines(), 3u);
  r.remove(2, 10002);
  r.check_invariants();
  EXPECT_EQ(r.to_string(), "a\r\nb");
  EXPECT_EQ(r.len_lines(), 2u);
  EXPECT_EQ(r.line(0), "a\r\n");
  EXPECT_EQ(r.line_content(0), "a");
}

TEST(RopeIndex, EndPositionsAreAccepted) {
  rope::Rope r("ab\ncd\n");
  EXPECT_EQ(r.char_to_line(r.len_chars()), 2u);
  EXPECT_EQ(r.line_to_char(r.len_lines()), r.len_chars());
  EXPECT_EQ(r.line(2), "");
  EXPECT_EQ(r.try_char_to_line(7).error().index, 7u);
  EXPECT_EQ(r.try_char_to_line(7).error().limit, 6u);
  EXPECT_EQ(r.try_line_to_char(4).error().limit, 3u);
  EXPECT_EQ(r.try_line_to_char(3).value(), 6u);
}

TEST(RopeIndex, MultiByteCharsMapToTheirLeadByte) {
  rope::Rope r("aé中😀b");
  EXPECT_EQ(r.len_chars(), 5u);
  EXPECT_EQ(r.len_bytes(), 11u);
  const std::size_t bytes[] = {0, 1, 3, 6, 10, 11};
  for (std::size_t i = 0; i <= 5; ++i) {
    EXPECT_EQ(r.char_to_byte(i), bytes[i]);
    EXPECT_EQ(r.byte_to_char(bytes[i]), i);
  }
  EXPECT_EQ(r.char_at(3), U'😀');
  EXPECT_EQ(r.slice(1, 4), "é中😀");
}

TEST(RopeChunks, IterationCoversTheTextWithoutEmptyChunks) {
  std::string s;
  for (int i = 0; i < 20000; ++i) s += "line é " + std::to_string(i) + "\r\n";
  rope::Rope r(s);
  std::string joined;
  std::size_t chunks = 0;
  r.for_each_chunk([&](std::string_view v) {
    EXPECT_FALSE(v.empty());
    joined.append(v);
    ++chunks;
  });
  EXPECT_EQ(joined, s);
  EXPECT_GT(chunks, 10u);
  std::string part;
  r.for_each_chunk_in(5000, 90000, [&](std::string_view v) { part.append(v); });
  EXPECT_EQ(part, s.substr(5000, 85000));
}

TEST(RopeMemory, FreshRopeStaysCloseToTextSize) {
  std::string s;
  while (s.size() < (8u << 20)) s += "The quick brown fox jumps over the lazy dog, 0123456789.\n";
  rope::Rope r(s);
  EXPECT_LE(static_cast<double>(r.allocated_bytes()), 1.1 * static_cast<double>(s.size()));
}

TEST(RopeBuilder, PiecesOfAnySizeGiveTheSameRope) {
  // Multi-byte chars and CR LF pairs at every phase against the leaf size, so that pieces end
  // inside chars and between CR and LF; the LF-only text takes the path that counts no CRs.
  auto text = [](bool with_cr) {
    std::string s;
    for (int i = 0; s.size() < 300000; ++i)
      s += (i % 3 == 0)   ? (with_cr ? "ab\r\n" : "ab\n")
           : (i % 3 == 1) ? (with_cr ? "\xE2\x82\xAC\xF0\x9F\x98\x80\r" : "\xE2\x82\xAC\xF0\x9F\x98\x80\n\n")
                          : "xyzw\n";  // an odd period, so that leaf ends meet every phase
    return s;
  };
  for (bool with_cr : {true, false}) {
    const std::string s = text(with_cr);
    std::size_t chars = 0, breaks = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      chars += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
      breaks += s[i] == '\n' || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'));
    }
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1003}, std::size_t{1004}, std::size_t{65537}}) {
      rope::RopeBuilder b(s.size() / 2);  // a short hint needs more blocks than planned
      for (std::size_t at = 0; at < s.size(); at += piece) b.append(std::string_view(s).substr(at, piece));
      EXPECT_EQ(b.len_bytes(), s.size());
      rope::Rope r = b.finish();
      r.check_invariants();  // recounts every leaf against its stored counts
      EXPECT_EQ(r.to_string(), s) << piece;
      EXPECT_EQ(r.len_lines(), breaks + 1) << piece;
      EXPECT_EQ(r.len_chars(), chars) << piece;
    }
  }
  EXPECT_TRUE(rope::RopeBuilder().finish().empty());
}

TEST(RopeBuilder, BlockLeavesOutliveTheRopeThatBuiltThem) {
  // A copy keeps some block leaves while edits free others; the sanitizer pass checks the frees.
  std::string s(200000, 'k');
  rope::Rope copy;
  {
    rope::RopeBuilder b;
    b.append(s);
    rope::Rope r = b.finish();
    copy = r;
    r.remove(1000, 150000);
    r.insert(10, "new");
    r.check_invariants();
    EXPECT_EQ(r.len_bytes(), s.size() - 149000 + 3);
  }
  copy.remove(0, 100000);
  copy.check_invariants();
  EXPECT_EQ(copy.to_string(), std::string(100000, 'k'));
}

TEST(RopeEquality, ComparesContentNotShape) {
  rope::Rope a(std::string(5000, 'q'));
  rope::Rope b;
  for (int i = 0; i < 5; ++i) b.insert(0, std::string(1000, 'q'));
  EXPECT_TRUE(a == b);
  b.insert(2500, "x");
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(rope::Rope() == rope::Rope(""));
}

TEST(RopeDeath, IndexPastTheEndStops) {
  rope::Rope r("abc");
  EXPECT_DEATH(r.char_at(3), "past the end");
  EXPECT_DEATH(r.line(1), "past the end");
  EXPECT_DEATH(r.remove(2, 4), "past the end");
}

}  // namespace
