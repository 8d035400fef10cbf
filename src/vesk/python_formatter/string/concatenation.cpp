// String-like expressions and implicit concatenations; see
// concatenation.hpp.
#include "python_formatter/string/concatenation.hpp"

#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/comment_text.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/comments/trivia_scan.hpp"
#include "python_formatter/expression/multiline_string.hpp"
#include "python_formatter/expression/nesting_room.hpp"
#include "python_formatter/string/interpolated.hpp"
#include "python_formatter/string/normalize.hpp"
#include "python_formatter/string/quotes.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records

namespace {

// Writes string, bytes, f-string and t-string expressions, and decides whether an implicit
// concatenation becomes one literal or stays in parts. format_string_like is the entry: a lone
// part goes straight to the writer for its kind, and a concatenation goes to joined_string, which
// either refuses or fixes the prefix and quote in a JoinedString. format_joined_string then writes
// all parts under those flags, while format_implicit_string_parts writes them one by one. Outside
// brackets a possible join is used at once; inside them both forms are written and the enclosing
// group picks one. The small text helpers keep escapes and closing quotes intact where texts meet
// or are trimmed.
bool is_octal(char c) { return c >= '0' && c <= '7'; }

// Looks up the comments under the node of the concrete record the part points to, since comments
// are attached to the part and not to the whole expression.
bool has_own_comments(const CommentsMap& comments, StringPart part) {
  PythonNodeRef node;
  std::visit([&](const auto* record) { node = PythonNodeRef::of(*record); }, part.part);
  return !comments.leading(node).empty() || !comments.trailing(node).empty();
}

// Whether any text of the parts, empty texts skipped, ends in a short
// octal escape that the next text's first character extends.
bool joins_octal_escape(const std::vector<StringPart>& parts, std::string_view source) {
  // True while the last non-empty text ended in a short octal escape. Empty texts return before
  // touching it, so `"\1" "" "1"` is still caught: the flag is set by the first part, survives the
  // second and meets the digit in the third.
  bool pending = false;
  const auto text = [&](std::string_view piece) {
    if (piece.empty()) return false;
    if (pending && is_octal(piece.front())) return true;
    pending = ends_in_short_octal_escape(piece);
    return false;
  };
  for (const StringPart& part : parts) {
    if (part.kind() == StringPartKind::String || part.kind() == StringPartKind::Bytes) {
      if (text(string_part_content_range(part).slice(source))) return true;
      continue;
    }
    for (const InterpolatedStringElement& element : interpolated_elements(part)) {
      if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element)) {
        if (text(literal->range.slice(source))) return true;
      } else {
        // A replacement field stays between the two texts in the joined literal, so a digit after
        // it can't extend an escape before it.
        pending = false;
      }
    }
  }
  return false;
}

// The quote a part must keep in a join, or none.
std::optional<Quote> required_quote(StringPart part, const PythonFormatContext& context) {
  // Plain strings and bytes impose nothing, because their quotes can be escaped. For f-strings the
  // test depends on the target: before Python 3.12 a replacement field can't reuse the enclosing
  // quote, so debug expressions and nested triple-quoted strings are checked too.
  const AnyStringFlags flags = string_part_flags(part);
  const NodeList<InterpolatedStringElement> elements = interpolated_elements(part);
  bool required = false;
  if (part.kind() == StringPartKind::TString ||
      (part.kind() == StringPartKind::FString && context.options.target_at_least_3_12())) {
    required = any_spec_has_opposite_quote(elements, flags, context);
  } else if (part.kind() == StringPartKind::FString) {
    required = debug_expression_has_opposite_quote(elements, flags, context.source) ||
               nested_triple_string_has_quote(elements, context);
  }
  if (!required) return std::nullopt;
  return flags.quote_style();
}

// Takes the tag of the whole expression, not of a part: `"a" f"{x}"` is an f-string expression, so
// the joined literal gets the f prefix although its first part had none. A plain string yields 0,
// meaning no prefix.
uint16_t kind_prefix(ExprTag tag) {
  switch (tag) {
    case ExprTag::BytesLiteral: return AnyStringFlags::kBytes;
    case ExprTag::FString: return AnyStringFlags::kFString;
    case ExprTag::TString: return AnyStringFlags::kTString;
    default: return 0;
  }
}

