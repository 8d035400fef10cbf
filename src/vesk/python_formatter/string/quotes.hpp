// Which quote a string, bytes, f-string or t-string part is written with.
//
// `preferred_quote` asks the options and the interpolated-string state:
// inside a replacement field a nested string takes the quote opposite to
// the enclosing string's (before 3.12 even under preserve, since the old
// grammar cannot hold the same quote), two fields deep it keeps its own;
// a part whose fields or debug texts hold the opposite quote keeps its own.
// `choose_quotes` then counts quotes: a plain part is counted from the
// first byte that could need rewriting (`\`, a quote or CR; without one
// the part is neither counted nor copied), an f- or t-string part over its
// literal pieces and the specs of its ordinary fields. The quote needing
// fewer escapes wins; a tie takes the preferred one. Raw and triple-quoted
// parts cannot escape a quote, so they keep theirs when the preferred one
// would end them early.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "python_ast/expression.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

using python_ast::AnyStringFlags;
using python_ast::Quote;
using python_ast::StringPart;

// A requested style, or none: the options' quote style.
using RequestedQuote = std::optional<QuoteStyle>;

struct QuoteProfile {
  enum class Kind : uint8_t { Raw = 0, Triple = 1, Regular = 2 };
  Kind kind = Kind::Regular;
  bool blocks_preferred = false;
  uint32_t single_count = 0;
  uint32_t double_count = 0;
  Quote source_quote = Quote::Single;
};

struct QuoteChoice {
  AnyStringFlags flags;
  // The first `\`, quote or CR of the content; none: nothing to rewrite.
  std::optional<uint32_t> offset;
};

QuoteStyle preferred_quote(const PythonFormatContext& context, RequestedQuote requested, StringPart part);
QuoteChoice choose_quotes(const PythonFormatContext& context, RequestedQuote requested, StringPart part);

QuoteProfile quote_profile_of_text(std::string_view text, AnyStringFlags flags, Quote preferred);
QuoteProfile quote_profile_of_part(StringPart part, const PythonFormatContext& context, Quote preferred);
// Adds `other` into `into`; both must be of one kind.
void merge_quote_profiles(QuoteProfile& into, const QuoteProfile& other);
Quote quote_from_profile(const QuoteProfile& profile, Quote preferred);

bool contains_opposite_quote(std::string_view text, AnyStringFlags flags);
// Whether the text of `range` holds the flags' own quote character.
bool text_contains_quote(std::string_view source, TextRange range, AnyStringFlags flags);
bool debug_spec_has_opposite_quote(const python_ast::InterpolatedStringFormatSpec& spec, AnyStringFlags flags,
                                   const PythonFormatContext& context, bool in_debug);
bool debug_expression_has_opposite_quote(python_ast::NodeList<python_ast::InterpolatedStringElement> elements,
                                         AnyStringFlags flags, std::string_view source);
bool nested_triple_string_has_quote(python_ast::NodeList<python_ast::InterpolatedStringElement> elements,
                                    const PythonFormatContext& context);
// Any field with a format spec whose debug pieces hold the opposite quote.
bool any_spec_has_opposite_quote(python_ast::NodeList<python_ast::InterpolatedStringElement> elements,
                                 AnyStringFlags flags, const PythonFormatContext& context);

// The elements of an f- or t-string part; empty for the other kinds.
python_ast::NodeList<python_ast::InterpolatedStringElement> interpolated_elements(StringPart part);

inline char quote_char(Quote quote) { return quote == Quote::Double ? '"' : '\''; }
inline AnyStringFlags with_quote(AnyStringFlags flags, Quote quote) {
  flags.bits = static_cast<uint16_t>(quote == Quote::Double ? flags.bits | AnyStringFlags::kDouble
                                                            : flags.bits & ~AnyStringFlags::kDouble);
  return flags;
}
inline bool is_raw(AnyStringFlags flags) {
  return flags.has(AnyStringFlags::kRawLower) || flags.has(AnyStringFlags::kRawUpper);
}
inline bool is_interpolated(AnyStringFlags flags) {
  return flags.has(AnyStringFlags::kFString) || flags.has(AnyStringFlags::kTString);
}

}  // namespace vesk::python_formatter
