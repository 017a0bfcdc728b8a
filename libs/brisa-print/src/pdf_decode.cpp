// FlateDecode and PNG predictors within the per-stream and document limits.
#include "brisa-print/pdf_decode.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace brisa::print {

// Decodes a PDF stream's bytes within fixed limits. decode_stream takes its limit from what the
// document's shared budget has left, accepts unfiltered data or a single Flate filter, and sends
// inflated bytes through undo_png_predictor when parameters are given; only the final size is
// charged. inflate_bounded doubles its buffer up to the limit and keeps what it had produced when
// the data breaks off, but returns no bytes when the limit is hit. Once the budget is marked
// exceeded, every later decode_stream call on it fails at once.
InflateResult inflate_bounded(PdfBytes raw, std::uint64_t limit, bool zlib_header) {
  InflateResult r;
  z_stream z{};
  // Negative window bits make zlib read raw deflate data, with no header or checksum.
  if ((zlib_header ? inflateInit(&z) : inflateInit2(&z, -15)) != Z_OK) return r;
  // The first buffer is twice the input, at least 64 bytes and at most the limit: 1,000 bytes in
  // give 2,000. The comparison keeps the doubling from overflowing.
  const std::uint64_t twice = raw.size() > std::numeric_limits<std::uint64_t>::max() / 2 ? limit : raw.size() * 2;
  r.bytes.resize(static_cast<std::size_t>(std::min(limit, std::max<std::uint64_t>(64, twice))));
  std::size_t produced = 0;
  std::size_t consumed = 0;
  for (;;) {
    // zlib counts in 32 bits: feed and collect in pieces below 1 GiB.
    const std::size_t in_piece = std::min<std::size_t>(raw.size() - consumed, 1u << 30);
    const std::size_t out_piece = std::min<std::size_t>(r.bytes.size() - produced, 1u << 30);
    z.next_in = const_cast<Bytef*>(raw.data() + consumed);
    z.avail_in = static_cast<uInt>(in_piece);
    z.next_out = r.bytes.data() + produced;
    z.avail_out = static_cast<uInt>(out_piece);
    const int ret = inflate(&z, Z_NO_FLUSH);
    const bool progress = z.avail_in != in_piece || z.avail_out != out_piece;
    consumed += in_piece - z.avail_in;
    produced += out_piece - z.avail_out;
    if (ret == Z_STREAM_END) {
      r.status = InflateResult::Status::Ok;
      break;
    }
    if (ret == Z_OK || ret == Z_BUF_ERROR) {
      // A full buffer is no error in the data, and zlib may report it as Z_BUF_ERROR. The buffer
      // grows and the loop resumes where it stopped.
      if (produced == r.bytes.size()) {
        if (r.bytes.size() >= limit) {
          r.status = InflateResult::Status::TooLarge;
          break;
        }
        r.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, r.bytes.size() * 2)));
        continue;
      }
      // Goes on only if the last call consumed or produced something; otherwise the same call
      // would repeat for ever.
      if (consumed < raw.size() && progress) continue;
    }
    r.status = InflateResult::Status::Failed;  // an error, or the input ended before the data
    break;
  }
  inflateEnd(&z);
  r.bytes.resize(produced);
  if (r.status == InflateResult::Status::TooLarge) r.bytes.clear();
  return r;
}

