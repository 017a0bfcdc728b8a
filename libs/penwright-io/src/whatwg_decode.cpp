// The WHATWG decoders of gb18030, Shift_JIS, EUC-JP, Big5, EUC-KR and ISO-2022-JP.
//
// Each is the Encoding Standard's state machine. Errors are reported as encoding_rs reports them:
// the bad sequence's length and how many bytes after it were read, so that the driving loop finds
// where the sequence began; bytes the standard puts back are left unread or kept as pending.
#include <cstring>

#include "whatwg_indexes.hpp"

#include "utf8.hpp"
#include "whatwg_codecs.hpp"
#include "whatwg_tables.hpp"

namespace penwright::io::whatwg {
namespace {

using S = DecodeStep::Status;

// Room for any one character (a Big5 pair of two characters included).
constexpr std::ptrdiff_t kRoom = 4;

inline bool in_range(std::uint8_t b, std::uint8_t lo, std::uint8_t hi) { return b >= lo && b <= hi; }

// Bounded by three output bytes per input byte, pending state included.
std::optional<std::size_t> worst_case(std::size_t input_length) { return 3 * (input_length + 4) + kRoom; }

// Tracks one decode call: `i` counts the bytes read and `o` walks the output. The writing methods
// check no bounds, so a decoder has to see room() true before it writes a character, and has to
// ask again before the next one.
struct Cursor {
  std::span<const std::uint8_t> in;
  char* begin;
  char* o;
  char* end;
  std::size_t i = 0;

  Cursor(std::span<const std::uint8_t> input, std::span<char> output)
      : in(input), begin(output.data()), o(output.data()), end(output.data() + output.size()) {}
  bool room() const { return end - o >= kRoom; }
  void put(char32_t cp) { o += utf8::write(o, cp); }
  // An index entry's packed UTF-8; false when the pointer has no character.
  bool put_packed(std::uint32_t packed) {
    // A zero entry marks a hole in the index. Otherwise four bytes are copied whatever the
    // character's length, which is why room() asks for four even before an ASCII byte; `o` then
    // advances only by the length the lead byte gives, and the next write covers the surplus. The
    // cast takes the lowest byte as the first one, which matches the copy on a little-endian
    // processor.
    if (packed == 0) return false;
    std::memcpy(o, &packed, 4);
    const auto first = static_cast<std::uint8_t>(packed);
    o += first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    return true;
  }
  // `malformed` is the length of the bad sequence and `after` the number of bytes read beyond it.
  // The sequence therefore starts malformed + after bytes before the read position, which can lie
  // in an earlier call's input.
  DecodeStep step(S status, std::uint8_t malformed = 0, std::uint8_t after = 0) const {
    return {status, i, static_cast<std::size_t>(o - begin), malformed, after};
  }
};

// Shift_JIS, Big5 and EUC-KR: single bytes and lead-trail pairs. `Pair` writes the pair's
// characters and says whether it has any; `Single` handles a non-ASCII byte: 1 written, 0 a lead, -1 bad.
template <typename Codec>
class TwoByteDecoder final : public Decoder {
public:
  TwoByteDecoder() : table_(Codec::table().utf8.data()) {}

  std::optional<std::size_t> max_utf8_length(std::size_t n) const override { return worst_case(n); }

