// Pages rewritten onto their sheets and copies laid out, appended after the input's bytes.
#include "brisa-print/impose.hpp"

#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "brisa-print/pdf_write.hpp"

namespace brisa::print {
namespace {

// Builds the output PDF as an incremental update: impose_sheets copies the input's bytes, then
// adds objects that replace or extend the old ones. With fewer than two copies, or an undetermined
// duplex state, the placed pages are rewritten under their own object numbers. Otherwise the
// edited dictionaries go to lay_out_copies, which writes a new page tree holding every copy. One
// Writer carries the bytes, the update's entries and the next free object number through both
// ways, and finish_update must come last, since it takes the finished entries and the final
// number.
constexpr std::uint32_t no_number = 4'294'967'295u;
constexpr std::uint64_t max_kids = 100'000;
// 64 MiB, measured on the estimate that within_size_rule makes and not on the finished output.
constexpr std::uint64_t max_copy_bytes = 67'108'864;

ImposeError fit_error(std::string_view reason) {
  return {fmt::format("the print-ready PDF can't be fitted to the paper: {}", reason)};
}
ImposeError copies_error(std::string_view reason) { return {fmt::format("the copies can't be written: {}", reason)}; }

// Callers remove a key before they add it, so that the dictionary ends up with a single entry for
// it.
void remove_key(PdfDict& dict, std::string_view key) {
  std::erase_if(dict.entries, [&](const PdfDictEntry& e) { return e.key == key; });
}

PdfValue ref_value(std::uint32_t number, std::uint16_t generation = 0) {
  PdfValue v;
  v.kind = PdfValue::Kind::Ref;
  v.ref = {number, generation};
  return v;
}

PdfValue rect_value(const PdfRect& r) {
  std::vector<PdfValue> corners;
  corners.reserve(r.size());
  for (const double x : r) corners.push_back(number_value(x));
  return array_value(std::move(corners));
}

// A null value counts as absent, as PDF treats it. Such an entry is still in the dictionary, so
// callers remove it before adding a real value.
bool present(const PdfDict& dict, std::string_view key) {
  const PdfValue* v = dict_get(dict, key);
  return v && v->kind != PdfValue::Kind::Null;
}

void end_object(PdfOut& out) { append(out, "\nendobj\n"); }

struct Writer {
  PdfOut out;
  std::vector<UpdateEntry> entries;
  std::uint32_t next = 0;

