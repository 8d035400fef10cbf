// A vector of trivially copyable values whose first N elements live inside
// it: the short sequences that most rules build per expression (the links
// of a call chain, the items of an operator chain) cost no allocation,
// long ones move to the heap once and grow there.
#pragma once

#include <algorithm>
#include <new>
#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

namespace vesk::python_formatter {

template <class T, size_t N>
class SmallVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  SmallVector() = default;
  SmallVector(const SmallVector&) = delete;
  SmallVector& operator=(const SmallVector&) = delete;

  size_t size() const { return on_heap_ ? heap_.size() : size_; }
  bool empty() const { return size() == 0; }
  T* data() { return on_heap_ ? heap_.data() : reinterpret_cast<T*>(inline_); }
  const T* data() const { return on_heap_ ? heap_.data() : reinterpret_cast<const T*>(inline_); }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T& back() { return data()[size() - 1]; }
  operator std::span<const T>() const { return {data(), size()}; }  // NOLINT: a view, like std::vector's

  void push_back(const T& value) {
    if (on_heap_) {
      heap_.push_back(value);
    } else if (size_ < N) {
      new (reinterpret_cast<T*>(inline_) + size_) T(value);
      ++size_;
    } else {
      heap_.reserve(2 * N);
      heap_.assign(data(), data() + N);
      heap_.push_back(value);
      on_heap_ = true;
    }
  }
  template <class... Args>
  void emplace_back(Args&&... args) {
    push_back(T(std::forward<Args>(args)...));
  }
  void pop_back() {
    if (on_heap_) {
      heap_.pop_back();
    } else {
      --size_;
    }
  }
  // Reverses the elements from `first` to the end.
  void reverse_from(size_t first) { std::reverse(data() + first, data() + size()); }

 private:
  alignas(T) unsigned char inline_[N * sizeof(T)];
  size_t size_ = 0;
  bool on_heap_ = false;
  std::vector<T> heap_;
};

}  // namespace vesk::python_formatter
