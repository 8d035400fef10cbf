// Flag words of string, bytes, f-string and t-string literals.
//
// `AnyStringFlags` is the 16-bit word the lexer attaches to every string
// token. Each literal part keeps a one-byte flag record of its own kind, with
// its own bit layout (see the constants below). All four records read back as
// the same four fields: quote style, prefix, triple-quoted and unclosed.
// This file converts between the token word and the records, classifies
// prefixes and writes prefix texts and quoted source text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::python_ast {

enum class Quote : uint8_t { Single = 0, Double = 1 };

// The kind of one part of a string-like value (and of a string token).
enum class StringPartKind : uint8_t { String = 0, Bytes = 1, FString = 2, TString = 3 };

struct AnyStringFlags {
  static constexpr uint16_t kDouble = 0x001;
  static constexpr uint16_t kTriple = 0x002;
  static constexpr uint16_t kUnicode = 0x004;  // u prefix
  static constexpr uint16_t kBytes = 0x008;    // b prefix
  static constexpr uint16_t kFString = 0x010;  // f prefix
  static constexpr uint16_t kTString = 0x020;  // t prefix
  static constexpr uint16_t kRawLower = 0x040; // r prefix
  static constexpr uint16_t kRawUpper = 0x080; // R prefix
  static constexpr uint16_t kUnclosed = 0x100; // no closing quotes

  uint16_t bits = 0;

  bool has(uint16_t bit) const { return (bits & bit) != 0; }
  Quote quote_style() const { return has(kDouble) ? Quote::Double : Quote::Single; }
  bool triple_quoted() const { return has(kTriple); }
  bool unclosed() const { return has(kUnclosed); }
  friend bool operator==(AnyStringFlags, AnyStringFlags) = default;
};

// Prefix of a plain string: Empty, Unicode (u) or Raw (r / R).
struct StringLiteralPrefix {
  enum class Kind : uint8_t { Empty, Unicode, Raw };
  Kind kind = Kind::Empty;
  bool uppercase = false;  // Raw only: R rather than r
  friend bool operator==(StringLiteralPrefix, StringLiteralPrefix) = default;
};

// Prefix of a bytes, f-string or t-string part: Regular or Raw.
struct RawPrefix {
  bool raw = false;
  bool uppercase_r = false;  // raw only: R rather than r
  friend bool operator==(RawPrefix, RawPrefix) = default;
};

struct StringLiteralFlags {
  static constexpr uint8_t kDouble = 0x01;
  static constexpr uint8_t kTriple = 0x02;
  static constexpr uint8_t kUnicode = 0x04;
  static constexpr uint8_t kRawLower = 0x08;
  static constexpr uint8_t kRawUpper = 0x10;
  // Set alone by error recovery on the empty placeholder part standing for
  // a bytes or t-string part that a concatenation does not allow. Not shown
  // by the debug text, dropped by string_part_flags.
  static constexpr uint8_t kInvalid = 0x20;
  static constexpr uint8_t kUnclosed = 0x40;

  uint8_t bits = 0;

  // Defined for words without the b, f and t bits; any other word is an
  // internal failure naming the prefix.
  static StringLiteralFlags from_any(AnyStringFlags flags);

  Quote quote_style() const { return (bits & kDouble) ? Quote::Double : Quote::Single; }
  bool triple_quoted() const { return bits & kTriple; }
  bool unclosed() const { return bits & kUnclosed; }
  bool invalid() const { return bits & kInvalid; }
  StringLiteralPrefix prefix() const;
  friend bool operator==(StringLiteralFlags, StringLiteralFlags) = default;
};

struct BytesLiteralFlags {
  static constexpr uint8_t kDouble = 0x01;
  static constexpr uint8_t kTriple = 0x02;
  static constexpr uint8_t kRawLower = 0x04;
  static constexpr uint8_t kRawUpper = 0x08;
  static constexpr uint8_t kUnclosed = 0x20;

  uint8_t bits = 0;

  // Defined for words whose only kind bit is b; any other word is an
  // internal failure naming the prefix.
  static BytesLiteralFlags from_any(AnyStringFlags flags);

  Quote quote_style() const { return (bits & kDouble) ? Quote::Double : Quote::Single; }
  bool triple_quoted() const { return bits & kTriple; }
  bool unclosed() const { return bits & kUnclosed; }
  RawPrefix prefix() const { return RawPrefix{(bits & (kRawLower | kRawUpper)) != 0, (bits & kRawLower) == 0 && (bits & kRawUpper) != 0}; }
  friend bool operator==(BytesLiteralFlags, BytesLiteralFlags) = default;
};

// Shared layout of FStringFlags and TStringFlags.
struct InterpolatedStringFlagBits {
  static constexpr uint8_t kDouble = 0x01;
  static constexpr uint8_t kTriple = 0x02;
  static constexpr uint8_t kRawLower = 0x04;
  static constexpr uint8_t kRawUpper = 0x08;
  static constexpr uint8_t kUnclosed = 0x10;

  uint8_t bits = 0;

  // From a token word: double and triple copied, r to 0x04 else R to 0x08,
  // unclosed to 0x10. The kind bits are not looked at.
  static uint8_t bits_from_any(AnyStringFlags flags);

  Quote quote_style() const { return (bits & kDouble) ? Quote::Double : Quote::Single; }
  bool triple_quoted() const { return bits & kTriple; }
  bool unclosed() const { return bits & kUnclosed; }
  RawPrefix prefix() const { return RawPrefix{(bits & (kRawLower | kRawUpper)) != 0, (bits & kRawLower) == 0 && (bits & kRawUpper) != 0}; }
};

struct FStringFlags : InterpolatedStringFlagBits {
  static FStringFlags from_any(AnyStringFlags flags) { return FStringFlags{{bits_from_any(flags)}}; }
  friend bool operator==(FStringFlags a, FStringFlags b) { return a.bits == b.bits; }
};

struct TStringFlags : InterpolatedStringFlagBits {
  static TStringFlags from_any(AnyStringFlags flags) { return TStringFlags{{bits_from_any(flags)}}; }
  friend bool operator==(TStringFlags a, TStringFlags b) { return a.bits == b.bits; }
};

// Prefix classification of a token word: the part kind and which prefix.
enum class PrefixVariant : uint8_t { Empty, Unicode, Regular, RawLower, RawUpper };
struct StringPrefix {
  StringPartKind kind = StringPartKind::String;
  PrefixVariant variant = PrefixVariant::Empty;
  friend bool operator==(StringPrefix, StringPrefix) = default;
};

// f bit first, then t, then b, else plain; within a kind r before R (before
// u for plain strings).
StringPrefix string_prefix_kind(AnyStringFlags flags);

// The prefix text, raw letter first: "", "r", "R", "u", "b", "rb", "Rb",
// "f", "rf", "Rf", "t", "rt", "Rt".
std::string_view string_prefix_text(StringPrefix prefix);
void fmt_string_prefix(AnyStringFlags flags, std::string& out);

// The quotes of a word: ', ", ''' or """.
std::string_view string_quotes(AnyStringFlags flags);

// Writes prefix, opening quotes, `text` unchanged and closing quotes.
void quoted_source_text(std::string_view text, AnyStringFlags flags, std::string& out);

// The token word of each part flag record (the inverse of from_any).
AnyStringFlags any_flags(StringLiteralFlags flags);
AnyStringFlags any_flags(BytesLiteralFlags flags);
AnyStringFlags any_flags(FStringFlags flags);
AnyStringFlags any_flags(TStringFlags flags);

}  // namespace vesk::python_ast
