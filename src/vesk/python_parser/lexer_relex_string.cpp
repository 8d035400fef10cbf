// Lexer recovery for interpolated strings: re-reading the current string
// token in the light of what the parser expects.
//
// In `f'{x'` the closing quote of the f-string comes while a replacement
// field is still open, so the lexer reads it as the start of a new string
// that never closes. When the parser sees that such a token stands where it
// wants the field's `}`, it asks the lexer to read the quotes again as the
// f-string's end. In `f'{x!r'` the conversion letter and the quote were
// read together as a raw string prefix; the parser asks for the `r` alone.
// Both drop the missing-quote error that the first reading recorded.
#include "python_parser/lexer.hpp"

namespace vesk::python_parser {

namespace {

using K = PythonTokenKind;
using F = PythonTokenFlags;

constexpr uint16_t kPrefixFlags =
    F::UNICODE_STRING | F::BYTE_STRING | F::F_STRING | F::T_STRING | F::RAW_STRING_LOWERCASE | F::RAW_STRING_UPPERCASE;

}  // namespace

bool PythonLexer::relex_unclosed_string_as_end() {
  if (interpolated_.empty() || kind_ != K::String || !flags_.intersects(F::UNCLOSED_STRING) ||
      flags_.intersects(kPrefixFlags)) {
    return false;
  }
  const InterpolatedStringContext context = interpolated_.back();
  const char quote = flags_.intersects(F::DOUBLE_QUOTES) ? '"' : '\'';
  if (quote != context.quote() || flags_.is_triple_quoted() != context.is_triple_quoted()) {
    return false;
  }
  const uint32_t start = range_.start().raw;
  const uint32_t quote_end = start + (context.is_triple_quoted() ? 3u : 1u);
  for (uint32_t i = quote_end; i < source_.size(); ++i) {
    const char c = source_[i];
    if (c == '\n' || c == '\r' || c == '#') break;
    if (c != ' ' && c != '\t' && c != '\f') return false;
  }
  if (!errors_.empty() && errors_.back().kind == LexicalErrorKind::MissingClosingQuote &&
      errors_.back().range == range_) {
    errors_.pop_back();
  }
  interpolated_.pop_back();
  nesting_ = context.nesting;
  kind_ = context.is_fstring() ? K::FStringEnd : K::TStringEnd;
  flags_ = PythonTokenFlags();
  range_ = TextRange(TextSize(start), TextSize(quote_end));
  cursor_.set_offset(quote_end);
  return true;
}

bool PythonLexer::relex_raw_prefix_as_name() {
  if (kind_ != K::String || !flags_.intersects(F::UNCLOSED_STRING) ||
      (flags_.bits() & kPrefixFlags) != F::RAW_STRING_LOWERCASE) {
    return false;
  }
  if (!errors_.empty() && errors_.back().kind == LexicalErrorKind::MissingClosingQuote &&
      errors_.back().range == range_) {
    errors_.pop_back();
  }
  const uint32_t start = range_.start().raw;
  kind_ = K::Name;
  flags_ = PythonTokenFlags();
  range_ = TextRange(TextSize(start), TextSize(start + 1));
  cursor_.set_offset(start + 1);
  return true;
}

}  // namespace vesk::python_parser
