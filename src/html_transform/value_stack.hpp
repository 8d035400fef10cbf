// A stack of trivially copyable values for the paragraph model's per-tag
// work: a push is a compare, a store and a bump of the end, the top one
// load away, its growth (doubling) out of line, so the inline paths that
// push on every start tag stay small.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace zarvo::html_transform {

template <class T>
class ValueStack {
  static_assert(std::is_trivially_copyable_v<T>, "values are copied as they are");

 public:
  explicit ValueStack(std::size_t capacity)
      : data_(std::make_unique<T[]>(capacity)), end_(data_.get()), limit_(data_.get() + capacity) {}
  ValueStack(ValueStack&&) noexcept = default;
  ValueStack& operator=(ValueStack&&) noexcept = default;

  [[gnu::always_inline]] void push_back(const T& value) {
    if (end_ == limit_) [[unlikely]] {
      grow();
    }
    *end_++ = value;
  }
  void pop_back() noexcept { --end_; }
  std::size_t size() const noexcept { return static_cast<std::size_t>(end_ - data_.get()); }
  T& back() noexcept { return end_[-1]; }
  const T& back() const noexcept { return end_[-1]; }
  T& front() noexcept { return data_[0]; }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }

 private:
  [[gnu::cold, gnu::noinline]] void grow() {
    const std::size_t size = this->size();
    const auto capacity = static_cast<std::size_t>(limit_ - data_.get());
    auto bigger = std::make_unique<T[]>(capacity * 2);
    std::copy(data_.get(), end_, bigger.get());
    data_ = std::move(bigger);
    end_ = data_.get() + size;
    limit_ = data_.get() + capacity * 2;
  }

  std::unique_ptr<T[]> data_;
  T* end_;
  T* limit_;
};

}  // namespace zarvo::html_transform