  DecodeStep decode(std::span<const std::uint8_t> input, std::span<char> output, bool last) override {
    Cursor c(input, output);
    const std::size_t n = input.size();
    // A lead left by the previous call is paired with this call's first byte. With no input, it
    // stays stored until `last` is set, and is then reported once as a one-byte error and cleared,
    // so that a repeated final call ends with InputEmpty.
    if (lead_ != 0) {
      if (n == 0) {
        if (!last) return c.step(S::InputEmpty);
        lead_ = 0;
        return c.step(S::Malformed, 1);
      }
      // This check comes before lead_ is cleared: on OutputFull nothing has been consumed, and the
      // next call finds the same lead again.
      if (!c.room()) return c.step(S::OutputFull);
      const std::uint8_t lead = lead_;
      lead_ = 0;
      if (!Codec::pair(lead, input[0], table_, c)) return bad_pair(c, 0);
      c.i = 1;
    }
    while (c.i < n) {
      if (!c.room()) return c.step(S::OutputFull);
      const std::uint8_t b = input[c.i];
      if (b < 0x80) {
        *c.o++ = static_cast<char>(b);
        ++c.i;
        continue;
      }
      const int single = Codec::single(b, c);
      if (single > 0) {
        ++c.i;
        continue;
      }
      if (single < 0) {
        ++c.i;
        return c.step(S::Malformed, 1);
      }
      // The lead is the last byte of this input. It counts as read either way: at the end of the
      // text it is an error of its own, otherwise it waits in lead_ for the next call.
      if (c.i + 1 == n) {
        ++c.i;
        if (last) return c.step(S::Malformed, 1);
        lead_ = b;
        return c.step(S::InputEmpty);
      }
      if (!Codec::pair(b, input[c.i + 1], table_, c)) {
        ++c.i;
        return bad_pair(c, c.i);
      }
      c.i += 2;
    }
    return c.step(S::InputEmpty);
  }

private:
  // The lead has been read; the trail at `trail_at` is put back when it is ASCII.
  static DecodeStep bad_pair(Cursor& c, std::size_t trail_at) {
    // An ASCII trail stays unread and is decoded as a character of its own, so a stray lead cannot
    // swallow a quote or a line break. For 0x81 0x20 in Shift_JIS the error covers one byte and
    // the space survives; a non-ASCII trail is consumed with its lead.
    if (c.in[trail_at] < 0x80) return c.step(S::Malformed, 1);
    c.i = trail_at + 1;
    return c.step(S::Malformed, 2);
  }

  const std::uint32_t* table_;
  std::uint8_t lead_ = 0;
};

struct ShiftJis {
  static const Index& table() { return jis0208(); }
  static int single(std::uint8_t b, Cursor& c) {
    if (b == 0x80) {
      c.put(0x80);
      return 1;
    }
    if (in_range(b, 0xA1, 0xDF)) {
      // Half-width katakana keep their order, so one offset maps the whole range: 0xB1 gives
      // 0xFF61 + 0x10 = U+FF71.
      c.put(0xFF61 - 0xA1 + b);
      return 1;
    }
    return in_range(b, 0x81, 0x9F) || in_range(b, 0xE0, 0xFC) ? 0 : -1;
  }
  static bool pair(std::uint8_t lead, std::uint8_t b, const std::uint32_t* table, Cursor& c) {
    if (!in_range(b, 0x40, 0x7E) && !in_range(b, 0x80, 0xFC)) return false;
    // Each lead covers 188 trails. The two lead ranges join without a gap, 0x9F giving row 30 and
    // 0xE0 row 31, and so do the trails around the excluded 0x7F, 0x7E giving 62 and 0x80 giving
    // 63. For 0x82 0xA0 the pointer is 1 * 188 + 95 = 283.
    const std::size_t pointer = (lead - (lead < 0xA0 ? 0x81 : 0xC1)) * 188 + b - (b < 0x7F ? 0x40 : 0x41);
    // Leads 0xF0 to 0xF9 map by arithmetic to the private use range U+E000 to U+E757, without a
    // look at the table.
    if (pointer >= 8836 && pointer <= 10715) {
      c.put(static_cast<char32_t>(0xE000 - 8836 + pointer));
      return true;
    }
    // Leads up to 0xFC can give pointers as high as 11279, so the bound has to be tested before
    // the table is read.
    return pointer < k_jis0208_pointers && c.put_packed(table[pointer]);
  }
};

struct Big5 {
  static const Index& table() { return big5(); }
  static int single(std::uint8_t b, Cursor&) { return in_range(b, 0x81, 0xFE) ? 0 : -1; }
  static bool pair(std::uint8_t lead, std::uint8_t b, const std::uint32_t* table, Cursor& c) {
    if (!in_range(b, 0x40, 0x7E) && !in_range(b, 0xA1, 0xFE)) return false;
    const std::size_t pointer = (lead - 0x81) * 157 + b - (b < 0x7F ? 0x40 : 0x62);
    // These four codes stand for a base letter and a combining mark, which one index entry cannot
    // hold. Bytes 0x88 0x62 give 7 * 157 + 34 = 1133 and write U+00CA U+0304, four bytes in all,
    // exactly the room that was checked.
    switch (pointer) {
      case 1133: c.put(0x00CA), c.put(0x0304); return true;
      case 1135: c.put(0x00CA), c.put(0x030C); return true;
      case 1164: c.put(0x00EA), c.put(0x0304); return true;
      case 1166: c.put(0x00EA), c.put(0x030C); return true;
      default: break;
    }
    // No bound is tested here: with leads 0x81 to 0xFE and 157 trails each, the highest pointer is
    // 125 * 157 + 156 = 19781, and the table has to reach that far.
    return c.put_packed(table[pointer]);
  }
};

struct EucKr {
  static const Index& table() { return euc_kr(); }
  static int single(std::uint8_t b, Cursor&) { return in_range(b, 0x81, 0xFE) ? 0 : -1; }
  static bool pair(std::uint8_t lead, std::uint8_t b, const std::uint32_t* table, Cursor& c) {
    if (!in_range(b, 0x41, 0xFE)) return false;
    // Trails run without a gap, 190 to a lead. Bytes 0xB0 0xA1 give 47 * 190 + 96 = 9026; the
    // highest pointer is 125 * 190 + 189 = 23939.
    return c.put_packed(table[(lead - 0x81) * 190 + b - 0x41]);
  }
};

// Sequences have one, two or four bytes. first_, second_ and third_ hold the bytes read so far and
// fill in that order; zero can mean "none" because no byte stored there is below 0x30. A four-byte
// sequence that fails has already consumed a digit that is a character in its own right, and
// pending_ascii_ carries it into the next call.
class Gb18030Decoder final : public Decoder {
public:
  std::optional<std::size_t> max_utf8_length(std::size_t n) const override { return worst_case(n); }

