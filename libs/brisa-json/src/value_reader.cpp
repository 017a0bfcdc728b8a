// Any JSON value into an nlohmann value, by the strict reader's grammar.
#include <type_traits>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "brisa-json/reader.hpp"
#include "brisa-json/sorted_value.hpp"

namespace brisa::json {

namespace {

// Json is nlohmann::ordered_json or nlohmann::json.
template <class Json>
ReadResult<Json> read_value(Reader& r) {
  // A scalar is converted at once and keeps its number kind, so 1 and 1.0 stay different in the
  // result. For a container, `open` remembers the bracket, which enter() takes below.
  const char open = r.peek_token();
  if (open != '[' && open != '{') {
    auto scalar = r.read_scalar();
    if (!scalar) return std::unexpected(std::move(scalar.error()));
    switch (scalar->kind) {
      case Scalar::Kind::null: return Json(nullptr);
      case Scalar::Kind::boolean: return Json(scalar->boolean);
      case Scalar::Kind::unsigned_integer: return Json(scalar->unsigned_value);
      case Scalar::Kind::signed_integer: return Json(scalar->signed_value);
      case Scalar::Kind::floating: return Json(scalar->floating);
      case Scalar::Kind::string: return Json(std::move(scalar->text));
    }
  }
  // This function calls itself for each nested value, so the limit checked here bounds the depth
  // of the call stack. leave() follows once the closing bracket has been taken; an error ends the
  // whole read without it.
  if (auto entered = r.enter(); !entered) return std::unexpected(std::move(entered.error()));
  bool first = true;
  if (open == '[') {
    Json array = Json::array();
    for (;;) {
      auto more = r.next_element(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      auto element = read_value<Json>(r);
      if (!element) return element;
      array.push_back(std::move(*element));
    }
    r.leave();
    return array;
  }
  Json object = Json::object();
  // ordered_json looks keys up one by one; json's sorted map finds them itself.
  constexpr bool sorted = std::is_same_v<Json, nlohmann::json>;
  std::unordered_set<std::string> keys;
  for (;;) {
    auto more = r.next_key(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    // A repeated key is refused before its colon and value are read. For ordered_json the separate
    // set avoids a walk over all earlier members for each new key.
    if (sorted ? object.contains(r.key()) : !keys.insert(r.key()).second)
      return std::unexpected(r.end_check_and_place(JsonReadError{"duplicate field `" + r.key() + "`"}, '}'));
    // The copy is needed because a nested object in the member's value overwrites the reader's
    // key.
    std::string key = r.key();
    if (auto got = r.colon(); !got) return std::unexpected(std::move(got.error()));
    auto member = read_value<Json>(r);
    if (!member) return member;
    object.emplace(std::move(key), std::move(*member));
  }
  r.leave();
  return object;
}

template <class Json>
ReadResult<Json> read_document_value(std::string_view bytes) {
  Reader r(bytes, true);
  auto value = read_value<Json>(r);
  if (!value) return value;
  // A complete value followed by more text is an error, so the value is returned only after this
  // check.
  if (auto end = detail::end_of_document(r); !end) return std::unexpected(std::move(end.error()));
  return value;
}

}  // namespace

// Members keep the order they have in the text.
ReadResult<nlohmann::ordered_json> read_json_value(std::string_view bytes) {
  return read_document_value<nlohmann::ordered_json>(bytes);
}

// The result is the same except that members come out sorted by key.
ReadResult<nlohmann::json> read_sorted_json_value(std::string_view bytes) {
  return read_document_value<nlohmann::json>(bytes);
}

}  // namespace brisa::json
