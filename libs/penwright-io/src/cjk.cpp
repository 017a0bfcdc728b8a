// The East Asian and EBCDIC converters: names, opening a conversion and the shared look-ups.
#include "penwright-io/cjk.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "cjk_codec.hpp"
#include "utf8.hpp"

namespace penwright::io {
namespace cjk {

// Turns a converter name into a codec and runs conversions between UTF-8 and that codec.
// CjkEncoder::open resolves the name and builds the encoder; encode then walks the text with the
// encoder's step and keeps back a tail that the next piece could still change. Pieces must
// therefore come in text order, with last on the final one. cjk_convert takes a whole input in one
// go, through such an encoder or through decode, and needs UTF-8 on one side.
std::optional<CjkCodec> codec_for_name(std::string_view name) {
  using K = CjkCodec::Kind;
  static constexpr std::array<std::pair<std::string_view, CjkCodec>, 14> kCodecs = {{
      {"EUC-CN", {K::EucCn}},
      {"EUC-KR", {K::EucKr}},
      {"EUC-TW", {K::EucTw}},
      {"IBM930", {K::IbmDbcs, &ibm930_table}},
      {"IBM933", {K::IbmDbcs, &ibm933_table}},
      {"IBM935", {K::IbmDbcs, &ibm935_table}},
      {"IBM937", {K::IbmDbcs, &ibm937_table}},
      {"IBM939", {K::IbmDbcs, &ibm939_table}},
      {"IBM1364", {K::IbmDbcs, &ibm1364_table}},
      {"ISO-2022-KR", {K::Iso2022Kr}},
      {"ISO-2022-CN", {K::Iso2022Cn, nullptr, false}},
      {"ISO-2022-CN-EXT", {K::Iso2022Cn, nullptr, true}},
      {"ISO-2022-JP-2", {K::Iso2022Jp2}},
      {"ISO-2022-JP-3", {K::Iso2022Jp3}},
  }};
  for (const auto& [known, codec] : kCodecs) {
    if (known == name) return codec;
  }
  return std::nullopt;
}

// The mask lets one table serve the 8-bit and the 7-bit forms: under 0x7F the bytes B0 A1 give the
// key 0x3021, while under 0xFF a byte with its high bit set fails the range check.
bool lookup_pair(const ConversionTable& table, std::span<const std::uint8_t> in, std::size_t pos,
                 std::uint8_t mask, Out& out) {
  if (pos + 1 >= in.size()) return false;
  const std::uint8_t hi = in[pos] & mask;
  const std::uint8_t lo = in[pos + 1] & mask;
  if (hi < 0x21 || hi > 0x7E || lo < 0x21 || lo > 0x7E) return false;
  const auto it = table.forward.find(static_cast<std::uint16_t>((hi << 8) | lo));
  if (it == table.forward.end()) return false;
  out.insert(out.end(), it->second.begin(), it->second.end());
  return true;
}

namespace {

// Byte lengths of the prefixes of 1 to `most` characters at `pos`; returns how many there are.
std::size_t prefix_lengths(std::string_view text, std::size_t pos, std::size_t most, std::array<std::size_t, 4>& out) {
  std::size_t n = 0;
  std::size_t at = pos;
  while (n < most && n < out.size() && at < text.size()) {
    at += utf8::next(text, at).length;
    out[n++] = at - pos;
  }
  return n;
}

}  // namespace

std::optional<Match> longest_match(std::string_view text, std::size_t pos, const ConversionTable& table) {
  const TaggedTable one[] = {{0, &table}};
  return longest_match_any(text, pos, one);
}

std::optional<Match> longest_match_any(std::string_view text, std::size_t pos, std::span<const TaggedTable> tables) {
  std::size_t most = 1;
  for (const auto& t : tables) most = std::max(most, t.table->max_chars);
  std::array<std::size_t, 4> lengths{};
  // The outer loop goes over lengths and the inner one over tables, so a two-character code in a
  // later table beats a one-character code in the first.
  for (std::size_t k = prefix_lengths(text, pos, most, lengths); k > 0; --k) {
    const std::string_view candidate = text.substr(pos, lengths[k - 1]);
    for (const auto& t : tables) {
      if (const auto it = t.table->reverse.find(candidate); it != t.table->reverse.end()) {
        return Match{it->second, candidate.size(), t.tag};
      }
    }
  }
  return std::nullopt;
}

// Where the end of `text` that must wait for more starts: an incomplete last character, and before
// it the `whole` complete characters that a longer code could still join to what follows.
std::size_t held_back_from(std::string_view text, std::size_t whole) {
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
  const auto continuation = [&](std::size_t at) { return (byte(at) & 0xC0) == 0x80; };
  std::size_t end = text.size();
  // Looks back at most four bytes for the last lead byte. For a text ending in E3 81 the lead
  // promises three bytes and two are there, so the end moves back to the E3.
  std::size_t lead = end;
  while (lead > 0 && end - lead < 4) {
    if (!continuation(--lead)) break;
  }
  if (lead < end && !continuation(lead)) {
    const std::size_t length = byte(lead) >= 0xF0 ? 4 : byte(lead) >= 0xE0 ? 3 : byte(lead) >= 0xC0 ? 2 : 1;
    if (lead + length > end) end = lead;
  }
  for (std::size_t k = 0; k < whole && end > 0; ++k) {
    --end;
    while (end > 0 && continuation(end)) --end;
  }
  return end;
}

}  // namespace cjk

CjkEncoder::CjkEncoder(std::unique_ptr<cjk::Encoder> encoder, bool replace)
    : encoder_(std::move(encoder)), replace_(replace) {}
CjkEncoder::CjkEncoder(CjkEncoder&&) noexcept = default;
CjkEncoder& CjkEncoder::operator=(CjkEncoder&&) noexcept = default;
CjkEncoder::~CjkEncoder() = default;

std::optional<CjkEncoder> CjkEncoder::open(std::string_view converter, bool replace) {
  const auto codec = cjk::codec_for_name(converter);
  if (!codec) return std::nullopt;
  return CjkEncoder(cjk::make_encoder(*codec), replace);
}

void CjkEncoder::encode(std::string_view piece, bool last, std::vector<std::uint8_t>& out,
                        std::vector<std::size_t>& unencodable) {
  // The header goes out on the first call even when its piece is empty, so an empty text still
  // gets it.
  if (!started_) encoder_->start(out);
  started_ = true;
  std::string joined;
  std::string_view text = piece;
  if (!held_.empty()) {
    joined = std::move(held_);
    joined.append(piece);
    text = joined;
  }
  // Before stop, a step sees its full most() characters. With most() at 2 the last complete
  // character waits, as the next piece might join it in a longer code.
  const std::size_t stop = last ? text.size() : cjk::held_back_from(text, encoder_->most() - 1);
  std::size_t at = 0;
  while (at < stop) {
    if (const std::size_t took = encoder_->step(text, at, out)) {
      at += took;
      continue;
    }
    // held_from_ is the offset of text[0] in the whole text, so the reported offset does not
    // depend on how the text was cut.
    unencodable.push_back(held_from_ + at);
    // Going through step keeps the shift state right: ISO-2022-KR, when shifted out, writes SI
    // before the 3F.
    if (replace_) encoder_->step("?", 0, out);
    at += utf8::next(text, at).length;
  }
  if (last) encoder_->finish(out);
  // A match may run past stop into the tail, so what is kept starts at the position really
  // reached.
  held_.assign(text.substr(std::min(at, text.size())));
  held_from_ += at;
}

bool cjk_supports(std::string_view name) { return cjk::codec_for_name(name).has_value(); }

std::optional<ConvertOutput> cjk_convert(std::string_view from, std::string_view to,
                                         std::span<const std::uint8_t> input, std::string_view replacement) {
  ConvertOutput result;
  result.bytes.reserve(input.size() * 2);
  if (from == "UTF-8") {
    auto encoder = CjkEncoder::open(to, false);
    if (!encoder) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    // No substitute is written here: unencodable characters are left out and show up in
    // error_offsets.
    encoder->encode(text, true, result.bytes, result.error_offsets);
    return result;
  }
  const auto codec = cjk::codec_for_name(from);
  if (to != "UTF-8" || !codec) return std::nullopt;
  const auto* r = reinterpret_cast<const std::uint8_t*>(replacement.data());
  // The output is UTF-8, so a replacement that is not valid UTF-8 gives way to U+FFFD.
  if (utf8::valid_prefix(r, replacement.size()) != replacement.size()) replacement = "\xEF\xBF\xBD";
  cjk::decode(*codec, input, replacement, result.bytes, result.error_offsets);
  return result;
}

}  // namespace penwright::io
