// `TokenText`: the text of a token, 16 bytes, read like a `std::string_view`.
//
// A parsed token's text is nearly always the bytes of the template at the
// token's range, so it is kept as a view into the parse's source, which the
// parsed tree keeps alive (its `TreeStore` holds it, see tree_list.hpp).
// Any other text is owned: in place up to 15 bytes (most names, tag names
// and short values), else in a block of its own. So a parse allocates no
// text, and a token made from Python or changed by the compiler owns what it
// reads.
//
// Assignment and construction from a string copy the text (the safe
// default); only `TokenText::view` makes a view, for text the caller knows
// lives as long as the tree that will hold it. A copy of a view is a view:
// records handed beyond the tree's owner go through `own()` first (the
// `clone_*` operations and the Python classes do this).
#pragma once

#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace zarvo::template_parser {

class TokenText {
 public:
  using size_type = size_t;
  using const_iterator = const char*;
  using iterator = const char*;
  static constexpr size_t npos = std::string_view::npos;
  static constexpr size_t kInPlace = 15;

  TokenText() noexcept { clear_raw(); }
  TokenText(std::string_view text) { set_owned(text); }
  TokenText(const std::string& text) { set_owned(text); }
  TokenText(const char* text) { set_owned(std::string_view(text)); }
  TokenText(const TokenText& other) { copy_from(other); }
  TokenText(TokenText&& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    other.clear_raw();
  }
  TokenText& operator=(const TokenText& other) {
    if (this != &other) {
      release();
      copy_from(other);
    }
    return *this;
  }
  TokenText& operator=(TokenText&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(raw_, other.raw_, sizeof raw_);
      other.clear_raw();
    }
    return *this;
  }
  TokenText& operator=(std::string_view text) {
    TokenText copy(text);
    return *this = std::move(copy);
  }
  TokenText& operator=(const std::string& text) { return *this = std::string_view(text); }
  TokenText& operator=(const char* text) { return *this = std::string_view(text); }
  ~TokenText() { release(); }

  // A view of `text`, which must outlive every copy of this view.
  static TokenText view(std::string_view text) {
    TokenText made;
    made.set_far(text.data(), text.size(), Kind::View);
    return made;
  }

  // Whether the text is a view of bytes owned elsewhere.
  bool is_view() const { return kind() == Kind::View; }
  // Makes the text its own (a copy of the viewed bytes); owned text stays.
  void own() {
    if (is_view()) set_owned(std::string_view(*this));
  }

  // The block an owned text longer than the in-place room holds, or null.
  const void* own_block() const { return kind() == Kind::Heap ? far_data() : nullptr; }

  const char* data() const { return kind() == Kind::InPlace ? raw_ : far_data(); }
  size_t size() const { return kind() == Kind::InPlace ? static_cast<unsigned char>(raw_[15]) & kSizeMask : far_size(); }
  size_t length() const { return size(); }
  bool empty() const { return size() == 0; }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size(); }
  char operator[](size_t index) const { return data()[index]; }
  char front() const { return data()[0]; }
  char back() const { return data()[size() - 1]; }

  operator std::string_view() const { return std::string_view(data(), size()); }
  // A copy, for the readers that keep a `std::string`.
  operator std::string() const { return str(); }
  std::string_view view() const { return *this; }
  std::string str() const { return std::string(data(), size()); }

  std::string_view substr(size_t from = 0, size_t count = npos) const { return view().substr(from, count); }
  bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
  bool starts_with(char c) const { return view().starts_with(c); }
  bool ends_with(std::string_view suffix) const { return view().ends_with(suffix); }
  bool ends_with(char c) const { return view().ends_with(c); }
  size_t find(std::string_view needle, size_t from = 0) const { return view().find(needle, from); }
  size_t find(char c, size_t from = 0) const { return view().find(c, from); }
  size_t rfind(std::string_view needle, size_t from = npos) const { return view().rfind(needle, from); }
  size_t rfind(char c, size_t from = npos) const { return view().rfind(c, from); }
  size_t find_first_of(std::string_view set, size_t from = 0) const { return view().find_first_of(set, from); }
  size_t find_first_not_of(std::string_view set, size_t from = 0) const {
    return view().find_first_not_of(set, from);
  }
  size_t find_last_not_of(std::string_view set, size_t from = npos) const {
    return view().find_last_not_of(set, from);
  }
  int compare(std::string_view other) const { return view().compare(other); }

  friend bool operator==(const TokenText& left, const TokenText& right) { return left.view() == right.view(); }
  friend bool operator==(const TokenText& left, std::string_view right) { return left.view() == right; }
  friend bool operator==(const TokenText& left, const std::string& right) { return left.view() == right; }
  friend bool operator==(const TokenText& left, const char* right) { return left.view() == right; }
  friend std::strong_ordering operator<=>(const TokenText& left, const TokenText& right) {
    return left.view() <=> right.view();
  }
  friend std::strong_ordering operator<=>(const TokenText& left, std::string_view right) {
    return left.view() <=> right;
  }
  friend std::ostream& operator<<(std::ostream& out, const TokenText& text) { return out << text.view(); }
  friend std::string operator+(const std::string& left, const TokenText& right) {
    std::string out = left;
    out += right.view();
    return out;
  }
  friend std::string operator+(const TokenText& left, std::string_view right) {
    std::string out = left.str();
    out += right;
    return out;
  }

 private:
  enum class Kind : unsigned char { InPlace = 0, View = 1, Heap = 2 };
  static constexpr unsigned char kKindShift = 6;
  static constexpr unsigned char kSizeMask = 0x1f;
  static constexpr uint64_t kFarSizeMask = (uint64_t{1} << 56) - 1;

  Kind kind() const { return static_cast<Kind>(static_cast<unsigned char>(raw_[15]) >> kKindShift); }
  const char* far_data() const {
    const char* pointer;
    std::memcpy(&pointer, raw_, sizeof pointer);
    return pointer;
  }
  size_t far_size() const {
    uint64_t meta;
    std::memcpy(&meta, raw_ + 8, sizeof meta);
    return static_cast<size_t>(meta & kFarSizeMask);
  }
  void clear_raw() { std::memset(raw_, 0, sizeof raw_); }
  void set_far(const char* pointer, size_t size, Kind kind) {
    std::memcpy(raw_, &pointer, sizeof pointer);
    const uint64_t meta = (static_cast<uint64_t>(size) & kFarSizeMask) |
                          (static_cast<uint64_t>(static_cast<unsigned char>(kind) << kKindShift) << 56);
    std::memcpy(raw_ + 8, &meta, sizeof meta);
  }
  void set_owned(std::string_view text) {
    if (text.size() <= kInPlace) {
      char copy[16] = {};
      std::memcpy(copy, text.data(), text.size());
      copy[15] = static_cast<char>(text.size());
      std::memcpy(raw_, copy, sizeof raw_);
      return;
    }
    char* block = new char[text.size()];
    std::memcpy(block, text.data(), text.size());
    set_far(block, text.size(), Kind::Heap);
  }
  void copy_from(const TokenText& other) {
    if (other.kind() == Kind::Heap) {
      set_owned(other.view());
    } else {
      std::memcpy(raw_, other.raw_, sizeof raw_);
    }
  }
  void release() {
    if (kind() == Kind::Heap) delete[] far_data();
  }

  // In place: the bytes, then the size in the low bits of the last byte.
  // Otherwise: the pointer, then the size in 56 bits. The top two bits of
  // the last byte (little-endian) say which.
  alignas(8) char raw_[16];
};

static_assert(sizeof(TokenText) == 16);
static_assert(std::endian::native == std::endian::little, "TokenText keeps its kind in the last byte of its size");

}  // namespace zarvo::template_parser

template <>
struct fmt::formatter<zarvo::template_parser::TokenText> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const zarvo::template_parser::TokenText& text, Context& context) const {
    return fmt::formatter<std::string_view>::format(text.view(), context);
  }
};
