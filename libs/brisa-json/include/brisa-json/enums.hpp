// Readers of the enumerations of the data files: a name string, an object tagged inside by a key,
// and an object of a tag key and a content key. Their records come with their owners.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "brisa-json/reader.hpp"

namespace brisa::json {

// A name-string enumeration: the name as a string, or a one-member object {"name": null}. Returns
// the index of the name in `names`.
ReadResult<std::size_t> read_variant_name(Reader& r, std::span<const std::string_view> names);

// The tag of an enumeration tagged inside, at the reader: a string naming one of `names` ("invalid
// type: {}, expected variant identifier" for any other value).
ReadResult<std::size_t> read_variant_tag(Reader& r, std::span<const std::string_view> names);

// One JSON value kept while the tag of its enumeration is not yet known; a repeated key stays a
// second member.
struct HeldMember;
struct HeldValue {
  using Array = std::vector<HeldValue>;
  using Object = std::vector<HeldMember>;
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> data;
};
struct HeldMember {
  std::string key;
  HeldValue value;
};

// "null", "boolean `true`", "sequence", "map" and the rest, as describe() gives them.
std::string describe(const HeldValue& value);
// Reads any value into a held value; held arrays and objects count against the depth limit.
ReadResult<HeldValue> hold_value(Reader& r);

// The first stage of an enumeration tagged inside by `tag_key`: the index of the variant the tag
// names and the rest of the value (an object of the other members, or an array of the other
// elements). `union_name` is "internally tagged enum Protocol" and the like.
struct TaggedValue {
  std::size_t variant = 0;
  HeldValue rest;
};
ReadResult<TaggedValue> read_tag_and_hold(Reader& r, std::string_view tag_key, std::string_view union_name,
                                          std::span<const std::string_view> names);

// The second stage: a variant whose members are `keys`, from the held rest. The first `required`
// keys must be given (the array form needs that many elements); the others keep the variant's
// default when absent. `read(index, value)` reads member `index`; `keys` empty is a variant without
// members. `description` names the variant for a short array ("struct variant
// Protocol::FtpsExplicit"). Errors have no position: the reader of the enclosing record places them.
using HeldMemberReader = ReadResult<void> (*)(void* context, std::size_t index, const HeldValue& value);
ReadResult<void> read_held_variant(const HeldValue& rest, std::string_view description,
                                   std::span<const std::string_view> keys, std::size_t required, void* context,
                                   HeldMemberReader read);
template <class Read>
ReadResult<void> read_held_variant(const HeldValue& rest, std::string_view description,
                                   std::span<const std::string_view> keys, std::size_t required, Read&& read) {
  return read_held_variant(rest, description, keys, required, &read,
                           [](void* context, std::size_t index, const HeldValue& v) {
                             return (*static_cast<std::remove_reference_t<Read>*>(context))(index, v);
                           });
}

// read_variant_tag on a held value, its message without a position.
ReadResult<std::size_t> held_variant_tag(const HeldValue& tag, std::span<const std::string_view> names);

// Both stages on a value held already, for an enumeration nested in one: read_tag_and_hold's checks
// and messages, all without a position. held_tag gives the variant the tag names; the tag stays in
// the value, and read_held_tagged_variant reads the variant's members passing over it (an object's
// `tag_key` member, an array's first element).
ReadResult<std::size_t> held_tag(const HeldValue& value, std::string_view tag_key, std::string_view union_name,
                                 std::span<const std::string_view> names);
ReadResult<void> read_held_tagged_variant(const HeldValue& value, std::string_view tag_key,
                                          std::string_view description, std::span<const std::string_view> keys,
                                          std::size_t required, void* context, HeldMemberReader read);
template <class Read>
ReadResult<void> read_held_tagged_variant(const HeldValue& value, std::string_view tag_key,
                                          std::string_view description, std::span<const std::string_view> keys,
                                          std::size_t required, Read&& read) {
  return read_held_tagged_variant(value, tag_key, description, keys, required, &read,
                                  [](void* context, std::size_t index, const HeldValue& v) {
                                    return (*static_cast<std::remove_reference_t<Read>*>(context))(index, v);
                                  });
}
// Typed views of a held member value; `expected` names the member's kind ("a boolean").
ReadResult<bool> held_bool(const HeldValue& value);
ReadResult<std::string> held_string(const HeldValue& value, std::string_view expected);

// An enumeration with a tag key and a content key (Auth: "kind"/"path"). Each variant either
// carries a string (`expected` its description, "path string") or nothing (`expected` the text
// of the unit variant, "unit variant Auth::Agent"), where the content must be absent or null.
struct ContentShape {
  bool carries = false;
  std::string_view expected;
};
struct TagAndContent {
  std::size_t variant = 0;
  std::optional<std::string> content;
};
struct TagAndContentDescription {
  std::string_view tag_key;
  std::string_view content_key;
  std::string_view union_name;  // "adjacently tagged enum Auth"
  std::span<const std::string_view> names;
  std::span<const ContentShape> shapes;  // one per name
};
ReadResult<TagAndContent> read_tag_and_content(Reader& r, const TagAndContentDescription& d);

}  // namespace brisa::json