  // The largest 32-bit value is never handed out: stopping there keeps next from wrapping round to
  // 0 and reusing numbers.
  std::optional<std::uint32_t> take() {
    if (next == no_number) return std::nullopt;
    return next++;
  }
};

// The page dictionary scaled onto its sheet, or the reason it cannot be.
std::expected<void, std::string_view> scale_page(Writer& w, const PrintPdf& doc, const SheetPlacement& p, PdfDict& d) {
  // The two streams added below are written without a key, while a reader would try to decrypt
  // them.
  if (dict_get(doc.trailer, "Encrypt")) return std::unexpected("it is encrypted");
  // Annotations are placed by their own rectangles, which the matrix in the content stream does
  // not move. Absent, null and directly empty values pass; a reference is refused without being
  // looked up.
  if (const PdfValue* annots = dict_get(d, "Annots");
      annots && annots->kind != PdfValue::Kind::Null &&
      !(annots->kind == PdfValue::Kind::Array && annots->array.empty())) {
    return std::unexpected("flatten page annotations before using shrink-to-fit");
  }
  // Gives "q a b c d e f cm x y w h re W n". The clip follows cm, so its rectangle is in the
  // page's own coordinates, before scaling.
  std::string prefix = "q";
  for (const double x : p.matrix) (prefix += ' ') += format_pdf_number(x);
  prefix += " cm";
  for (const double x : p.clip) (prefix += ' ') += format_pdf_number(x);
  prefix += " re W n\n";
  const auto a = w.take();
  if (!a) return std::unexpected("too many objects");
  write_stream_object(w.out, *a, prefix, w.entries);
  const auto b = w.take();
  if (!b) return std::unexpected("too many objects");
  // Undoes the q of the first stream. The leading line feed keeps Q apart from whatever the page's
  // content ends with.
  write_stream_object(w.out, *b, "\nQ\n", w.entries);
  std::vector<PdfValue> contents{ref_value(*a)};
  if (const PdfValue* old = dict_get(d, "Contents")) {
    // An array is spliced in flat, because Contents may not hold nested arrays: [5 0 R 6 0 R]
    // becomes [a 5 0 R 6 0 R b].
    if (old->kind == PdfValue::Kind::Array) {
      contents.insert(contents.end(), old->array.begin(), old->array.end());
    } else {
      contents.push_back(*old);
    }
  }
  contents.push_back(ref_value(*b));
  // The old boxes are in unscaled coordinates and would not fit the new sheet. Rotate is put back
  // by impose_sheets after this returns.
  for (const char* key : {"ArtBox", "Rotate", "Annots", "CropBox", "TrimBox", "MediaBox", "BleedBox", "Contents"}) {
    remove_key(d, key);
  }
  const PdfRect sheet{0, 0, p.sheet_width, p.sheet_height};
  add(d, "MediaBox", rect_value(sheet));
  add(d, "CropBox", rect_value(sheet));
  add(d, "Contents", array_value(std::move(contents)));
  return {};
}

// Every copy but the last is followed by its blank page: 3 pages with 1 blank in 2 copies give (3
// + 1) * 2 - 1 = 7. The subtraction can't go below zero, as impose_sheets comes here with at least
// two copies.
std::optional<std::uint64_t> checked_total(std::uint64_t n, std::uint64_t d, std::uint64_t copies) {
  std::uint64_t t = 0;
  if (__builtin_mul_overflow(n + d, copies, &t)) return std::nullopt;
  return t - d;
}

// A product or sum that overflows counts as over the limit.
bool within_size_rule(std::uint64_t copies, std::uint64_t per_page, std::uint64_t shared) {
  std::uint64_t total = 0;
  if (__builtin_mul_overflow(copies, per_page, &total) || __builtin_add_overflow(total, shared, &total)) return false;
  return total <= max_copy_bytes;
}

// Returns Declined for input this method does not take on and an error when numbers run out.
// Either may come after objects were written to the Writer, whose output must then be dropped. The
// dictionaries in `placed` are moved from.
ImposeResult lay_out_copies(Writer& w, const PrintPdf& doc, std::map<std::uint64_t, PdfDict>& placed,
                            std::uint32_t copies, DuplexState duplex) {
  const std::uint64_t n = doc.pages.size();
  // An odd page count printed on both sides needs a blank back, or the next copy would start on
  // the last sheet of the one before.
  const std::uint64_t d = duplex == DuplexState::TwoSided && n % 2 == 1 ? 1 : 0;
  const auto total = checked_total(n, d, copies);
  const PdfValue* root = dict_get(doc.trailer, "Root");
  bool annotated = false;
  for (const PrintPdfPage& page : doc.pages) annotated = annotated || page.has_annotations;
  // Root must be a reference because the catalog is rewritten under that object's number. An empty
  // total means the page count overflowed.
  if (dict_get(doc.trailer, "Encrypt") || annotated || !root || root->kind != PdfValue::Kind::Ref || !total ||
      *total > max_kids) {
    return Declined{};
  }
  // Taken first because each page names it as Parent, though the tree itself is written last, once
  // its kids are known.
  const auto n0 = w.take();
  if (!n0) return copies_error("too many objects");
  std::unordered_map<std::string, PdfValue> shared_resources;  // keyed by the written text
  std::uint64_t per_page = 0;
  std::uint64_t shared = 0;
  std::vector<std::string> items;
  PdfDict last;
  for (std::uint64_t i = 0; i < n; ++i) {
    const PrintPdfPage& page = doc.pages[i];
    const auto found = placed.find(i);
    // A placed page's dictionary is needed once more only: it moves.
    PdfDict dict = found != placed.end() ? PdfDict(std::move(found->second)) : page.dict;
    remove_key(dict, "Parent");
    // The new tree root holds no inheritable attributes, so each page must carry its boxes and
    // rotation itself.
    for (const auto& [key, box] : {std::pair{"MediaBox", page.media_box}, std::pair{"CropBox", page.box}}) {
      if (present(dict, key)) continue;
      remove_key(dict, key);
      add(dict, key, rect_value(box));
    }
    if (!present(dict, "Rotate")) {
      remove_key(dict, "Rotate");
      add(dict, "Rotate", integer_value(page.rotation));
    }
    // A reference is reused as it is. A direct value becomes an object of its own, and pages whose
    // value gives the same text share that object.
    if (const auto& r = page.inherited_resources) {
      PdfValue value = *r;
      if (r->kind != PdfValue::Kind::Ref) {
        PdfOut text;
        write_value(text, *r);
        std::string key(text.begin(), text.end());
        if (const auto known = shared_resources.find(key); known != shared_resources.end()) {
          value = known->second;
        } else {
          const auto number = w.take();
          if (!number) return copies_error("too many objects");
          const std::uint64_t start = w.out.size();
          begin_object(w.out, *number, 0, w.entries);
          append(w.out, key);
          end_object(w.out);
          shared += w.out.size() - start;
          value = ref_value(*number);
          shared_resources.emplace(std::move(key), value);
          if (!within_size_rule(copies, per_page, shared)) return Declined{};
        }
      }
      remove_key(dict, "Resources");
      add(dict, "Resources", std::move(value));
    }
    add(dict, "Parent", ref_value(*n0));
    PdfOut text;
    write_dict(text, dict);
    // Each page counts 64 bytes beyond its dictionary: 436 bytes of text count as 500, or 50,000
    // over 100 copies.
    per_page += text.size() + 64;
    if (!within_size_rule(copies, per_page, shared)) return Declined{};
    items.emplace_back(text.begin(), text.end());
    last = std::move(dict);
  }
  // A blank implies an odd page count, so `last` holds a real page, with its boxes and rotation
  // filled in above. Taking them over gives the blank the same sheet.
  if (d == 1) {
    PdfDict blank;
    add(blank, "Type", name_value("Page"));
    add(blank, "Parent", ref_value(*n0));
    PdfValue empty;
    empty.kind = PdfValue::Kind::Dict;
    add(blank, "Resources", std::move(empty));
    for (const char* key : {"MediaBox", "CropBox", "Rotate"}) {
      if (const PdfValue* v = dict_get(last, key)) add(blank, key, *v);
    }
    PdfOut text;
    write_dict(text, blank);
    items.emplace_back(text.begin(), text.end());
  }
  std::vector<PdfValue> kids;
  kids.reserve(*total);
  for (std::uint64_t k = 0; k < *total; ++k) {
    const auto number = w.take();
    if (!number) return copies_error("too many objects");
    begin_object(w.out, *number, 0, w.entries);
    // With 3 pages, a blank and 2 copies, k runs from 0 to 6 and picks items 0, 1, 2, 3, 0, 1, 2.
    // Repeated pages share their text but are separate objects.
    append(w.out, items[k % (n + d)]);
    end_object(w.out);
    kids.push_back(ref_value(*number));
  }
  PdfDict tree;
  add(tree, "Type", name_value("Pages"));
  add(tree, "Kids", array_value(std::move(kids)));
  add(tree, "Count", integer_value(*total));
  begin_object(w.out, *n0, 0, w.entries);
  write_dict(w.out, tree);
  end_object(w.out);
  PdfDict catalog = doc.catalog;
  // Page labels and the open action can refer to positions or pages of the old tree, which this
  // catalog no longer uses.
  for (const char* key : {"PageLabels", "OpenAction", "Pages"}) remove_key(catalog, key);
  add(catalog, "Pages", ref_value(*n0));
  // Written under the old catalog's number and generation, so the update replaces it and Root can
  // stay as it is.
  begin_object(w.out, root->ref.number, root->ref.generation, w.entries);
  write_dict(w.out, catalog);
  end_object(w.out);
  if (auto done = finish_update(w.out, doc, std::move(w.entries), w.next); !done) return ImposeError{done.error()};
  return std::move(w.out);
}

}  // namespace

ImposeResult impose_sheets(const PrintPdf& doc, const std::vector<SheetPlacement>& placements, std::uint32_t copies,
                           DuplexState duplex) {
  Writer w;
  // Room for the update as well, so that the input's bytes are copied once.
  w.out.reserve(2 * doc.data.size() + 4096);
  w.out.assign(doc.data.begin(), doc.data.end());
  if (w.out.empty() || w.out.back() != '\n') w.out.push_back('\n');
  w.next = doc.next_object_number;
  const bool in_place = duplex == DuplexState::Undetermined || copies < 2;
  std::map<std::uint64_t, PdfDict> placed;
  for (const SheetPlacement& p : placements) {
    if (p.page_index >= doc.pages.size()) return fit_error("no such sheet");
    const PrintPdfPage& page = doc.pages[p.page_index];
    PdfDict d = page.dict;
    remove_key(d, "Rotate");
    if (p.kind == 1) {
      if (auto scaled = scale_page(w, doc, p, d); !scaled) return fit_error(scaled.error());
    }
    // Replaces the page's rotation with the placement's, for scaled and unscaled pages alike.
    add(d, "Rotate", integer_value(p.rotation));
    if (!in_place) {
      placed[p.page_index] = std::move(d);
      continue;
    }
    // Rewriting in place needs an object number to write under; the copies path gives its pages
    // new numbers and skips this check.
    if (!page.own_object) return fit_error("a page is not an object of its own");
    begin_object(w.out, page.object_number, page.generation, w.entries);
    write_dict(w.out, d);
    end_object(w.out);
  }
  if (!in_place) return lay_out_copies(w, doc, placed, copies, duplex);
  // The tree is kept: its counts must be the pages it holds, or readers take a wrong page count.
  for (const MiscountedNode& node : doc.miscounted) {
    PdfDict d = node.dict;
    remove_key(d, "Count");
    add(d, "Count", integer_value(node.pages));
    begin_object(w.out, node.object_number, node.generation, w.entries);
    write_dict(w.out, d);
    end_object(w.out);
  }
  // With nothing rewritten the input goes back byte for byte, without the line feed added above or
  // an empty update.
  if (placements.empty() && doc.miscounted.empty()) return std::vector<std::uint8_t>(doc.data.begin(), doc.data.end());
  if (auto done = finish_update(w.out, doc, std::move(w.entries), w.next); !done) return ImposeError{done.error()};
  return std::move(w.out);
}

}  // namespace brisa::print
