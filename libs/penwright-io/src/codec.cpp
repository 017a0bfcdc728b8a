// The loops that drive multi-byte codecs, and where the Standard rows' codecs are made.
#include "penwright-io/codec.hpp"

#include <algorithm>
#include <cstring>

#include "text_buffer.hpp"
#include "utf8.hpp"
#include "whatwg_codecs.hpp"

namespace penwright::io {

std::unique_ptr<Decoder> make_standard_decoder(StandardCodec codec) { return whatwg::make_decoder(codec); }

std::unique_ptr<Encoder> make_standard_encoder(StandardCodec codec) { return whatwg::make_encoder(codec); }

std::string_view standard_codec_name(StandardCodec codec) {
  switch (codec) {
    case StandardCodec::Gb18030: return "gb18030";
    case StandardCodec::ShiftJis: return "Shift_JIS";
    case StandardCodec::EucJp: return "EUC-JP";
    case StandardCodec::Big5: return "Big5";
    case StandardCodec::Gbk: return "GBK";
    case StandardCodec::EucKr: return "EUC-KR";
    case StandardCodec::Iso2022Jp: return "ISO-2022-JP";
  }
  return {};
}

DriveDecoded drive_decoder(Decoder& decoder, std::span<const std::uint8_t> input) {
  using S = DecodeStep::Status;
  DriveDecoded result;
  std::string& out = result.text;
  // The room the rest of the input needs: the decoder's bound, else a guess that grows when full.
  auto room_for = [&](std::size_t rest) { return decoder.max_utf8_length(rest).value_or(rest * 3) + 16; };
  // Only what is written is touched: a zero-filled bound would pay for three times the text.
  reserve_text(out, room_for(input.size()) + 3);
  std::size_t read = 0;
  std::size_t len = 0;
  std::size_t room = room_for(input.size());
  for (;;) {
    DecodeStep step;
    out.resize_and_overwrite(len + room + 3, [&](char* p, std::size_t) {
      step = decoder.decode(input.subspan(read), std::span(p + len, room), true);
      len += step.written;
      if (step.status == S::Malformed) {
        std::memcpy(p + len, "\xEF\xBF\xBD", 3);
        len += 3;
      }
      return len;
    });
    read += step.read;
    if (step.status == S::InputEmpty) break;
    const std::size_t given = room;
    room = room_for(input.size() - read);
    if (step.status == S::OutputFull) {
      room = std::max(room, given * 2);
      continue;
    }
    const std::size_t back = std::size_t{step.malformed_length} + step.consumed_after;
    if (!result.first_bad) result.first_bad = read > back ? read - back : 0;
  }
  return result;
}

void drive_encoder(Encoder& encoder, std::string_view text, bool replace, std::vector<std::uint8_t>& out,
                   std::vector<std::size_t>& unencodable, bool last) {
  using S = EncodeStep::Status;
  std::size_t len = out.size();
  out.resize(len + text.size() + 4);
  // Feeds `input` until it is used up, growing the output; stops early at an unmappable character.
  auto feed = [&](std::string_view input, bool last) {
    std::size_t read = 0;
    for (;;) {
      const auto step = encoder.encode(input.substr(read), std::span(out.data() + len, out.size() - len), last);
      read += step.read;
      len += step.written;
      if (step.status == S::OutputFull) {
        out.resize(out.size() + (input.size() - read) + 16);
        continue;
      }
      return std::pair{step, read};
    }
  };
  std::size_t read = 0;
  for (;;) {
    const auto [step, used] = feed(text.substr(read), last);
    read += used;
    if (step.status == S::InputEmpty) break;
    std::string one;
    utf8::append(one, step.unmappable);
    unencodable.push_back(read - one.size());
    // In the encoder's current state, so that a shift sequence around the substitute stays right.
    if (replace) feed("?", false);
  }
  out.resize(len);
}

}  // namespace penwright::io