// Writes the text of one literal piece under the quote and prefix of the joined string. The trims
// are requested only for docstrings.
FormatResult format_joined_literal_content(BufferRef& f, TextRange range, AnyStringFlags flags,
                                           bool is_interpolated_literal, bool trim_start, bool trim_end) {
  const std::string_view source_text = range.slice(context_of(f).source);
  // The last argument is true just for plain text that moves into an f- or t-string, where a bare
  // brace would open a replacement field. Literal pieces of an f- or t-string already have their
  // braces doubled. No value back means that the source text can be used as it stands.
  const std::optional<std::string> owned =
      normalize_string_text(source_text, 0, flags, is_interpolated(flags) && !is_interpolated_literal);
  std::string_view text = owned ? std::string_view(*owned) : source_text;
  if (trim_start) text = trim_start_unicode_white_space(text);
  if (trim_end) text = trim_end_with_continuations(text);
  if (text.empty()) return {};
  if (owned) {
    write_text(f, text);
  } else {
    // Text that normalization left alone is written as a source slice, so the offset lost to
    // trimming has to be added back. If the piece starts at 10 and reads two blanks and `ab`, the
    // trimmed text starts 2 in, and the slice is 12 to 14.
    const auto start = static_cast<uint32_t>(text.data() - source_text.data());
    const TextRange slice = TextRange::at(range.start() + TextSize(start), TextSize(static_cast<uint32_t>(text.size())));
    if (FormatResult result = f.write({source_text_slice(slice)}); !result) return result;
  }
  // Trimming can expose a final backslash that would escape the closing quote, so this check must
  // come after it and look at the trimmed text.
  if (trim_end && needs_space_before_closing_quotes(flags, text)) return f.write({space()});
  return {};
}

FormatResult format_part(BufferRef& f, StringPart part) {
  switch (part.kind()) {
    case StringPartKind::String: return format_string_literal_part(f, false, *std::get<const StringLiteral*>(part.part));
    case StringPartKind::Bytes: return format_bytes_literal_part(f, *std::get<const BytesLiteral*>(part.part));
    case StringPartKind::FString: return format_fstring_part(f, *std::get<const FString*>(part.part));
    case StringPartKind::TString: return format_tstring_part(f, *std::get<const TString*>(part.part));
  }
  return {};
}

// Either tag means that line breaks are allowed here or may become so when the group breaks, so
// the choice between joined and separate parts is left to the group.
bool is_parenthesized_level(NodeLevel level) {
  return level.tag == NodeLevelTag::ParenthesizedExpression || level.expression_group().has_value();
}

}  // namespace