  DecodeStep decode(std::span<const std::uint8_t> input, std::span<char> output, bool last) override {
    Cursor c(input, output);
    const std::size_t n = input.size();
    const std::uint32_t* index = table_;
    if (pending_ascii_ != 0) {
      if (!c.room()) return c.step(S::OutputFull);
      *c.o++ = static_cast<char>(pending_ascii_);
      pending_ascii_ = 0;
    }
    for (;;) {
      if (c.i == n) {
        if (!last || first_ == 0) return c.step(S::InputEmpty);
        // The truncated sequence is one error of one to three bytes. Clearing the state makes the
        // following final call return InputEmpty.
        const auto count = static_cast<std::uint8_t>(1 + (second_ != 0) + (third_ != 0));
        first_ = second_ = third_ = 0;
        return c.step(S::Malformed, count);
      }
      if (!c.room()) return c.step(S::OutputFull);
      const std::uint8_t b = input[c.i];
      if (third_ != 0) {
        // Only the first byte is bad. The second, a digit, is put out at the start of the next
        // call and the third becomes a new lead, while `b` stays unread. So 0x81 0x30 0x81 0x41
        // gives an error of length 1 with 2 bytes after it, then "0", then the pair 0x81 0x41.
        if (!in_range(b, 0x30, 0x39)) {
          pending_ascii_ = second_;
          first_ = third_;
          second_ = third_ = 0;
          return c.step(S::Malformed, 1, 2);
        }
        // The four bytes are digits of a mixed-radix number with 126, 10, 126 and 10 values each,
        // hence the weights 12600, 1260 and 10. Bytes 0x90 0x30 0x81 0x30 give 15 * 12600 =
        // 189000, which is U+10000.
        const std::uint32_t pointer =
            (first_ - 0x81) * 12600u + (second_ - 0x30) * 1260u + (third_ - 0x81) * 10u + (b - 0x30);
        first_ = second_ = third_ = 0;
        ++c.i;
        const auto cp = gb18030_range_code_point(pointer);
        if (!cp) return c.step(S::Malformed, 4);
        c.put(*cp);
        continue;
      }
      if (second_ != 0) {
        if (in_range(b, 0x81, 0xFE)) {
          third_ = b;
          ++c.i;
          continue;
        }
        pending_ascii_ = second_;
        first_ = second_ = 0;
        return c.step(S::Malformed, 1, 1);
      }
      if (first_ != 0) {
        if (in_range(b, 0x30, 0x39)) {
          second_ = b;
          ++c.i;
          continue;
        }
        const std::uint8_t lead = first_;
        first_ = 0;
        if (!two_byte(lead, b, index, c)) return bad_trail(c, b);
        ++c.i;
        continue;
      }
      if (b < 0x80) {
        *c.o++ = static_cast<char>(b);
        ++c.i;
        continue;
      }
      ++c.i;
      if (b == 0x80) {
        c.put(0x20AC);
        continue;
      }
      if (b == 0xFF) return c.step(S::Malformed, 1);
      // The common two-byte case without going through the state.
      if (c.i < n && !in_range(input[c.i], 0x30, 0x39)) {
        const std::uint8_t trail = input[c.i];
        if (!two_byte(b, trail, index, c)) return bad_trail(c, trail);
        ++c.i;
        continue;
      }
      // Reached when the next byte is a digit, which opens a four-byte sequence, or is not in this
      // input yet. The state branches above take over on the next turn or in the next call.
      first_ = b;
    }
  }

private:
  static bool two_byte(std::uint8_t lead, std::uint8_t b, const std::uint32_t* index, Cursor& c) {
    if (!in_range(b, 0x40, 0x7E) && !in_range(b, 0x80, 0xFE)) return false;
    return c.put_packed(index[(lead - 0x81) * 190 + b - (b < 0x7F ? 0x40 : 0x41)]);
  }
  // Expects the read position to be on the trail `b`: an ASCII trail is left there to be read
  // again, any other is consumed as the second byte of the error.
  static DecodeStep bad_trail(Cursor& c, std::uint8_t b) {
    if (b < 0x80) return c.step(S::Malformed, 1);
    ++c.i;
    return c.step(S::Malformed, 2);
  }

