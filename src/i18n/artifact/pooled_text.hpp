// PooledText: a record's text that is either its own string (as the reader
// makes it) or a span of a pool shared by many records (as the compiler
// makes the internal ids, thousands of them, without a string each). Every
// copy holds the pool, so a record outlives whatever built it. Read as a
// `std::string_view`; compared by value.
#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace zarvo::i18n {

class PooledText {
 public:
  PooledText() = default;
  PooledText(std::string text) : own_(std::move(text)) {}  // NOLINT: set as a string
  PooledText(const char* text) : own_(text) {}             // NOLINT: set as a string
  // `size` bytes of `pool` from `offset`, which the caller keeps in range.
  PooledText(std::shared_ptr<const std::string> pool, size_t offset, size_t size)
      : pool_(std::move(pool)), offset_(offset), size_(size) {}

  PooledText& operator=(std::string text) {
    pool_.reset();
    own_ = std::move(text);
    return *this;
  }
  PooledText& operator=(const char* text) { return *this = std::string(text); }

  std::string_view view() const {
    return pool_ != nullptr ? std::string_view(pool_->data() + offset_, size_) : std::string_view(own_);
  }
  operator std::string_view() const { return view(); }  // NOLINT: read as the text
  std::string str() const { return std::string(view()); }
  bool empty() const { return view().empty(); }
  size_t size() const { return view().size(); }

  friend bool operator==(const PooledText& a, const PooledText& b) { return a.view() == b.view(); }
  // Any text: a string, a view or a literal.
  template <typename Text>
    requires std::convertible_to<const Text&, std::string_view>
  friend bool operator==(const PooledText& a, const Text& b) {
    return a.view() == std::string_view(b);
  }

 private:
  std::shared_ptr<const std::string> pool_;  // null when the text is `own_`
  std::string own_;
  size_t offset_ = 0;
  size_t size_ = 0;
};

}  // namespace zarvo::i18n
