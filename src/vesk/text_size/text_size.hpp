// Byte offsets and half-open byte ranges into UTF-8 source text.
//
// Every position in the Python toolkit is a `TextSize`: an unsigned 32-bit
// count of UTF-8 bytes, used both as an offset and as a length. A
// `TextRange` is a half-open span [start, end) whose start is never after
// its end; building one that breaks this is an internal failure, never a
// silently wrong range.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/internal_failure.hpp"

namespace vesk {

struct TextSize {
  uint32_t raw = 0;

  constexpr TextSize() = default;
  constexpr explicit TextSize(uint32_t value) : raw(value) {}

  // The length of `text` as a TextSize; a text of 2^32 bytes or more is an
  // internal failure.
  static TextSize of(std::string_view text) { return from_size(text.size()); }
  static TextSize from_size(size_t size) {
    zarvo::support::check_invariant(size <= UINT32_MAX, "text length does not fit a TextSize");
    return TextSize(static_cast<uint32_t>(size));
  }

  constexpr size_t to_size() const { return raw; }

  friend constexpr bool operator==(TextSize, TextSize) = default;
  friend constexpr auto operator<=>(TextSize, TextSize) = default;
  friend constexpr TextSize operator+(TextSize a, TextSize b) { return TextSize(a.raw + b.raw); }
  friend constexpr TextSize operator-(TextSize a, TextSize b) { return TextSize(a.raw - b.raw); }
  constexpr TextSize& operator+=(TextSize other) {
    raw += other.raw;
    return *this;
  }
  constexpr TextSize& operator-=(TextSize other) {
    raw -= other.raw;
    return *this;
  }

  std::string to_string() const { return std::to_string(raw); }
};

class TextRange {
 public:
  constexpr TextRange() = default;
  TextRange(TextSize start, TextSize end) : start_(start), end_(end) {
    zarvo::support::check_invariant(start.raw <= end.raw, "assertion failed: start.raw <= end.raw");
  }
  static TextRange empty_at(TextSize offset) { return TextRange(offset, offset); }
  static TextRange at(TextSize offset, TextSize length) { return TextRange(offset, offset + length); }

  constexpr TextSize start() const { return start_; }
  constexpr TextSize end() const { return end_; }
  constexpr TextSize len() const { return end_ - start_; }
  constexpr bool is_empty() const { return start_ == end_; }

  // Whether `offset` lies in [start, end).
  constexpr bool contains(TextSize offset) const { return start_ <= offset && offset < end_; }
  // Whether `offset` lies in [start, end].
  constexpr bool contains_inclusive(TextSize offset) const { return start_ <= offset && offset <= end_; }
  constexpr bool contains_range(TextRange other) const { return start_ <= other.start_ && other.end_ <= end_; }

  // The smallest range covering both.
  TextRange cover(TextRange other) const {
    return TextRange(start_ < other.start_ ? start_ : other.start_, end_ > other.end_ ? end_ : other.end_);
  }
  TextRange add_start(TextSize amount) const { return TextRange(start_ + amount, end_); }
  TextRange sub_end(TextSize amount) const { return TextRange(start_, end_ - amount); }
  TextRange shifted(TextSize amount) const { return TextRange(start_ + amount, end_ + amount); }

  std::string_view slice(std::string_view text) const {
    zarvo::support::check_invariant(end_.raw <= text.size(), "range lies outside the text");
    return text.substr(start_.raw, len().raw);
  }

  // The debug text "{start}..{end}".
  void debug(std::string& out) const {
    out += std::to_string(start_.raw);
    out += "..";
    out += std::to_string(end_.raw);
  }
  std::string to_debug_string() const {
    std::string out;
    debug(out);
    return out;
  }

  friend constexpr bool operator==(TextRange, TextRange) = default;

 private:
  TextSize start_{};
  TextSize end_{};
};

}  // namespace vesk