  const std::uint32_t* table_ = gb18030().utf8.data();
  std::uint8_t first_ = 0, second_ = 0, third_ = 0, pending_ascii_ = 0;
};

// lead_ holds the byte that awaits its successor. After 0x8F and one more byte, lead_ is that
// second byte and jis0212_ records that the prefix was there, which selects the other index and
// adds one to the length of an error.
class EucJpDecoder final : public Decoder {
public:
  std::optional<std::size_t> max_utf8_length(std::size_t n) const override { return worst_case(n); }

  DecodeStep decode(std::span<const std::uint8_t> input, std::span<char> output, bool last) override {
    Cursor c(input, output);
    const std::size_t n = input.size();
    for (;;) {
      if (c.i == n) {
        if (!last || lead_ == 0) return c.step(S::InputEmpty);
        const std::uint8_t count = jis0212_ ? 2 : 1;
        lead_ = 0;
        jis0212_ = false;
        return c.step(S::Malformed, count);
      }
      if (!c.room()) return c.step(S::OutputFull);
      const std::uint8_t b = input[c.i];
      if (lead_ == 0x8E && in_range(b, 0xA1, 0xDF)) {
        lead_ = 0;
        ++c.i;
        c.put(0xFF61 - 0xA1 + b);
        continue;
      }
      if (lead_ == 0x8F && in_range(b, 0xA1, 0xFE)) {
        jis0212_ = true;
        lead_ = b;
        ++c.i;
        continue;
      }
      if (lead_ != 0) {
        const std::uint8_t lead = lead_;
        const bool jis0212_set = jis0212_;
        // The bytes of this sequence already consumed: lead and, for a three-byte code, its 0x8F
        // prefix. For 0x8F 0xA1 0x20 the error has length 2 and the space is left to be read
        // again.
        const std::uint8_t count = jis0212_set ? 2 : 1;
        lead_ = 0;
        jis0212_ = false;
        // A lead of 0x8E or 0x8F gets here when its second byte did not fit the branches above; it
        // fails this range test and is reported as an error, so the index is never computed from
        // it.
        if (in_range(lead, 0xA1, 0xFE) && in_range(b, 0xA1, 0xFE)) {
          const auto& index = jis0212_set ? jis0212().utf8 : jis0208().utf8;
          if (c.put_packed(index[(lead - 0xA1) * 94 + b - 0xA1])) {
            ++c.i;
            continue;
          }
        }
        if (b < 0x80) return c.step(S::Malformed, count);
        ++c.i;
        return c.step(S::Malformed, static_cast<std::uint8_t>(count + 1));
      }
      ++c.i;
      if (b < 0x80) {
        *c.o++ = static_cast<char>(b);
        continue;
      }
      if (b == 0x8E || b == 0x8F || in_range(b, 0xA1, 0xFE)) {
        lead_ = b;
        continue;
      }
      return c.step(S::Malformed, 1);
    }
  }

private:
  std::uint8_t lead_ = 0;
  bool jis0212_ = false;
};

// state_ says how the next byte is read, output_state_ which character set to return to when an
// escape sequence fails or ends. output_flag_ is true from a completed escape sequence until
// something else follows, and pending_lead_ means that lead_ holds a byte of a failed escape
// sequence to be read again as text.
class Iso2022JpDecoder final : public Decoder {
public:
  std::optional<std::size_t> max_utf8_length(std::size_t n) const override { return worst_case(n); }

