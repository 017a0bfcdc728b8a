// Name strings, values tagged inside with their held rest, and tag-and-content values.
#include "brisa-json/enums.hpp"

#include <fmt/format.h>

namespace brisa::json {

namespace {

// Reads enumeration values from JSON text: plain names, objects that carry their tag among their
// own members, and pairs of a tag and a content. A variant is handled as its index in the caller's
// list of names, so the order of that list is part of the contract. Members met before their
// variant can be interpreted are parsed into a HeldValue tree by hold_value, and the held_ and
// read_held_ functions later check that tree without a Reader. Errors raised on a held value go
// through unplaced, while those raised at the Reader get their position from it. Object and array
// forms are both accepted for tagged values.
std::unexpected<JsonReadError> fail(ReadResult<void>& result) { return std::unexpected(std::move(result.error())); }

// Exact, case-sensitive linear search that returns the position of the first match. With names a,
// b, c, looking up "b" gives 1 and "B" gives nullopt. Callers use the result both as a variant
// index and as a member index.
std::optional<std::size_t> find_name(std::span<const std::string_view> names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  return std::nullopt;
}

// The string at the reader, as one of `names`; the reader stands on a quote.
ReadResult<std::size_t> read_name_string(Reader& r, std::span<const std::string_view> names) {
  std::string name;
  // The string is consumed before the lookup, so an unknown name is reported at the reader's
  // position after it.
  if (auto read = r.read_string(name); !read) return fail(read);
  if (auto found = find_name(names, name)) return *found;
  return r.error_here(unknown_variant_message(name, names));
}

std::string elements(std::size_t n) { return fmt::format("{} element{}", n, n == 1 ? "" : "s"); }

}  // namespace

// Accepts the name only as a string. The object spelling that read_variant_name also takes is
// refused here as an invalid type.
ReadResult<std::size_t> read_variant_tag(Reader& r, std::span<const std::string_view> names) {
  if (r.peek_token() != '"') return r.invalid_type("variant identifier");
  return read_name_string(r, names);
}

// Accepts two spellings of a variant without content: "a", or an object with that name as its
// single key and null as its value, {"a": null}. Both return the same index.
ReadResult<std::size_t> read_variant_name(Reader& r, std::span<const std::string_view> names) {
  const char c = r.peek_token();
  // The end of input is asked for separately and before the character is compared, so truncated
  // text gets the EOF message and not "expected value". The same pairing follows the other peeks
  // below.
  if (r.at_end()) return r.error_here("EOF while parsing a value");
  if (c == '"') return read_name_string(r, names);
  if (c != '{') return r.error_after_next("expected value");
  // This object is walked by hand, without next_key, so the key's quote, the colon and the closing
  // brace are each checked here.
  if (auto entered = r.enter(); !entered) return fail(entered);
  const char k = r.peek_token();
  if (r.at_end()) return r.error_here("EOF while parsing a value");
  if (k == '}') return r.error_after_next("expected value");
  if (k != '"') return r.error_after_next("key must be a string");
  auto variant = read_name_string(r, names);
  if (!variant) return variant;
  if (auto got = r.colon(); !got) return fail(got);
  const char v = r.peek_token();
  // Among JSON values only null starts with n, so one character picks the branch; read_scalar
  // still checks the rest of the word.
  if (v == 'n') {
    if (auto value = r.read_scalar(); !value) return std::unexpected(std::move(value.error()));
  } else if (v == '[' || v == '{' || r.at_end()) {
    if (r.at_end()) return r.error_here("EOF while parsing a value");
    // An array or object is refused by its first character alone, without reading what is inside.
    return r.invalid_type("unit");
  } else {
    auto value = r.read_scalar();
    if (!value) return std::unexpected(std::move(value.error()));
    // The scalar is read in full first so that the message can name the value found, as for the 5
    // in {"a": 5}.
    return r.invalid_type(*value, "unit");
  }
  // Exactly one member is allowed: after the null, anything but the closing brace is an error, a
  // comma included.
  if (r.peek_token() == '}') {
    r.advance();
    r.leave();
    return variant;
  }
  if (r.at_end()) return r.error_here("EOF while parsing an object");
  return r.error_after_next("expected value");
}

// Names a held value for the "invalid type" messages. Containers get a fixed word; scalars are
// rebuilt as a Scalar so that the Scalar overload of describe words them.
std::string describe(const HeldValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        // A held null matches none of the branches below and reaches describe as a
        // default-constructed Scalar.
        Scalar s;
        if constexpr (std::is_same_v<T, HeldValue::Array>) {
          return "sequence";
        } else if constexpr (std::is_same_v<T, HeldValue::Object>) {
          return "map";
        } else if constexpr (std::is_same_v<T, bool>) {
          s.kind = Scalar::Kind::boolean;
          s.boolean = v;
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          s.kind = Scalar::Kind::unsigned_integer;
          s.unsigned_value = v;
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          s.kind = Scalar::Kind::signed_integer;
          s.signed_value = v;
        } else if constexpr (std::is_same_v<T, double>) {
          s.kind = Scalar::Kind::floating;
          s.floating = v;
        } else if constexpr (std::is_same_v<T, std::string>) {
          s.kind = Scalar::Kind::string;
          s.text = v;
        }
        return describe(s);
      },
      value.data);
}

