// Member readers shared by the automation file records.
#pragma once

#include <string_view>
#include <vector>

#include "brisa-json/reader.hpp"

namespace penwright::automation {

// Reads one value with `read` and stores it in `target`.
template <class T, class Read>
auto into(T& target, Read&& read, brisa::json::Reader& r) -> brisa::json::ReadResult<void> {
  auto value = read(r);
  if (!value) return std::unexpected(std::move(value.error()));
  target = std::move(*value);
  return {};
}

// A record whose one required member `key` is a list of `element` records.
template <class Owner, class Element>
brisa::json::RecordDescription<Owner> list_record(std::string_view name, std::string_view key,
                                                  std::vector<Element> Owner::* member,
                                                  const brisa::json::RecordDescription<Element>& element) {
  return {name,
          {{key,
            [member, &element](brisa::json::Reader& r, Owner& owner) {
              return into(owner.*member, [&](brisa::json::Reader& q) {
                return brisa::json::read_list(q, [&](brisa::json::Reader& s) { return brisa::json::read_record(s, element); });
              }, r);
            },
            true}},
          1,
          {}};
}

}  // namespace penwright::automation
