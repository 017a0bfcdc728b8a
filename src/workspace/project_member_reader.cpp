// Reading one member ("internally tagged enum Member"): from the text, and from the values held for
// a group's members, with the same messages at any depth.
#include <array>
#include <span>

#include <brisa-json/enums.hpp>
#include <brisa-json/reader.hpp>
#include <fmt/format.h>

#include "workspace/project.hpp"

namespace penwright::workspace {

namespace json = brisa::json;
using json::HeldValue;
using json::JsonReadError;
using json::Reader;
using json::ReadResult;

bool operator==(const Member::Group& a, const Member::Group& b) { return a.name == b.name && a.members == b.members; }

namespace {

constexpr std::string_view member_union = "internally tagged enum Member";
constexpr std::array<std::string_view, 3> member_kinds{"file", "folder", "group"};
constexpr std::array<std::string_view, 1> file_keys{"path"};
constexpr std::array<std::string_view, 3> folder_keys{"path", "filter", "recursive"};
constexpr std::array<std::string_view, 2> group_keys{"name", "members"};

// A variant's members in their order, the first `required` of which must be given.
struct VariantShape {
  std::string_view description;  // for a short array form
  std::span<const std::string_view> keys;
  std::size_t required;
};
constexpr std::array<VariantShape, 3> shapes{{{"struct variant Member::File", file_keys, 1},
                                              {"struct variant Member::Folder", folder_keys, 1},
                                              {"struct variant Member::Group", group_keys, 2}}};

// Makes `member` the given variant with its defaults, in place.
void start_variant(Member& member, std::size_t variant) {
  if (variant == 0)
    member.kind.emplace<Member::File>();
  else if (variant == 1)
    member.kind.emplace<Member::Folder>();
  else
    member.kind.emplace<Member::Group>();
}

ReadResult<std::vector<Member>> held_members(const HeldValue& value);

// The held text, taken from a value the caller gives up and copied from one it keeps.
template <class Held>
ReadResult<std::string> held_text(Held&& value, std::string_view expected) {
  if constexpr (std::is_const_v<std::remove_reference_t<Held>>) {
    return json::held_string(value, expected);
  } else {
    if (auto* s = std::get_if<std::string>(&value.data)) return std::move(*s);
    return json::held_string(value, expected);
  }
}

template <class T, class U>
ReadResult<void> set(T& target, ReadResult<U> value) {
  if (!value) return std::unexpected(std::move(value.error()));
  target = T(std::move(*value));
  return {};
}

// Member `index` of the member's variant from its held value.
template <class Held>
ReadResult<void> set_member_field(Member& member, std::size_t index, Held&& value) {
  if (auto* file = std::get_if<Member::File>(&member.kind)) return set(file->path, held_text(value, "path string"));
  if (auto* folder = std::get_if<Member::Folder>(&member.kind)) {
    if (index == 0) return set(folder->path, held_text(value, "path string"));
    if (index == 2) return set(folder->recursive, json::held_bool(value));
    if (std::holds_alternative<std::monostate>(value.data)) {
      folder->filter.reset();
      return {};
    }
    return set(folder->filter, held_text(value, "a string"));
  }
  auto& group = std::get<Member::Group>(member.kind);
  if (index == 0) return set(group.name, held_text(value, "a string"));
  return set(group.members, held_members(value));
}

// A member read from held values: the rest that read_tag_and_hold kept, or (`tagged`) a whole held
// member whose tag is passed over.
ReadResult<Member> held_variant(std::size_t variant, const HeldValue& value, bool tagged) {
  Member member;
  start_variant(member, variant);
  const VariantShape& shape = shapes[variant];
  auto field = [&](std::size_t index, const HeldValue& v) { return set_member_field(member, index, v); };
  auto got = tagged ? json::read_held_tagged_variant(value, "kind", shape.description, shape.keys, shape.required, field)
                    : json::read_held_variant(value, shape.description, shape.keys, shape.required, field);
  if (!got) return std::unexpected(std::move(got.error()));
  return member;
}

ReadResult<Member> held_member(const HeldValue& value) {
  auto variant = json::held_tag(value, "kind", member_union, member_kinds);
  if (!variant) return std::unexpected(std::move(variant.error()));
  return held_variant(*variant, value, true);
}

ReadResult<std::vector<Member>> held_members(const HeldValue& value) {
  const auto* array = std::get_if<HeldValue::Array>(&value.data);
  if (!array) return json::unplaced(fmt::format("invalid type: {}, expected a sequence", json::describe(value)));
  std::vector<Member> members;
  members.reserve(array->size());
  for (const HeldValue& element : *array) {
    auto member = held_member(element);
    if (!member) return std::unexpected(std::move(member.error()));
    members.push_back(std::move(*member));
  }
  return members;
}

// Whether the object at the reader starts with the key "kind" written without escapes.
bool kind_comes_first(Reader& r) {
  if (r.peek_token() != '{') return false;
  const std::string_view rest = r.rest();
  std::size_t at = 1;
  while (at < rest.size() && (rest[at] == ' ' || rest[at] == '\n' || rest[at] == '\t' || rest[at] == '\r')) ++at;
  return rest.compare(at, 6, "\"kind\"") == 0;
}

// The value at the reader read straight into member `index` when it has the type the member
// wants; nothing when it has another, for holding to report.
std::optional<ReadResult<void>> read_field(Reader& r, Member& member, std::size_t index) {
  const char c = r.peek_token();
  std::string* text = nullptr;
  if (auto* file = std::get_if<Member::File>(&member.kind)) {
    text = &file->path;
  } else if (auto* folder = std::get_if<Member::Folder>(&member.kind)) {
    if (index == 0) {
      text = &folder->path;
    } else if (index == 1 && c == 'n') {
      if (auto null = json::take_null(r); !null) return std::unexpected(std::move(null.error()));
      folder->filter.reset();
      return ReadResult<void>();
    } else if (index == 1 && c == '"') {
      text = &folder->filter.emplace();
    } else if (index == 2 && (c == 't' || c == 'f')) {
      auto flag = json::read_bool(r);
      if (!flag) return std::unexpected(std::move(flag.error()));
      folder->recursive = *flag;
      return ReadResult<void>();
    }
  } else if (index == 0) {
    text = &std::get<Member::Group>(member.kind).name;
  }
  if (text == nullptr || c != '"') return std::nullopt;
  text->clear();
  if (auto read = r.read_string(*text); !read) return std::unexpected(std::move(read.error()));
  return ReadResult<void>();
}

// What went wrong in a member read from the text with the messages of holding it first: a problem
// of its tag comes before one of its fields, and each is the first of its kind.
struct Problems {
  std::optional<JsonReadError> tag, field;
  bool any() const { return tag || field; }
  JsonReadError first() { return tag ? std::move(*tag) : std::move(*field); }
};

ReadResult<void> stream_member_object(Reader& r, bool nested, Member& member, Problems& problems);

// A group's member list at the reader, as the values holding it would give them: an element's
// problem (the first, in `problem`) waits until the list is read through; only a fault of the
// text stops at once.
ReadResult<void> stream_group_members(Reader& r, std::vector<Member>& members, std::optional<JsonReadError>& problem) {
  if (auto entered = r.enter(); !entered) return entered;
  bool first = true;
  for (;;) {
    auto more = r.next_element(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    if (!problem && kind_comes_first(r)) {
      Member member;
      Problems inner;
      if (auto got = stream_member_object(r, true, member, inner); !got) return got;
      if (inner.any())
        problem = inner.first();
      else
        members.push_back(std::move(member));
      continue;
    }
    auto value = json::hold_value(r);
    if (!value) return std::unexpected(std::move(value.error()));
    if (problem) continue;
    auto member = held_member(*value);
    if (!member)
      problem = std::move(member.error());
    else
      members.push_back(std::move(*member));
  }
  r.leave();
  return {};
}

// An object whose first key is "kind", as this program writes every member: each further member is
// held and set at once, a group's member list read straight from the text. The messages are those
// of holding the whole object first: a member of the project's own list reports a problem of its
// tag where it is and one of its fields once the object is read through, without a position; a
// member inside a group (`nested`) reports both that way.
ReadResult<void> stream_member_object(Reader& r, bool nested, Member& member, Problems& problems) {
  if (auto entered = r.enter(); !entered) return entered;
  bool first = true;
  if (auto tag_key = r.next_key(first); !tag_key) return std::unexpected(std::move(tag_key.error()));
  if (auto colon = r.colon(); !colon) return colon;
  std::optional<std::size_t> variant;
  if (!nested) {
    auto tag = json::read_variant_tag(r, member_kinds);
    if (!tag) return std::unexpected(std::move(tag.error()));
    variant = *tag;
  } else {
    auto held = json::hold_value(r);
    if (!held) return std::unexpected(std::move(held.error()));
    auto tag = json::held_variant_tag(*held, member_kinds);
    if (tag)
      variant = *tag;
    else
      problems.tag = std::move(tag.error());
  }
  if (variant) start_variant(member, *variant);
  const std::span<const std::string_view> keys = variant ? shapes[*variant].keys : std::span<const std::string_view>();
  std::array<bool, 3> seen{};
  for (;;) {
    auto more = r.next_key(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    if (r.key() == "kind") {
      JsonReadError repeated{"duplicate field `kind`"};
      if (!nested) return std::unexpected(r.end_check_and_place(std::move(repeated), '}'));
      if (!problems.tag) problems.tag = std::move(repeated);
    }
    const auto at = std::find(keys.begin(), keys.end(), r.key());
    const auto index = static_cast<std::size_t>(at - keys.begin());
    if (auto colon = r.colon(); !colon) return colon;
    const bool wanted = !problems.any() && at != keys.end();
    if (wanted && seen[index]) {
      problems.field = JsonReadError{fmt::format("duplicate field `{}`", *at)};
    } else if (wanted && *variant == 2 && index == 1 && r.peek_token() == '[') {
      seen[index] = true;
      auto& group = std::get<Member::Group>(member.kind);
      if (auto got = stream_group_members(r, group.members, problems.field); !got) return got;
      continue;
    } else if (wanted) {
      if (auto direct = read_field(r, member, index)) {
        if (!*direct) return *direct;
        seen[index] = true;
        continue;
      }
    }
    auto value = json::hold_value(r);
    if (!value) return std::unexpected(std::move(value.error()));
    if (problems.any() || at == keys.end()) continue;
    seen[index] = true;
    if (auto got = set_member_field(member, index, *value); !got) problems.field = std::move(got.error());
  }
  r.leave();
  if (!problems.any())
    for (std::size_t i = 0; i < shapes[*variant].required; ++i)
      if (!seen[i]) {
        problems.field = JsonReadError{fmt::format("missing field `{}`", shapes[*variant].keys[i])};
        break;
      }
  return {};
}

}  // namespace

ReadResult<Member> deserialize_member(Reader& r) {
  if (kind_comes_first(r)) {
    Member member;
    Problems problems;
    if (auto got = stream_member_object(r, false, member, problems); !got) return std::unexpected(std::move(got.error()));
    if (problems.any()) return std::unexpected(problems.first());
    return member;
  }
  auto tagged = json::read_tag_and_hold(r, "kind", member_union, member_kinds);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  return held_variant(tagged->variant, tagged->rest, false);
}

}  // namespace penwright::workspace