// Parses one complete value of any type into a tree that owns its strings, for use once the reader
// has moved on. Nested containers recurse, and each level goes through enter first, so a refusal
// there stops the descent.
ReadResult<HeldValue> hold_value(Reader& r) {
  const char open = r.peek_token();
  HeldValue held;
  if (open == '"') {  // the commonest value, read without a Scalar
    std::string text;
    if (auto read = r.read_string(text); !read) return fail(read);
    held.data = std::move(text);
    return held;
  }
  if (open != '[' && open != '{') {
    auto scalar = r.read_scalar();
    if (!scalar) return std::unexpected(std::move(scalar.error()));
    switch (scalar->kind) {
      // Null leaves data in its default state, which held_content recognises as std::monostate.
      case Scalar::Kind::null: break;
      case Scalar::Kind::boolean: held.data = scalar->boolean; break;
      case Scalar::Kind::unsigned_integer: held.data = scalar->unsigned_value; break;
      case Scalar::Kind::signed_integer: held.data = scalar->signed_value; break;
      case Scalar::Kind::floating: held.data = scalar->floating; break;
      case Scalar::Kind::string: held.data = std::move(scalar->text); break;
    }
    return held;
  }
  if (auto entered = r.enter(); !entered) return fail(entered);
  bool first = true;
  if (open == '[') {
    HeldValue::Array array;
    for (;;) {
      auto more = r.next_element(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      auto element = hold_value(r);
      if (!element) return element;
      array.push_back(std::move(*element));
    }
    held.data = std::move(array);
  } else {
    HeldValue::Object object;
    for (;;) {
      auto more = r.next_key(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      // The key is copied before the value is read, because a nested object makes its own next_key
      // calls and r.key() would then name another key.
      std::string key = r.key();
      if (auto got = r.colon(); !got) return fail(got);
      auto member = hold_value(r);
      if (!member) return member;
      // Members keep their input order and repeated keys are kept too. A repeat of a known key is
      // refused later, in read_variant_members or held_tag.
      object.push_back(HeldMember{std::move(key), std::move(*member)});
    }
    held.data = std::move(object);
  }
  // Reached only after the closing bracket was met, to pair with enter. A failed read returns
  // earlier with the level still open, so the reader is not meant to go on after an error.
  r.leave();
  return held;
}

// Splits a tagged value into its variant index and everything else. The tag may stand anywhere in
// an object but must come first in an array: {"x": 1, "kind": "b"} with tag key "kind" leaves
// {"x": 1} in rest, and ["b", 1] leaves [1]. As the tag is already gone from rest, its members
// belong to read_held_variant, not read_held_tagged_variant.
ReadResult<TaggedValue> read_tag_and_hold(Reader& r, std::string_view tag_key, std::string_view union_name,
                                          std::span<const std::string_view> names) {
  const char open = r.peek_token();
  if (r.at_end()) return r.error_here("EOF while parsing a value");
  if (open != '{' && open != '[') return r.invalid_type(union_name);
  if (auto entered = r.enter(); !entered) return fail(entered);
  // Built without a position; callers pass it through place after leave, once the whole value has
  // been consumed.
  const auto missing = [&] { return JsonReadError{fmt::format("missing field `{}`", tag_key)}; };
  TaggedValue tagged;
  bool first = true;
  if (open == '[') {
    auto more = r.next_element(first);
    if (!more) return std::unexpected(std::move(more.error()));
    // An empty array has no first element to be the tag, so it counts as a missing field and not
    // as a wrong length.
    if (!*more) {
      r.leave();
      return std::unexpected(r.place(missing()));
    }
    auto tag = read_variant_tag(r, names);
    if (!tag) return std::unexpected(std::move(tag.error()));
    tagged.variant = *tag;
    HeldValue::Array rest;
    for (;;) {
      more = r.next_element(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      auto element = hold_value(r);
      if (!element) return std::unexpected(std::move(element.error()));
      rest.push_back(std::move(*element));
    }
    r.leave();
    tagged.rest.data = std::move(rest);
    return tagged;
  }
  HeldValue::Object rest;
  bool have_tag = false;
  for (;;) {
    auto more = r.next_key(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    if (r.key() == tag_key) {
      // A second tag is refused on its key alone, before its value is read, even if both values
      // would be equal.
      if (have_tag)
        return std::unexpected(r.end_check_and_place(JsonReadError{fmt::format("duplicate field `{}`", tag_key)}, '}'));
      if (auto got = r.colon(); !got) return fail(got);
      auto tag = read_variant_tag(r, names);
      if (!tag) return std::unexpected(std::move(tag.error()));
      tagged.variant = *tag;
      have_tag = true;
      continue;
    }
    std::string key = r.key();
    if (auto got = r.colon(); !got) return fail(got);
    auto member = hold_value(r);
    if (!member) return std::unexpected(std::move(member.error()));
    rest.push_back(HeldMember{std::move(key), std::move(*member)});
  }
  r.leave();
  // Absence of the tag can be known only after the last member, since it may come last.
  if (!have_tag) return std::unexpected(r.place(missing()));
  tagged.rest.data = std::move(rest);
  return tagged;
}

namespace {

// The members of a held variant: an object's members but those named `skip`, or an array's elements.
ReadResult<void> read_variant_members(const HeldValue& rest, std::optional<std::string_view> skip,
                                      std::string_view description, std::span<const std::string_view> keys,
                                      std::size_t required, void* context, HeldMemberReader read) {
  // Array form: elements are matched to keys by position. Lengths from required to keys.size()
  // pass: with 3 keys and 2 required, 2 or 3 elements are accepted, while 1 and 4 fail. Optional
  // members left off the end are not passed to read.
  if (const auto* array = std::get_if<HeldValue::Array>(&rest.data)) {
    // When skip is set, the first element is the tag and is dropped, so ["b", 1, 2] gives n = 2
    // and element 1 gets index 0. The lengths in the messages therefore do not count the tag.
    const std::span<const HeldValue> items = std::span(*array).subspan(skip && !array->empty() ? 1 : 0);
    const std::size_t n = items.size();
    if (n < required)
      return unplaced(fmt::format("invalid length {}, expected {} with {}", n, description, elements(keys.size())));
    if (n > keys.size())
      return unplaced(fmt::format("invalid length {}, expected {} in sequence", n, elements(keys.size())));
    for (std::size_t i = 0; i < n; ++i)
      if (auto got = read(context, i, items[i]); !got) return got;
    return {};
  }
  const auto* object = std::get_if<HeldValue::Object>(&rest.data);
  if (!object) return unplaced(fmt::format("invalid type: {}, expected {}", describe(rest), description));
  // One flag per key, used both to refuse repeats and to find missing members.
  std::vector<bool> seen(keys.size());
  for (const HeldMember& member : *object) {
    if (skip && member.key == *skip) continue;
    const auto index = find_name(keys, member.key);
    // Members with unknown names are ignored, and so may repeat.
    if (!index) continue;
    if (seen[*index]) return unplaced(fmt::format("duplicate field `{}`", member.key));
    seen[*index] = true;
    // Members reach read in input order, not key order, and the first failure stops the loop.
    // Those already read have been delivered to context by then, so after an error it may be
    // partly filled.
    if (auto got = read(context, *index, member.value); !got) return got;
  }
  // The required members must be the first entries of keys, and required must not exceed
  // keys.size(), as it bounds the index into seen. The first one missing in key order is reported.
  for (std::size_t i = 0; i < required; ++i)
    if (!seen[i]) return unplaced(fmt::format("missing field `{}`", keys[i]));
  return {};
}

}  // namespace

// The held counterpart of read_variant_tag: the same lookup, on a value that was parsed earlier.
ReadResult<std::size_t> held_variant_tag(const HeldValue& tag, std::span<const std::string_view> names) {
  const auto* name = std::get_if<std::string>(&tag.data);
  if (!name) return unplaced(fmt::format("invalid type: {}, expected variant identifier", describe(tag)));
  if (auto found = find_name(names, *name)) return *found;
  return unplaced(unknown_variant_message(*name, names));
}

// For members whose tag was already taken out, as in the rest that read_tag_and_hold returns.
// Passing no key to skip means an array's first element counts as a member.
ReadResult<void> read_held_variant(const HeldValue& rest, std::string_view description,
                                   std::span<const std::string_view> keys, std::size_t required, void* context,
                                   HeldMemberReader read) {
  return read_variant_members(rest, std::nullopt, description, keys, required, context, read);
}

// Finds the variant of a held value that still contains its tag, and leaves the value unchanged.
// The members are then read with read_held_tagged_variant, which steps over the tag.
ReadResult<std::size_t> held_tag(const HeldValue& value, std::string_view tag_key, std::string_view union_name,
                                 std::span<const std::string_view> names) {
  const auto missing = [&] { return JsonReadError{fmt::format("missing field `{}`", tag_key)}; };
  if (const auto* array = std::get_if<HeldValue::Array>(&value.data)) {
    if (array->empty()) return std::unexpected(missing());
    return held_variant_tag(array->front(), names);
  }
  const auto* object = std::get_if<HeldValue::Object>(&value.data);
  if (!object) return unplaced(fmt::format("invalid type: {}, expected {}", describe(value), union_name));
  std::optional<std::size_t> variant;
  // The loop goes on after the tag is found so that a second one is refused.
  for (const HeldMember& member : *object) {
    if (member.key != tag_key) continue;
    if (variant) return unplaced(fmt::format("duplicate field `{}`", tag_key));
    auto tag = held_variant_tag(member.value, names);
    if (!tag) return tag;
    variant = *tag;
  }
  if (!variant) return std::unexpected(missing());
  return *variant;
}

// For a value that still holds its tag: the member named tag_key, or an array's first element, is
// passed over. The tag is not checked here; held_tag does that.
ReadResult<void> read_held_tagged_variant(const HeldValue& value, std::string_view tag_key,
                                          std::string_view description, std::span<const std::string_view> keys,
                                          std::size_t required, void* context, HeldMemberReader read) {
  return read_variant_members(value, tag_key, description, keys, required, context, read);
}

// No conversion takes place: a held 1 or "true" is an invalid type.
ReadResult<bool> held_bool(const HeldValue& value) {
  if (const bool* b = std::get_if<bool>(&value.data)) return *b;
  return unplaced(fmt::format("invalid type: {}, expected a boolean", describe(value)));
}

// Returns a copy, so the held value can be read again; expected only words the error.
ReadResult<std::string> held_string(const HeldValue& value, std::string_view expected) {
  if (const auto* s = std::get_if<std::string>(&value.data)) return *s;
  return unplaced(fmt::format("invalid type: {}, expected {}", describe(value), expected));
}

namespace {

// The content of `variant` read at the reader: a string, or null for a variant that carries none.
ReadResult<std::optional<std::string>> read_content(Reader& r, const ContentShape& shape) {
  // The shape decides what is legal: a variant that carries content takes a string only, and one
  // that does not takes null only. The type is checked before reading so that the error can use
  // the shape's own wording.
  if (shape.carries) {
    if (r.peek_token() != '"') return r.invalid_type(shape.expected);
    std::string text;
    if (auto read = r.read_string(text); !read) return fail(read);
    return std::optional<std::string>(std::move(text));
  }
  if (r.peek_token() != 'n') return r.invalid_type(shape.expected);
  auto value = r.read_scalar();
  if (!value) return std::unexpected(std::move(value.error()));
  // Success with an empty optional means "no content", which is distinct from the error state of
  // the result.
  return std::optional<std::string>();
}

// Applies the rules of read_content to content that was held because it came before its tag.
ReadResult<std::optional<std::string>> held_content(const HeldValue& value, const ContentShape& shape) {
  if (shape.carries) {
    auto text = held_string(value, shape.expected);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::optional<std::string>(std::move(*text));
  }
  if (std::holds_alternative<std::monostate>(value.data)) return std::optional<std::string>();
  return unplaced(fmt::format("invalid type: {}, expected {}", describe(value), shape.expected));
}

}  // namespace

// Reads a variant and its optional string content from an object, in either member order, or from
// an array of tag then content. The content's shape depends on the variant, so content that
// arrives first is held and checked once the tag is known.
ReadResult<TagAndContent> read_tag_and_content(Reader& r, const TagAndContentDescription& d) {
  const char open = r.peek_token();
  if (r.at_end()) return r.error_here("EOF while parsing a value");
  if (open != '{' && open != '[') return r.invalid_type(d.union_name);
  if (auto entered = r.enter(); !entered) return fail(entered);
  TagAndContent result;
  bool first = true;
  if (open == '[') {
    // Leaves the array before placing the error, and reports how many elements were found: 0 or 1.
    const auto short_array = [&](std::size_t n) {
      r.leave();
      return std::unexpected(r.place(JsonReadError{fmt::format("invalid length {}, expected {}", n, d.union_name)}));
    };
    auto more = r.next_element(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return short_array(0);
    // The array form takes the tag as a string only, while the object form below also accepts
    // {"name": null}.
    auto tag = read_variant_tag(r, d.names);
    if (!tag) return std::unexpected(std::move(tag.error()));
    result.variant = *tag;
    more = r.next_element(first);
    if (!more) return std::unexpected(std::move(more.error()));
    // An array needs its second element even for a variant without content, where it must be null.
    // In an object that member may be left out.
    if (!*more) return short_array(1);
    // The variant index also selects the shape, so shapes needs an entry for each of names, in the
    // same order.
    auto content = read_content(r, d.shapes[result.variant]);
    if (!content) return std::unexpected(std::move(content.error()));
    result.content = std::move(*content);
    if (auto end = r.end_array_record(); !end) return fail(end);
    r.leave();
    return result;
  }
  bool have_tag = false, have_content = false;
  // Filled only when the content member comes before the tag.
  std::optional<HeldValue> held;
  // Gives a position to errors found while the object is still open.
  const auto inside = [&](JsonReadError error) { return std::unexpected(r.end_check_and_place(std::move(error), '}')); };
  for (;;) {
    auto more = r.next_key(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    const bool is_tag = r.key() == d.tag_key, is_content = r.key() == d.content_key;
    // Only the tag and content keys are checked for repeats; other keys are skipped below and may
    // recur.
    if ((is_tag && have_tag) || (is_content && have_content))
      return inside(JsonReadError{fmt::format("duplicate field `{}`", r.key())});
    if (auto got = r.colon(); !got) return fail(got);
    if (is_tag) {
      auto tag = read_variant_name(r, d.names);
      if (!tag) return std::unexpected(std::move(tag.error()));
      result.variant = *tag;
      have_tag = true;
      // The content came first and can only now be checked against its variant. Its error comes
      // from held data without a position, so it goes through inside.
      if (held) {
        auto content = held_content(*held, d.shapes[result.variant]);
        if (!content) return inside(std::move(content.error()));
        result.content = std::move(*content);
      }
    } else if (is_content) {
      have_content = true;
      // With the tag known, the content is read straight from the reader without building a
      // HeldValue.
      if (have_tag) {
        auto content = read_content(r, d.shapes[result.variant]);
        if (!content) return std::unexpected(std::move(content.error()));
        result.content = std::move(*content);
      } else {
        auto value = hold_value(r);
        if (!value) return std::unexpected(std::move(value.error()));
        held = std::move(*value);
      }
    } else if (auto skipped = r.skip_value(); !skipped) {
      return fail(skipped);
    }
  }
  r.leave();
  if (!have_tag) return std::unexpected(r.place(JsonReadError{fmt::format("missing field `{}`", d.tag_key)}));
  // Absent content is an error only for a variant that carries some; otherwise result.content
  // stays as it was default-constructed.
  if (!have_content && d.shapes[result.variant].carries)
    return std::unexpected(r.place(JsonReadError{fmt::format("missing field `{}`", d.content_key)}));
  return result;
}

}  // namespace brisa::json
