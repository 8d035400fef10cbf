// Byte spans into the root document, and the UTF-8 boundary rules of the
// formatter.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/utf8_scalars.hpp"

namespace zarvo::template_formatter {

// Half-open [start, end) in bytes.
struct Span {
  uint64_t start = 0;
  uint64_t end = 0;

  friend bool operator==(const Span&, const Span&) = default;
};

// A span kept in records that a plan holds per tag or line break, in half
// the room: the parser takes texts below 4 GiB, and the formatter's output
// stays below that, so 32-bit offsets hold every position. Read and written
// as a `Span`.
struct CompactSpan {
  uint32_t start = 0;
  uint32_t end = 0;

  CompactSpan() = default;
  CompactSpan(uint64_t start_index, uint64_t end_index)
      : start(static_cast<uint32_t>(start_index)), end(static_cast<uint32_t>(end_index)) {}
  CompactSpan(Span span) : CompactSpan(span.start, span.end) {}  // NOLINT(google-explicit-constructor)
  operator Span() const { return {start, end}; }                // NOLINT(google-explicit-constructor)

  friend bool operator==(const CompactSpan&, const CompactSpan&) = default;
};

// True at 0, at the length, and before a byte that does not continue a
// UTF-8 sequence. Positions past the end are never boundaries.
inline bool on_char_boundary(std::string_view text, uint64_t position) {
  if (position == 0 || position == text.size()) return true;
  if (position > text.size()) return false;
  return (static_cast<unsigned char>(text[position]) & 0xC0) != 0x80;
}

// start <= end, both on boundaries.
inline bool well_formed_span(std::string_view text, uint64_t start, uint64_t end) {
  return start <= end && on_char_boundary(text, start) && on_char_boundary(text, end);
}

// The characters (scalar values) of valid UTF-8 text.
inline uint64_t count_characters(std::string_view text) { return support::count_utf8_scalars(text); }

// Tab, line feed, form feed, carriage return and space: the whitespace
// between and inside markup items (vertical tab is not one of them).
inline bool is_markup_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

inline bool is_markup_space_only(std::string_view text) {
  for (char c : text) {
    if (!is_markup_space(c)) return false;
  }
  return true;
}

inline std::string_view span_text(std::string_view text, Span span) {
  return text.substr(span.start, span.end - span.start);
}

}  // namespace zarvo::template_formatter