  DecodeStep decode(std::span<const std::uint8_t> input, std::span<char> output, bool last) override {
    Cursor c(input, output);
    const std::size_t n = input.size();
    if (pending_lead_) {
      if (!c.room()) return c.step(S::OutputFull);
      pending_lead_ = false;
      output_flag_ = false;
      // The stored byte is 0x24 or 0x28, read in the set that was active before the escape. In the
      // two-byte set it is the first half of a pair, so nothing is written and lead_ is kept; in
      // the others it is a character.
      if (state_ == State::LeadByte) {
        state_ = State::TrailByte;
      } else {
        c.put(state_ == State::Katakana ? 0xFF61 - 0x21 + lead_ : lead_);
        lead_ = 0;
      }
    }
    for (;;) {
      if (c.i == n) {
        if (!last) return c.step(S::InputEmpty);
        switch (state_) {
          case State::TrailByte:
          case State::EscapeStart:
            state_ = output_state_;
            return c.step(S::Malformed, 1);
          case State::Escape:
            // Only the escape byte is the error; the byte after it becomes text in the next call,
            // which therefore has to be made even though no input is left.
            pending_lead_ = true;
            state_ = output_state_;
            return c.step(S::Malformed, 1, 1);
          default:
            return c.step(S::InputEmpty);
        }
      }
      if (!c.room()) return c.step(S::OutputFull);
      const std::uint8_t b = input[c.i];
      switch (state_) {
        case State::Ascii:
        case State::Roman:
        case State::Katakana:
        case State::LeadByte:
          ++c.i;
          if (b == 0x1B) {
            state_ = State::EscapeStart;
            continue;
          }
          output_flag_ = false;
          if (!plain_byte(b, c)) return c.step(S::Malformed, 1);
          continue;
        case State::TrailByte: {
          ++c.i;
          // An escape byte cuts a pair short: the lone lead is the one-byte error, and the escape
          // byte, already read, starts a new sequence.
          if (b == 0x1B) {
            state_ = State::EscapeStart;
            return c.step(S::Malformed, 1, 1);
          }
          state_ = State::LeadByte;
          if (!in_range(b, 0x21, 0x7E)) return c.step(S::Malformed, 2);
          const char32_t cp = jis0208().code_points[(lead_ - 0x21) * 94 + b - 0x21];
          if (cp == 0) return c.step(S::Malformed, 2);
          c.put(cp);
          continue;
        }
        case State::EscapeStart:
          if (b == 0x24 || b == 0x28) {
            lead_ = b;
            state_ = State::Escape;
            ++c.i;
            continue;
          }
          // Only the escape byte is dropped. `b` is not consumed and is read again in the set that
          // was active before.
          output_flag_ = false;
          state_ = output_state_;
          return c.step(S::Malformed, 1);
        case State::Escape: {
          const auto designated = designation(lead_, b);
          if (!designated) {
            pending_lead_ = true;
            output_flag_ = false;
            state_ = output_state_;
            return c.step(S::Malformed, 1, 1);
          }
          ++c.i;
          lead_ = 0;
          state_ = output_state_ = *designated;
          const bool twice = output_flag_;
          output_flag_ = true;
          // An escape sequence right after another made the first one pointless.
          if (twice) return c.step(S::Malformed, 3, 3);
          continue;
        }
      }
    }
  }

private:
  enum class State : std::uint8_t { Ascii, Roman, Katakana, LeadByte, TrailByte, EscapeStart, Escape };

