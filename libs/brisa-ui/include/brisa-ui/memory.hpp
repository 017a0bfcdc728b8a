// Per-widget memory: values of any type kept between frames under a widget id.
//
// Entries are keyed by the id and the value's type, so reading with another type than the value was
// written with finds nothing, and values of two types can share an id. UI thread only.
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace brisa::ui {

// A Dear ImGui id (ImGuiID).
using WidgetId = std::uint32_t;

// An id made from a text alone (FNV-1a), independent of Dear ImGui's id stack: a widget drawn inside a
// child area and a focus request made outside any window agree on it.
constexpr WidgetId stable_id(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

class Memory {
public:
  template <class T>
  const T* get(WidgetId id) const {
    auto it = entries_.find(Key{id, typeid(T)});
    return it == entries_.end() ? nullptr : std::any_cast<T>(&it->second);
  }
  template <class T>
  T* get_mut(WidgetId id) {
    auto it = entries_.find(Key{id, typeid(T)});
    return it == entries_.end() ? nullptr : std::any_cast<T>(&it->second);
  }
  // The stored value, or a default-constructed one stored first.
  template <class T>
  T& get_or_insert(WidgetId id) {
    auto [it, added] = entries_.try_emplace(Key{id, typeid(T)});
    if (added) it->second = T{};
    return *std::any_cast<T>(&it->second);
  }
  template <class T>
  void insert(WidgetId id, T value) {
    entries_.insert_or_assign(Key{id, typeid(T)}, std::any(std::move(value)));
  }
  // Reads and removes.
  template <class T>
  std::optional<T> take(WidgetId id) {
    auto it = entries_.find(Key{id, typeid(T)});
    if (it == entries_.end()) return std::nullopt;
    std::optional<T> value(std::move(*std::any_cast<T>(&it->second)));
    entries_.erase(it);
    return value;
  }
  template <class T>
  void remove(WidgetId id) {
    entries_.erase(Key{id, typeid(T)});
  }
  std::size_t size() const { return entries_.size(); }
  void clear() { entries_.clear(); }

private:
  struct Key {
    WidgetId id;
    std::type_index type;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const { return std::hash<std::type_index>{}(k.type) * 31 + k.id; }
  };
  std::unordered_map<Key, std::any, KeyHash> entries_;
};

}  // namespace brisa::ui
