// The token record, its flags and the token list of one parse.
//
// A token is a kind, a set of flags and the byte range it covers. Tokens of a
// list are in source order and never overlap; whitespace and line
// continuations lie between tokens and belong to none. The flags describe
// string-like tokens (quotes, prefixes, whether the closing quote is
// missing) and names that hold non-ASCII characters.
#pragma once

#include <cstdint>
#include <vector>

#include "python_parser/token_kind.hpp"
#include "text_size/text_size.hpp"

namespace vesk::python_parser {

class PythonTokenFlags {
 public:
  static constexpr uint16_t DOUBLE_QUOTES = 0x001;
  static constexpr uint16_t TRIPLE_QUOTED_STRING = 0x002;
  static constexpr uint16_t UNICODE_STRING = 0x004;
  static constexpr uint16_t BYTE_STRING = 0x008;
  static constexpr uint16_t F_STRING = 0x010;
  static constexpr uint16_t T_STRING = 0x020;
  static constexpr uint16_t RAW_STRING_LOWERCASE = 0x040;
  static constexpr uint16_t RAW_STRING_UPPERCASE = 0x080;
  static constexpr uint16_t UNCLOSED_STRING = 0x100;
  static constexpr uint16_t NON_ASCII_NAME = 0x200;
  static constexpr uint16_t RAW_STRING = RAW_STRING_LOWERCASE | RAW_STRING_UPPERCASE;

  constexpr PythonTokenFlags() = default;
  constexpr explicit PythonTokenFlags(uint16_t bits) : bits_(bits) {}

  constexpr uint16_t bits() const { return bits_; }
  constexpr bool is_empty() const { return bits_ == 0; }
  // Whether every bit of `mask` is set.
  constexpr bool contains(uint16_t mask) const { return (bits_ & mask) == mask; }
  // Whether any bit of `mask` is set.
  constexpr bool intersects(uint16_t mask) const { return (bits_ & mask) != 0; }
  constexpr void insert(uint16_t mask) { bits_ = static_cast<uint16_t>(bits_ | mask); }
  constexpr void remove(uint16_t mask) { bits_ = static_cast<uint16_t>(bits_ & ~mask); }

  constexpr bool is_triple_quoted() const { return intersects(TRIPLE_QUOTED_STRING); }
  constexpr bool is_raw() const { return intersects(RAW_STRING); }
  constexpr bool is_interpolated() const { return intersects(F_STRING | T_STRING); }

  friend constexpr bool operator==(PythonTokenFlags, PythonTokenFlags) = default;

 private:
  uint16_t bits_ = 0;
};

struct PythonToken {
  TextRange range;
  PythonTokenFlags flags;
  PythonTokenKind kind = PythonTokenKind::EndOfFile;

  friend bool operator==(const PythonToken&, const PythonToken&) = default;
};

using PythonTokens = std::vector<PythonToken>;

}  // namespace vesk::python_parser