// Counts up to three final digits, then the backslashes before them. `\12` has two digits and one
// backslash, so it is true; `\123` is already full length, and in `\\1` the even count means the
// backslash is itself escaped, so both are false.
bool ends_in_short_octal_escape(std::string_view text) {
  size_t digits = 0;
  while (digits < text.size() && digits < 3 && is_octal(text[text.size() - 1 - digits])) ++digits;
  if (digits == 0 || digits > 2) return false;
  size_t backslashes = 0;
  while (digits + backslashes < text.size() && text[text.size() - 1 - digits - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

// Each pass strips white space and then at most one continuation. For `a \`, a line break and two
// blanks, the first pass leaves `a \`; the backslash is odd and stood right before the line break,
// so it is dropped, and the second pass strips the blank to give `a`.
std::string_view trim_end_with_continuations(std::string_view text) {
  for (;;) {
    const std::string_view trimmed = trim_end_unicode_white_space(text);
    if (trimmed.size() == text.size()) return trimmed;
    const char removed = text[trimmed.size()];
    size_t backslashes = 0;
    while (backslashes < trimmed.size() && trimmed[trimmed.size() - 1 - backslashes] == '\\') ++backslashes;
    // An even run of backslashes is made of escaped ones that belong to the text, and a backslash
    // before a blank is no continuation. In both cases the backslashes stay.
    if ((removed != '\n' && removed != '\r') || backslashes % 2 == 0) return trimmed;
    text = trimmed.substr(0, trimmed.size() - 1);
  }
}

bool needs_space_before_closing_quotes(AnyStringFlags flags, std::string_view text) {
  if (text.empty()) return false;
  size_t trailing = 0;
  while (trailing < text.size() && text[text.size() - 1 - trailing] == '\\') ++trailing;
  // An odd run leaves one backslash unpaired, which would escape the closing quote whatever the
  // quoting style.
  if (trailing % 2 == 1) return true;
  if (!flags.triple_quoted()) return false;
  const char quote = quote_char(flags.quote_style());
  if (text.back() != quote) return false;
  if (text.size() == 1) return true;
  // Counts the backslashes before the final quote character. An even number leaves that quote
  // unescaped, so it would run into the closing three: `a"` needs the blank, `a\"` does not.
  size_t before = 0;
  while (before + 1 < text.size() && text[text.size() - 2 - before] == '\\') ++before;
  return before % 2 == 0;
}

// Returns no value when the parts must stay separate. The `docstring` argument only sways the
// quote choice here; the field of the same name in the result stays false until the caller sets
// it.
std::optional<JoinedString> joined_string(const PythonExpr& expr, const PythonFormatContext& context,
                                          bool docstring) {
  if (!is_implicit_concatenation(expr)) return std::nullopt;
  if (is_multiline_string(expr, context)) return std::nullopt;
  const std::vector<StringPart> parts = string_parts(expr);
  std::optional<Quote> requirement;
  for (const StringPart& part : parts) {
    const AnyStringFlags flags = string_part_flags(part);
    if (flags.triple_quoted() || is_raw(flags)) return std::nullopt;
    if (has_own_comments(context.comments.map(), part)) return std::nullopt;
    if (const std::optional<Quote> required = required_quote(part, context)) {
      // Parts that insist on a quote must agree, since the joined literal has only one pair. The
      // first demand is remembered and any differing later one rules out the join.
      if (requirement && *requirement != *required) return std::nullopt;
      requirement = required;
    }
  }
  // Runs after the loop has turned away raw parts, in which a backslash and digits would not be an
  // escape.
  if (joins_octal_escape(parts, context.source)) return std::nullopt;
  // Joined, a concatenation that starts with a plain literal becomes an
  // f- or t-string, which the parser reads one level deeper.
  if (expr.tag() != ExprTag::StringLiteral && expr.tag() != ExprTag::BytesLiteral &&
      parts.front().kind() == StringPartKind::String && !has_room(context, expr, 0)) {
    return std::nullopt;
  }
  Quote quote;
  // A quote that some part must keep overrides the configured style and the docstring preference.
  if (requirement) {
    quote = *requirement;
  } else {
    // A docstring prefers double quotes unless quotes are preserved, as a
    // single literal does.
    RequestedQuote requested;
    if (docstring && context.options.quote_style != QuoteStyle::Preserve) requested = QuoteStyle::Double;
    const QuoteStyle style = preferred_quote(context, requested, parts.front());
    if (style == QuoteStyle::Preserve) {
      quote = string_part_flags(parts.front()).quote_style();
    } else {
      const Quote wanted = style == QuoteStyle::Double ? Quote::Double : Quote::Single;
      // The profiles of all parts are merged before choosing, because one quote has to serve the
      // whole text and not just the first part.
      QuoteProfile total = quote_profile_of_part(parts.front(), context, wanted);
      for (size_t i = 1; i < parts.size(); ++i) merge_quote_profiles(total, quote_profile_of_part(parts[i], context, wanted));
      quote = quote_from_profile(total, wanted);
    }
  }
  JoinedString joined;
  // Only a pointer is kept, so the expression must outlive the result.
  joined.expr = &expr;
  joined.flags = with_quote(AnyStringFlags{kind_prefix(expr.tag())}, quote);
  return joined;
}

FormatResult format_joined_string(BufferRef& f, const JoinedString& joined) {
  const PythonFormatContext& context = context_of(f);
  const std::vector<StringPart> parts = string_parts(*joined.expr);
  size_t count = parts.size();
  if (joined.docstring) {
    // Drops blank parts from the end of a docstring, so that the end trim below lands on the last
    // part with text: `"a" "  "` goes from 2 parts to 1, and `"a"` is then treated as the last. If
    // all parts are blank the count reaches 0 and just the quotes are written.
    while (count > 0) {
      const StringPart& part = parts[count - 1];
      if (part.kind() != StringPartKind::String) {
        throw zarvo::support::InternalFailure("assertion failed: part.is_string_literal()");
      }
      const std::string_view content = string_part_content_range(part).slice(context.source);
      if (!trim_start_unicode_white_space(trim_end_unicode_white_space(content)).empty()) break;
      --count;
    }
  }
  if (FormatResult result = write_string_opening(f, joined.flags); !result) return result;
  // Stays true until a part with visible text has been seen, so leading white space is trimmed
  // across parts: `" " " a"` gives nothing for the first and `a` for the second.
  bool first_non_empty = joined.docstring;
  for (size_t i = 0; i < count; ++i) {
    const StringPart& part = parts[i];
    if (part.kind() == StringPartKind::String || part.kind() == StringPartKind::Bytes) {
      const TextRange content = string_part_content_range(part);
      if (FormatResult result = format_joined_literal_content(f, content, joined.flags, false,
                                                              joined.docstring && first_non_empty,
                                                              joined.docstring && i + 1 == count);
          !result) {
        return result;
      }
      if (first_non_empty) first_non_empty = trim_start_unicode_white_space(content.slice(context.source)).empty();
      continue;
    }
    const NodeList<InterpolatedStringElement> elements = interpolated_elements(part);
    // Fields are formatted against the joined flags, not the part's own, because quotes nested in
    // them must suit the new enclosing quote. The layout still comes from the part's own elements.
    const InterpolatedFieldContext field_context{joined.flags, interpolated_string_layout(elements, context.source)};
    for (const InterpolatedStringElement& element : elements) {
      if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element)) {
        if (FormatResult result = format_joined_literal_content(f, literal->range, joined.flags, true, false, false);
            !result) {
          return result;
        }
      } else if (FormatResult result =
                     format_interpolated_element(f, std::get<InterpolatedElement>(element), field_context);
                 !result) {
        return result;
      }
    }
  }
  return write_string_closing(f, joined.flags);
}

FormatResult format_implicit_string_parts(BufferRef& f, const PythonExpr& expr, ImplicitPartsLayout layout) {
  const PythonFormatContext& context = context_of(f);
  const std::vector<StringPart> parts = string_parts(expr);
  // Only the Separate layout keeps the source's line breaks. Forcing the parent to expand in the
  // Joinable layout would keep the group from ever being flat, and the joined form could never be
  // chosen.
  if (layout == ImplicitPartsLayout::Separate) {
    for (size_t i = 1; i < parts.size(); ++i) {
      if (parts[i - 1].range().end() > parts[i].range().start()) {
        throw zarvo::support::InternalFailure("assertion failed: start.raw <= end.raw");
      }
      if (contains_line_break(context.source, TextRange(parts[i - 1].range().end(), parts[i].range().start()))) {
        if (FormatResult result = f.write({expand_parent()}); !result) return result;
        // One forced expansion breaks the enclosing group for all parts, so the search can stop at
        // the first line break.
        break;
      }
    }
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      if (FormatResult result = in_parentheses_only_soft_line(f, true); !result) return result;
    }
    if (FormatResult result = format_part(f, parts[i]); !result) return result;
  }
  return {};
}