  static std::optional<State> designation(std::uint8_t lead, std::uint8_t b) {
    if (lead == 0x28 && b == 0x42) return State::Ascii;
    if (lead == 0x28 && b == 0x4A) return State::Roman;
    if (lead == 0x28 && b == 0x49) return State::Katakana;
    if (lead == 0x24 && (b == 0x40 || b == 0x42)) return State::LeadByte;
    return std::nullopt;
  }

  // A byte in one of the four output states; false when it is an error.
  bool plain_byte(std::uint8_t b, Cursor& c) {
    switch (state_) {
      case State::Ascii:
      case State::Roman:
        if (b > 0x7F || b == 0x0E || b == 0x0F) return false;
        if (state_ == State::Roman && b == 0x5C) {
          c.put(0xA5);
        } else if (state_ == State::Roman && b == 0x7E) {
          c.put(0x203E);
        } else {
          *c.o++ = static_cast<char>(b);
        }
        return true;
      case State::Katakana:
        if (!in_range(b, 0x21, 0x5F)) return false;
        c.put(0xFF61 - 0x21 + b);
        return true;
      default:
        if (!in_range(b, 0x21, 0x7E)) return false;
        lead_ = b;
        state_ = State::TrailByte;
        return true;
    }
  }

  State state_ = State::Ascii;
  State output_state_ = State::Ascii;
  std::uint8_t lead_ = 0;
  bool output_flag_ = false;
  bool pending_lead_ = false;
};

}  // namespace

// GBK and gb18030 share a decoder and differ only when encoding. A codec outside the switch gives
// a null pointer.
std::unique_ptr<Decoder> make_decoder(StandardCodec codec) {
  switch (codec) {
    case StandardCodec::Gb18030:
    case StandardCodec::Gbk: return std::make_unique<Gb18030Decoder>();
    case StandardCodec::ShiftJis: return std::make_unique<TwoByteDecoder<ShiftJis>>();
    case StandardCodec::EucJp: return std::make_unique<EucJpDecoder>();
    case StandardCodec::Big5: return std::make_unique<TwoByteDecoder<Big5>>();
    case StandardCodec::EucKr: return std::make_unique<TwoByteDecoder<EucKr>>();
    case StandardCodec::Iso2022Jp: return std::make_unique<Iso2022JpDecoder>();
  }
  return nullptr;
}

std::optional<char32_t> iso_8859_7_decode(std::uint8_t byte) {
  // ASCII returns first, so zero in the table, which covers just the upper 128 bytes, can mean
  // "unmapped" without hiding U+0000.
  if (byte < 0x80) return byte;
  const char32_t cp = iso_8859_7().code_points[byte - 0x80];
  if (cp == 0) return std::nullopt;
  return cp;
}

}  // namespace penwright::io::whatwg
