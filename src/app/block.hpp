// The App's hold on one module's state block: the block lives on the heap so that app.hpp names its
// type without including its header. Only a file that constructs, destroys or uses the block needs
// the header.
#pragma once

#include <utility>

namespace penwright::app {

// Owns one T, created by the default constructor and released by the destructor. A moved-from
// Block holds nothing and may only be assigned or destroyed. Const follows the Block: a const App
// reads its blocks, it does not change them.
template <class T>
class Block {
 public:
  Block() : value_(new T()) {}
  ~Block() {
    static_assert(sizeof(T) > 0, "the block's header must be included where the App is released");
    delete value_;
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  Block(Block&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  // The old block is released here, as the assignment of a field held by value releases its old value.
  Block& operator=(Block&& other) noexcept {
    if (this != &other) {
      delete value_;
      value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
  }

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_; }
  const T* operator->() const { return value_; }

 private:
  T* value_;
};

}  // namespace penwright::app