FormatResult format_implicit_concatenated_string_expanded(BufferRef& f, const PythonExpr& expr) {
  if (!is_implicit_concatenation(expr)) {
    throw zarvo::support::InternalFailure("assertion failed: string.is_implicit_concatenated()");
  }
  const std::optional<JoinedString> joined = joined_string(expr, context_of(f));
  if (!joined) return format_implicit_string_parts(f, expr, ImplicitPartsLayout::Separate);
  // Has to stay alive until the write below returns, as both variants format the same replacement
  // fields within that call.
  SharedFieldsScope shared(f);
  const auto flat = [&](BufferRef& g) { return format_joined_string(g, *joined); };
  const auto parts = [&](BufferRef& g) { return format_implicit_string_parts(g, expr, ImplicitPartsLayout::Joinable); };
  // Both variants are handed to the buffer, and the mode of the enclosing group selects which one
  // is printed. This needs a group around the call, which format_string_like supplies.
  return f.write({if_group_fits_on_line(flat), if_group_breaks(parts)});
}

FormatResult format_string_like(BufferRef& f, const PythonExpr& expr, bool docstring) {
  if (!is_implicit_concatenation(expr)) {
    switch (expr.tag()) {
      case ExprTag::StringLiteral:
        return format_string_literal_part(f, docstring, std::get<StringLiteral>(expr.as<ExprStringLiteral>()->value.inner));
      case ExprTag::BytesLiteral:
        return format_bytes_literal_part(f, std::get<BytesLiteral>(expr.as<ExprBytesLiteral>()->value.inner));
      case ExprTag::FString: {
        const FStringPart& part = std::get<FStringPart>(expr.as<ExprFString>()->value.inner);
        // An f-string expression may hold a plain literal as its single part, so the variant is
        // checked before it is read as an f-string. It is written as an ordinary string, never as
        // a docstring.
        if (const auto* literal = std::get_if<StringLiteral>(&part)) return format_string_literal_part(f, false, *literal);
        return format_fstring_part(f, std::get<FString>(part));
      }
      case ExprTag::TString: return format_tstring_part(f, std::get<TString>(expr.as<ExprTString>()->value.inner));
      default: throw zarvo::support::InternalFailure("Expected a string-like expression");
    }
  }
  const PythonFormatContext& context = context_of(f);
  // Without brackets there is no group to choose between two forms, so a possible join is final,
  // however long the line becomes.
  if (!is_parenthesized_level(context.node_level)) {
    if (std::optional<JoinedString> joined = joined_string(expr, context, docstring)) {
      joined->docstring = docstring;
      return format_joined_string(f, *joined);
    }
    // A docstring that can't be joined is wrapped in brackets once its parts don't fit on one
    // line. Other strings go on to the group below.
    if (docstring) {
      const auto parts = [&](BufferRef& g) { return format_implicit_string_parts(g, expr, ImplicitPartsLayout::Separate); };
      return format_parenthesize_if_expands(f, parts, true);
    }
  }
  const auto expanded = [&](BufferRef& g) { return format_implicit_concatenated_string_expanded(g, expr); };
  return in_parentheses_only_group(f, expanded);
}

}  // namespace vesk::python_formatter
