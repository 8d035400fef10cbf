// Conversions between string flag words, prefix classification and the
// prefix and quote texts.
#include "python_ast/string_flags.hpp"

#include <fmt/format.h>

#include "support/internal_failure.hpp"

namespace vesk::python_ast {
namespace {

using A = AnyStringFlags;

// The double and triple bits have the same values, 0x01 and 0x02, in the token word and in the
// part records, so they are copied without remapping. The mask keeps the result within 0 to 3, so
// the narrowing loses nothing.
uint8_t quote_bits(AnyStringFlags flags) { return static_cast<uint8_t>(flags.bits & (A::kDouble | A::kTriple)); }

std::string prefix_of(AnyStringFlags flags) {
  std::string out;
  fmt_string_prefix(flags, out);
  return out;
}

// Raw lower / upper / regular for a kind that only knows raw prefixes.
PrefixVariant raw_variant(AnyStringFlags flags) {
  if (flags.has(A::kRawLower)) return PrefixVariant::RawLower;
  if (flags.has(A::kRawUpper)) return PrefixVariant::RawUpper;
  return PrefixVariant::Regular;
}

}  // namespace

// The prefix and unclosed bits sit at other positions in the record, so they are translated one by
// one. A token word 0x043 (r, triple, double) becomes 0x03 | 0x08 = 0x0B.
StringLiteralFlags StringLiteralFlags::from_any(AnyStringFlags flags) {
  // `has` is true when at least one bit of the mask is set, so this single test rejects b, f and t
  // words alike.
  if (flags.has(A::kBytes | A::kFString | A::kTString)) {
    throw zarvo::support::InternalFailure(
        fmt::format("Should never attempt to convert {} into a regular string", prefix_of(flags)));
  }
  uint8_t bits = quote_bits(flags);
  // The chain stores at most one prefix bit, with r before R before u, the same precedence
  // `string_prefix_kind` uses for plain strings.
  if (flags.has(A::kRawLower)) {
    bits |= kRawLower;
  } else if (flags.has(A::kRawUpper)) {
    bits |= kRawUpper;
  } else if (flags.has(A::kUnicode)) {
    bits |= kUnicode;
  }
  // The token's unclosed bit is 0x100, which does not fit in a byte, so it needs its own bit in
  // the record.
  if (flags.unclosed()) bits |= kUnclosed;
  return StringLiteralFlags{bits};
}

StringLiteralPrefix StringLiteralFlags::prefix() const {
  if (bits & kRawLower) return {StringLiteralPrefix::Kind::Raw, false};
  if (bits & kRawUpper) return {StringLiteralPrefix::Kind::Raw, true};
  if (bits & kUnicode) return {StringLiteralPrefix::Kind::Unicode, false};
  return {StringLiteralPrefix::Kind::Empty, false};
}

BytesLiteralFlags BytesLiteralFlags::from_any(AnyStringFlags flags) {
  // Two tests are needed: the first demands the b bit, the second refuses a word that has b
  // together with f or t.
  if (!flags.has(A::kBytes) || flags.has(A::kFString | A::kTString)) {
    throw zarvo::support::InternalFailure(
        fmt::format("Should never attempt to convert {} into a bytestring", prefix_of(flags)));
  }
  uint8_t bits = quote_bits(flags);
  // These constants are the ones of BytesLiteralFlags: r is 0x04 here, which means u in
  // StringLiteralFlags. A raw byte must therefore not be moved between record types; go through
  // the token word instead.
  if (flags.has(A::kRawLower)) {
    bits |= kRawLower;
  } else if (flags.has(A::kRawUpper)) {
    bits |= kRawUpper;
  }
  if (flags.unclosed()) bits |= kUnclosed;
  return BytesLiteralFlags{bits};
}

// The returned byte does not record whether it came from an f-string or a t-string. That is
// carried by the C++ type of the record, and `any_flags` puts the kind bit back.
uint8_t InterpolatedStringFlagBits::bits_from_any(AnyStringFlags flags) {
  uint8_t bits = quote_bits(flags);
  if (flags.has(A::kRawLower)) {
    bits |= kRawLower;
  } else if (flags.has(A::kRawUpper)) {
    bits |= kRawUpper;
  }
  if (flags.unclosed()) bits |= kUnclosed;
  return bits;
}

// The kind bits are tested before the raw bits, so 0x050 (f and r) gives FString with RawLower,
// not a raw plain string.
StringPrefix string_prefix_kind(AnyStringFlags flags) {
  if (flags.has(A::kFString)) return {StringPartKind::FString, raw_variant(flags)};
  if (flags.has(A::kTString)) return {StringPartKind::TString, raw_variant(flags)};
  if (flags.has(A::kBytes)) return {StringPartKind::Bytes, raw_variant(flags)};
  if (flags.has(A::kRawLower)) return {StringPartKind::String, PrefixVariant::RawLower};
  if (flags.has(A::kRawUpper)) return {StringPartKind::String, PrefixVariant::RawUpper};
  if (flags.has(A::kUnicode)) return {StringPartKind::String, PrefixVariant::Unicode};
  return {StringPartKind::String, PrefixVariant::Empty};
}

std::string_view string_prefix_text(StringPrefix prefix) {
  if (prefix.kind == StringPartKind::String) {
    switch (prefix.variant) {
      case PrefixVariant::RawLower: return "r";
      case PrefixVariant::RawUpper: return "R";
      case PrefixVariant::Unicode: return "u";
      default: return "";
    }
  }
  // Rows follow StringPartKind from Bytes on; columns are no raw letter, r, R.
  static constexpr std::string_view kTexts[3][3] = {
      {"b", "rb", "Rb"}, {"f", "rf", "Rf"}, {"t", "rt", "Rt"}};
  // String (0) has returned above, so Bytes (1) maps to row 0. FString (2) with RawUpper reads row
  // 1, column 2: "Rf".
  size_t row = static_cast<size_t>(prefix.kind) - 1;
  size_t column = prefix.variant == PrefixVariant::RawLower ? 1 : prefix.variant == PrefixVariant::RawUpper ? 2 : 0;
  return kTexts[row][column];
}

// Appends to `out` without clearing it, which lets `quoted_source_text` build its result in one
// buffer.
void fmt_string_prefix(AnyStringFlags flags, std::string& out) { out += string_prefix_text(string_prefix_kind(flags)); }

std::string_view string_quotes(AnyStringFlags flags) {
  if (flags.triple_quoted()) return flags.has(A::kDouble) ? "\"\"\"" : "'''";
  return flags.has(A::kDouble) ? "\"" : "'";
}

// `text` must not view into `out`, because the appends before it may reallocate the buffer. The
// unclosed bit is not consulted: closing quotes are written either way.
void quoted_source_text(std::string_view text, AnyStringFlags flags, std::string& out) {
  std::string_view quotes = string_quotes(flags);
  fmt_string_prefix(flags, out);
  out += quotes;
  out += text;
  out += quotes;
}

// Undoes the remapping of `from_any`: 0x0B goes back to 0x043. kInvalid has no counterpart in the
// token word and is not carried over.
AnyStringFlags any_flags(StringLiteralFlags flags) {
  uint16_t bits = flags.bits & (A::kDouble | A::kTriple);
  if (flags.bits & StringLiteralFlags::kRawLower) bits |= A::kRawLower;
  if (flags.bits & StringLiteralFlags::kRawUpper) bits |= A::kRawUpper;
  if (flags.bits & StringLiteralFlags::kUnicode) bits |= A::kUnicode;
  if (flags.bits & StringLiteralFlags::kUnclosed) bits |= A::kUnclosed;
  return AnyStringFlags{bits};
}

AnyStringFlags any_flags(BytesLiteralFlags flags) {
  // The record does not store its kind, so the b bit is added here; without it
  // `BytesLiteralFlags::from_any` would reject the word.
  uint16_t bits = (flags.bits & (A::kDouble | A::kTriple)) | A::kBytes;
  if (flags.bits & BytesLiteralFlags::kRawLower) bits |= A::kRawLower;
  if (flags.bits & BytesLiteralFlags::kRawUpper) bits |= A::kRawUpper;
  if (flags.bits & BytesLiteralFlags::kUnclosed) bits |= A::kUnclosed;
  return AnyStringFlags{bits};
}

namespace {
// Takes the shared base by value; the derived f-string and t-string records add no fields, so
// converting them to it loses nothing but the kind, which `kind_bit` supplies.
AnyStringFlags interpolated_any(InterpolatedStringFlagBits flags, uint16_t kind_bit) {
  uint16_t bits = (flags.bits & (A::kDouble | A::kTriple)) | kind_bit;
  if (flags.bits & InterpolatedStringFlagBits::kRawLower) bits |= A::kRawLower;
  if (flags.bits & InterpolatedStringFlagBits::kRawUpper) bits |= A::kRawUpper;
  if (flags.bits & InterpolatedStringFlagBits::kUnclosed) bits |= A::kUnclosed;
  return AnyStringFlags{bits};
}
}  // namespace

// Overload resolution on the record type picks the kind bit. An FStringFlags byte of 0x05 (double,
// r) gives 0x01 | 0x10 | 0x40 = 0x051.
AnyStringFlags any_flags(FStringFlags flags) { return interpolated_any(flags, A::kFString); }
AnyStringFlags any_flags(TStringFlags flags) { return interpolated_any(flags, A::kTString); }

}  // namespace vesk::python_ast
