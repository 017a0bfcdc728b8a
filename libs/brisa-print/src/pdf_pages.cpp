// The page tree walk of the print-ready PDF reader: iterative, bounded, inheritance shared.
#include "brisa-print/pdf_pages.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

namespace brisa::print {

namespace {

// A direct value itself, or what a reference resolves to, kept in `held`: direct values are not copied.
const PdfValue* resolved(PdfObjectStore& store, const PdfValue& value, std::optional<PdfValue>& held) {
  if (value.kind != PdfValue::Kind::Ref) return &value;
  held = resolve_object(store, value);
  return held ? &*held : nullptr;
}

}  // namespace

std::expected<void, std::string> refuse_unprintable_annotations(const std::vector<PrintPdfPage>& pages) {
  if (std::any_of(pages.begin(), pages.end(), [](const PrintPdfPage& p) { return !p.annotations_printable; }))
    return std::unexpected(
        "flatten annotation print visibility into page content before printing through CUPS; nothing was sent");
  return {};
}

bool annotations_printable(const std::vector<PdfValue>& annots, PdfObjectStore& store) {
  for (const PdfValue& a : annots) {
    std::optional<PdfValue> held_annot, held_flags;
    const PdfValue* annot = resolved(store, a, held_annot);
    if (!annot || annot->kind != PdfValue::Kind::Dict) return false;
    const PdfValue* f = dict_get(annot->dict, "F");
    const PdfValue* flags = f ? resolved(store, *f, held_flags) : nullptr;
    if (!flags || object_to_integer(*flags) != 4) return false;
  }
  return true;
}

std::shared_ptr<const PdfValue> inherited_attribute(const PdfDict& dict, std::string_view key) {
  const PdfValue* v = dict_get(dict, key);
  if (!v || v->kind == PdfValue::Kind::Null) return nullptr;
  return std::make_shared<const PdfValue>(*v);
}

std::optional<PdfRect> parse_rect(const PdfValue& value, PdfObjectStore& store) {
  std::optional<PdfValue> held_array;
  const PdfValue* array = resolved(store, value, held_array);
  if (!array || array->kind != PdfValue::Kind::Array || array->array.size() != 4) return std::nullopt;
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    std::optional<PdfValue> held;
    const PdfValue* element = resolved(store, array->array[i], held);
    const auto n = element ? object_to_double(*element) : std::nullopt;
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  return PdfRect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
}

namespace {

using Shared = std::shared_ptr<const PdfValue>;

struct Frame {
  PdfValue node;
  Shared media_box, crop_box, rotate, resources;
  int depth = 0;
  // Set on the mark walked after an inner node's kids: that node's place among the open ones.
  std::optional<std::size_t> closes;
};

// An inner node being walked: the pages met before it, to count those below it once its kids are done.
struct OpenNode {
  MiscountedNode node;
  std::size_t pages_before = 0;
};

bool positive(const PdfRect& r) { return r[2] - r[0] > 0 && r[3] - r[1] > 0; }

// What a count reads of a page tree's nodes: all that can refuse a page or lead to another lookup.
bool tree_keys(std::string_view key) {
  switch (key.size()) {  // asked of every entry of every node
    case 4: return key == "Type" || key == "Kids";
    case 6: return key == "Rotate" || key == "Annots";
    case 7: return key == "CropBox";
    case 8: return key == "MediaBox" || key == "UserUnit" || key == "Contents";
    default: return false;
  }
}

bool keep_none(std::string_view) { return false; }

// A page's refusals and every lookup the full read makes of it, in the same order, so that a count that
// builds no page meets the same budget; the page's record is filled only when `page` is given.
std::expected<void, std::string> examine_page(PdfDict& dict, const Frame& f, PdfObjectStore& store, PrintPdfPage* page) {
  if (const PdfValue* unit = dict_get(dict, "UserUnit")) {
    std::optional<PdfValue> held;
    const PdfValue* v = resolved(store, *unit, held);
    if (!v || object_to_double(*v) != 1.0) return std::unexpected("nondefault or invalid UserUnit is not supported");
  }
  const auto contents = std::find_if(dict.entries.begin(), dict.entries.end(),
                                     [](const PdfDictEntry& e) { return e.key == "Contents"; });
  if (contents != dict.entries.end()) {
    const bool direct = contents->value.kind != PdfValue::Kind::Ref;
    std::optional<PdfValue> held;
    // Of a content stream only its kind is looked at; an array is built whatever `keep` says.
    const PdfValue* v =
        direct ? &contents->value : (held = resolve_object(store, contents->value, keep_none)) ? &*held : nullptr;
    if (!v) return std::unexpected("page content is missing");
    if (v->kind == PdfValue::Kind::Array) {
      if (!std::all_of(v->array.begin(), v->array.end(),
                       [](const PdfValue& e) { return e.kind == PdfValue::Kind::Ref; }))
        return std::unexpected("a content array must contain stream references");
      if (page) {
        PdfValue array = direct ? std::move(contents->value) : std::move(*held);
        dict.entries.erase(contents);
        dict.entries.push_back({"Contents", std::move(array)});
      }
    } else if (v->kind == PdfValue::Kind::Null) {
      if (page) dict.entries.erase(contents);
    } else if (direct || v->kind != PdfValue::Kind::Dict) {
      return std::unexpected("page content must be a stream or an array of streams");
    }
  }
  PrintPdfPage scratch;
  PrintPdfPage& p = page ? *page : scratch;
  // The page's own entry, else the one its ancestors pass on; read in place, not copied.
  const auto attribute = [&](std::string_view key, const Shared& inherited) {
    const PdfValue* own = dict_get(dict, key);
    return own && own->kind != PdfValue::Kind::Null ? own : inherited.get();
  };
  const PdfValue* media_box = attribute("MediaBox", f.media_box);
  const PdfValue* crop_box = attribute("CropBox", f.crop_box);
  const PdfValue* rotate = attribute("Rotate", f.rotate);
  if (media_box)
    if (const auto r = parse_rect(*media_box, store); r && positive(*r)) p.media_box = *r;
  p.box = p.media_box;
  if (crop_box) {
    if (const auto r = parse_rect(*crop_box, store)) {
      const PdfRect clipped{std::max((*r)[0], p.media_box[0]), std::max((*r)[1], p.media_box[1]),
                            std::min((*r)[2], p.media_box[2]), std::min((*r)[3], p.media_box[3])};
      if (positive(clipped)) p.box = clipped;
    }
  }
  if (rotate) {
    std::optional<PdfValue> held;
    const PdfValue* v = resolved(store, *rotate, held);
    if (const auto n = v ? object_to_integer(*v) : std::nullopt) {
      std::int64_t r = *n % 360;
      if (r < 0) r += 360;
      p.rotation = r % 90 == 0 ? static_cast<std::uint32_t>(r) : 0;
    }
  }
  const PdfValue* annots = dict_get(dict, "Annots");
  if (annots && annots->kind != PdfValue::Kind::Null) {
    std::optional<PdfValue> held;
    const PdfValue* v = resolved(store, *annots, held);
    if (!v || v->kind != PdfValue::Kind::Null) {
      p.has_annotations = !v || v->kind != PdfValue::Kind::Array || !v->array.empty();
      p.annotations_printable = v && v->kind == PdfValue::Kind::Array && annotations_printable(v->array, store);
    }
  }
  if (!page) return {};
  const PdfValue* own = dict_get(dict, "Resources");
  bool own_unusable = !own || own->kind == PdfValue::Kind::Null;
  if (own && own->kind == PdfValue::Kind::Ref) {
    const auto it = store.table.find(own->ref.number);
    own_unusable = it == store.table.end() || it->second.kind == XrefEntry::Kind::Free;
  }
  if (own_unusable) page->inherited_resources = f.resources;
  page->dict = std::move(dict);
  return {};
}

// Hands each page to `sink` in document order, with the number of nodes still to walk, and forgets it;
// returns how many there were. A count
// (`build` false) makes the same checks and lookups but reads only what they need and builds no page.
// A full read adds the inner nodes whose /Count is wrong to `miscounted`.
template <bool build, class Sink>
std::expected<std::size_t, std::string> walk(PdfObjectStore& store, const PdfValue& pages_root, Sink&& sink,
                                             std::vector<MiscountedNode>* miscounted) {
  constexpr std::size_t max_pages = 100'000;
  constexpr std::size_t max_frames = 100'000;
  std::vector<Frame> stack;
  stack.push_back({pages_root, nullptr, nullptr, nullptr, nullptr, 0, std::nullopt});
  std::unordered_set<std::uint32_t> met;
  std::vector<OpenNode> open;
  std::size_t count = 0;
  while (!stack.empty()) {
    Frame f = std::move(stack.back());
    stack.pop_back();
    if (f.closes) {
      OpenNode& done = open[*f.closes];
      done.node.pages = count - done.pages_before;
      const PdfValue* stated = dict_get(done.node.dict, "Count");
      const auto value = stated ? object_to_integer(*stated) : std::nullopt;
      const bool right = value && *value >= 0 && static_cast<std::uint64_t>(*value) == done.node.pages;
      if (!right && miscounted) miscounted->push_back(std::move(done.node));
      continue;
    }
    if (f.depth > 64 || count >= max_pages) return std::unexpected("the page tree is too deep or too large");
    PrintPdfPage page;  // its identity, then the rest when it is a page
    if (f.node.kind == PdfValue::Kind::Ref) {
      if (!met.insert(f.node.ref.number).second) return std::unexpected("the page tree loops");
      page.own_object = true;
      page.object_number = f.node.ref.number;
      page.generation = f.node.ref.generation;
    }
    auto node = resolve_object(store, f.node, build ? nullptr : tree_keys);
    if (!node || node->kind != PdfValue::Kind::Dict) return std::unexpected("a page is missing");
    PdfDict& dict = node->dict;
    const PdfValue* type = dict_get(dict, "Type");
    // Direct kids are taken from the node, not copied.
    const auto kids_entry = std::find_if(dict.entries.begin(), dict.entries.end(),
                                         [](const PdfDictEntry& e) { return e.key == "Kids"; });
    std::optional<PdfValue> held_kids;
    PdfValue* kids = kids_entry == dict.entries.end()            ? nullptr
                     : kids_entry->value.kind != PdfValue::Kind::Ref ? &kids_entry->value
                     : (held_kids = resolve_object(store, kids_entry->value)) ? &*held_kids
                                                                              : nullptr;
    const bool inner = type ? type->kind == PdfValue::Kind::Name && type->text == "Pages" : kids != nullptr;
    if (inner) {
      // Only inner nodes pass attributes on; a page reads its own where they are.
      if (auto v = inherited_attribute(dict, "MediaBox")) f.media_box = std::move(v);
      if (auto v = inherited_attribute(dict, "CropBox")) f.crop_box = std::move(v);
      if (auto v = inherited_attribute(dict, "Rotate")) f.rotate = std::move(v);
      if (build)
        if (auto v = inherited_attribute(dict, "Resources")) f.resources = std::move(v);
      if (!kids || kids->kind != PdfValue::Kind::Array) continue;
      if (stack.size() + kids->array.size() > max_frames) return std::unexpected("the page tree is too large");
      if (stack.capacity() < stack.size() + kids->array.size())
        stack.reserve(std::max(stack.size() + kids->array.size(), 2 * stack.capacity()));
      if (met.bucket_count() < met.size() + kids->array.size())
        met.reserve(std::max(met.size() + kids->array.size(), 2 * met.size()));
      if (build && page.own_object) {
        open.push_back({{page.object_number, page.generation, dict, 0}, count});
        stack.push_back({PdfValue{}, nullptr, nullptr, nullptr, nullptr, f.depth, open.size() - 1});
      }
      for (auto it = kids->array.rbegin(); it != kids->array.rend(); ++it)
        stack.push_back({std::move(*it), f.media_box, f.crop_box, f.rotate, f.resources, f.depth + 1, std::nullopt});
      continue;
    }
    if constexpr (build) {
      if (auto checked = examine_page(dict, f, store, &page); !checked) return std::unexpected(checked.error());
      sink(std::move(page), stack.size());
    } else if (auto checked = examine_page(dict, f, store, nullptr); !checked) {
      return std::unexpected(checked.error());
    }
    ++count;
  }
  return count;
}

struct PageTree {
  CrossReference xref;
  PdfDict catalog;
  std::size_t pages = 0;
};

// Reads the cross-reference and walks the page tree, each page handed to `sink`; the texts the user sees.
template <bool build, class Sink>
std::expected<PageTree, std::string> read_page_tree(PdfBytes data, Sink&& sink, std::vector<MiscountedNode>* miscounted) {
  const auto wrap = [](std::string_view text) {
    return std::unexpected(fmt::format("the print-ready PDF could not be read for printing: {}", text));
  };
  auto xref = read_cross_reference(data);
  if (!xref) return wrap(xref.error());
  PdfObjectStore store{data, std::move(xref->table), {}, std::move(xref->budget)};
  // A walk that ran out of budget fails at whatever object no longer resolves: the budget is the cause.
  const auto fail = [&](std::string_view text) {
    return wrap(store.budget.exceeded ? "the parser memory budget was exceeded" : text);
  };
  const PdfValue* root = dict_get(xref->trailer, "Root");
  auto catalog = root ? resolve_object(store, *root) : std::nullopt;
  if (!catalog || catalog->kind != PdfValue::Kind::Dict) return fail("no document catalog");
  const PdfValue* pages_root = dict_get(catalog->dict, "Pages");
  if (!pages_root) return fail("no page tree");
  auto walked = walk<build>(store, *pages_root, sink, miscounted);
  if (!walked) return fail(walked.error());
  if (store.budget.exceeded) return fail("the parser memory budget was exceeded");
  if (*walked == 0) return std::unexpected("the print-ready PDF has no pages");
  return PageTree{std::move(*xref), std::move(catalog->dict), *walked};
}

}  // namespace

std::expected<PrintPdf, std::string> parse_print_pdf(PdfBytes data) {
  PrintPdf result;
  // Room, at the first page, for the nodes still to walk: a flat tree's pages are all there.
  auto tree = read_page_tree<true>(data, [&](PrintPdfPage&& page, std::size_t pending) {
    if (result.pages.empty()) result.pages.reserve(pending + 1);
    result.pages.push_back(std::move(page));
  }, &result.miscounted);
  if (!tree) return std::unexpected(std::move(tree.error()));
  result.trailer = std::move(tree->xref.trailer);
  result.catalog = std::move(tree->catalog);
  result.data = data;
  result.startxref = tree->xref.startxref;
  result.next_object_number = tree->xref.next_object_number;
  result.uses_xref_stream = tree->xref.uses_xref_stream;
  return result;
}

std::expected<std::size_t, std::string> count_print_pdf_pages(PdfBytes data) {
  // Every page is checked as the full read checks it, with the same lookups, so that the two agree.
  auto tree = read_page_tree<false>(data, [](PrintPdfPage&&, std::size_t) {}, nullptr);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return tree->pages;
}

}  // namespace brisa::print