namespace {

// A direct integer parameter: absent or not an integer gives the default; negative fails.
std::optional<std::int64_t> parameter(const PdfDict& parms, const char* key, std::int64_t fallback) {
  const PdfValue* v = dict_get(parms, key);
  const auto n = v ? object_to_integer(*v) : std::nullopt;
  if (!n) return fallback;
  if (*n < 0) return std::nullopt;
  return n;
}

// Picks whichever of left, above and upper left is nearest to a + b - c, with ties going to a,
// then b, as PNG requires. For 10, 20 and 15 the estimate is 15, so c is returned. The sums are in
// int because they can leave the byte range.
std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> undo_png_predictor(std::vector<std::uint8_t> bytes, const PdfDict& parms,
                                                            std::uint64_t limit) {
  const PdfValue* pv = dict_get(parms, "Predictor");
  const auto predictor = pv ? object_to_integer(*pv) : std::nullopt;
  // No predictor, or 1, means the bytes are already final. Values from 10 up all mean PNG rows,
  // where each row names its own filter; the rest are refused.
  if (!predictor || *predictor == 1) return bytes;
  if (*predictor < 10) return std::nullopt;
  const auto colors = parameter(parms, "Colors", 1);
  const auto bpc = parameter(parms, "BitsPerComponent", 8);
  const auto columns = parameter(parms, "Columns", 1);
  // These bounds also keep the products below small: at most 1,048,576 * 32 * 16 bits a row, or
  // 2^29.
  if (!colors || !bpc || !columns || *colors < 1 || *colors > 32 || *columns < 1 || *columns > 1'048'576) return std::nullopt;
  if (*bpc != 1 && *bpc != 2 && *bpc != 4 && *bpc != 8 && *bpc != 16) return std::nullopt;
  // Three 8-bit colours in 10 columns give rows of 30 bytes and a step of 3. At 1 bit and one
  // colour, 10 columns take 2 bytes, and the step is rounded up to 1.
  const std::uint64_t bits = static_cast<std::uint64_t>(*colors * *bpc);
  const std::uint64_t row = (static_cast<std::uint64_t>(*columns) * bits + 7) / 8;
  const std::uint64_t bpp = (bits + 7) / 8;
  // Each encoded row has one filter byte in front, hence row + 1. Data that does not divide into
  // whole rows is refused.
  if (row > limit || bytes.size() % (row + 1) != 0) return std::nullopt;
  const std::uint64_t rows = bytes.size() / (row + 1);
  if (rows * row > limit) return std::nullopt;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(rows * row));
  for (std::uint64_t r = 0; r < rows; ++r) {
    const std::uint8_t* in = bytes.data() + r * (row + 1);
    std::uint8_t* cur = out.data() + r * row;
    // Points at the row above as already decoded, so rows must be undone from the top. The first
    // row has none and counts it as zeros.
    const std::uint8_t* up = r > 0 ? cur - row : nullptr;
    const std::uint8_t* const x = in + 1;
    // The filter is chosen once a row; None and Up, what cross-reference streams use, in plain loops.
    switch (in[0]) {
      // `continue` inside the switch moves on to the next row; only filters 1, 3 and 4 reach the
      // loop below.
      case 0: std::copy(x, x + row, cur); continue;
      case 2:
        if (up)
          for (std::uint64_t i = 0; i < row; ++i) cur[i] = static_cast<std::uint8_t>(x[i] + up[i]);
        else
          std::copy(x, x + row, cur);
        continue;
      case 1:
      case 3:
      case 4: break;
      default: return std::nullopt;
    }
    for (std::uint64_t i = 0; i < row; ++i) {
      // Reads the decoded output, not the input, so bytes must be undone from left to right.
      // Results wrap at 256: 200 + 100 gives 44.
      const int a = i >= bpp ? cur[i - bpp] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= bpp ? up[i - bpp] : 0;
      switch (in[0]) {
        case 1: cur[i] = static_cast<std::uint8_t>(x[i] + a); break;
        case 3: cur[i] = static_cast<std::uint8_t>(x[i] + (a + b) / 2); break;
        default: cur[i] = static_cast<std::uint8_t>(x[i] + paeth(a, b, c)); break;
      }
    }
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> decode_stream(const PdfDict& dict, PdfBytes raw, ParseBudget& budget) {
  if (budget.exceeded) return std::nullopt;
  if (budget.decoded >= ParseBudget::max_decoded) {
    budget.exceeded = true;
    return std::nullopt;
  }
  // At most 16 MiB for one stream, or less when the document's total is nearly used up.
  const std::uint64_t limit = std::min<std::uint64_t>(ParseBudget::max_decoded - budget.decoded, 16'777'216);
  std::vector<std::string_view> filters;
  if (const PdfValue* f = dict_get(dict, "Filter")) {
    if (f->kind == PdfValue::Kind::Name) {
      filters.push_back(f->text);
    } else if (f->kind == PdfValue::Kind::Array) {
      for (const PdfValue& e : f->array) {
        if (e.kind != PdfValue::Kind::Name) return std::nullopt;
        filters.push_back(e.text);
      }
    } else {
      return std::nullopt;
    }
  }
  std::vector<std::uint8_t> out;
  if (filters.empty()) {
    if (raw.size() > limit) {
      budget.exceeded = true;
      return std::nullopt;
    }
    out.assign(raw.begin(), raw.end());
  } else {
    if (filters.size() != 1 || (filters[0] != "FlateDecode" && filters[0] != "Fl")) return std::nullopt;
    InflateResult r = inflate_bounded(raw, limit, true);
    // Data that yields nothing as zlib is tried again as bare deflate. If some bytes came out
    // before the failure, they are kept and used.
    if (r.status == InflateResult::Status::Failed && r.bytes.empty()) r = inflate_bounded(raw, limit, false);
    if (r.status == InflateResult::Status::TooLarge) {
      // An oversized stream stops decoding for the whole budget, while a stream that is merely
      // broken fails alone.
      budget.exceeded = true;
      return std::nullopt;
    }
    if (r.status == InflateResult::Status::Failed && r.bytes.empty()) return std::nullopt;
    out = std::move(r.bytes);
    const PdfValue* parms = dict_get(dict, "DecodeParms");
    // The parameters may be an array parallel to the filters; with a single filter only the first
    // element applies.
    if (parms && parms->kind == PdfValue::Kind::Array && !parms->array.empty()) parms = &parms->array[0];
    if (parms && parms->kind == PdfValue::Kind::Dict) {
      auto undone = undo_png_predictor(std::move(out), parms->dict, limit);
      if (!undone) return std::nullopt;
      out = std::move(*undone);
    }
  }
  // All totals are checked before the charge, so a refused stream adds nothing to `decoded`.
  if (budget.entries > ParseBudget::max_entries || budget.decoded + out.size() > ParseBudget::max_decoded ||
      budget.objects > ParseBudget::max_objects || budget.bytes > ParseBudget::max_bytes) {
    budget.exceeded = true;
    return std::nullopt;
  }
  budget.decoded += out.size();
  return out;
}

}  // namespace brisa::print
