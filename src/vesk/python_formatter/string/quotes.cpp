// Quote choice; see quotes.hpp.
#include "python_formatter/string/quotes.hpp"

#include <vector>

#include "python_ast/nodes.hpp"
#include "python_formatter/comments/walk_children.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_formatter {

using namespace python_ast;  // NOLINT: node records

namespace {

Quote opposite(Quote quote) { return quote == Quote::Double ? Quote::Single : Quote::Double; }

QuoteStyle style_of(Quote quote) { return quote == Quote::Double ? QuoteStyle::Double : QuoteStyle::Single; }

// Preserve would fall through to Single here, so a caller must deal with Preserve first, as
// `choose_quotes` does by returning early.
Quote quote_of(QuoteStyle style) { return style == QuoteStyle::Double ? Quote::Double : Quote::Single; }

// The source text of every literal element, and of the specs of ordinary
// fields, merged into `profile`.
void merge_element_profiles(QuoteProfile& profile, NodeList<InterpolatedStringElement> elements, AnyStringFlags flags,
                            const PythonFormatContext& context, Quote preferred) {
  // Specs can nest, so they go through a work list instead of recursion. The order of visits does
  // not matter, since merging only adds counts and ORs the blocking flag.
  std::vector<NodeList<InterpolatedStringElement>> pending{elements};
  while (!pending.empty()) {
    const NodeList<InterpolatedStringElement> list = pending.back();
    pending.pop_back();
    for (const InterpolatedStringElement& element : list) {
      if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element)) {
        // Each piece is profiled on its own with the part's flags, so the kinds agree and the
        // merge cannot throw. In a triple-quoted part, a piece that ends in the preferred quote
        // therefore counts as blocking even when a field follows it.
        merge_quote_profiles(profile, quote_profile_of_text(literal->range.slice(context.source), flags, preferred));
        continue;
      }
      const InterpolatedElement& field = std::get<InterpolatedElement>(element);
      // The spec of a debug field is left out of the count. `any_spec_has_opposite_quote` covers
      // it instead, and makes the whole part keep its quote.
      if (field.format_spec != nullptr && !field.debug_text) pending.push_back(field.format_spec->elements);
    }
  }
}

// Whether a field's own source (braces included) holds `quote`.
bool fields_hold_quote(NodeList<InterpolatedStringElement> elements, char quote, std::string_view source) {
  for (const InterpolatedStringElement& element : elements) {
    if (const auto* field = std::get_if<InterpolatedElement>(&element)) {
      // The range spans the whole field, so strings in its expression and fields nested in its
      // spec are found without descending. Quotes in the literal pieces between fields do not
      // count.
      if (field->range.slice(source).find(quote) != std::string_view::npos) return true;
    }
  }
  return false;
}

// Whether a replacement field nested in a format spec holds `quote`. Before
// 3.12 the strings there are two fields deep and keep their quotes, so the
// part around them must not take one of theirs.
bool spec_fields_hold_quote(NodeList<InterpolatedStringElement> elements, char quote, std::string_view source) {
  for (const InterpolatedStringElement& element : elements) {
    const auto* field = std::get_if<InterpolatedElement>(&element);
    // One level is enough: `fields_hold_quote` searches the full source of each field in the spec,
    // which includes whatever is nested deeper.
    if (field != nullptr && field->format_spec != nullptr &&
        fields_hold_quote(field->format_spec->elements, quote, source)) {
      return true;
    }
  }
  return false;
}

}  // namespace

NodeList<InterpolatedStringElement> interpolated_elements(StringPart part) {
  if (const auto* const* fstring = std::get_if<const FString*>(&part.part)) return (*fstring)->elements;
  if (const auto* const* tstring = std::get_if<const TString*>(&part.part)) return (*tstring)->elements;
  // Plain strings and bytes give an empty list, so `choose_quotes` can run its field checks on a
  // part of either sort without testing the kind.
  return {};
}

bool contains_opposite_quote(std::string_view text, AnyStringFlags flags) {
  // Opposite means opposite to the quote in `flags`, the one the part has now, not to the one that
  // is wanted.
  const char other = quote_char(opposite(flags.quote_style()));
  // A triple-quoted part is only in conflict with a run of three: `a'b` inside `"""` passes,
  // `a'''b` does not.
  if (flags.triple_quoted()) return text.find(std::string(3, other)) != std::string_view::npos;
  const bool raw = is_raw(flags);
  for (size_t at = text.find(other); at != std::string_view::npos; at = text.find(other, at + 1)) {
    if (raw) return true;
    // An odd run of backslashes escapes the quote, an even run only escapes itself. In `\'` the
    // run is 1 and the search goes on; in `\\'` it is 2 and the quote counts. The bound on `at`
    // stops the scan at the start of the text.
    size_t backslashes = 0;
    while (backslashes < at && text[at - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return true;
  }
  return false;
}

bool text_contains_quote(std::string_view source, TextRange range, AnyStringFlags flags) {
  return range.slice(source).find(quote_char(flags.quote_style())) != std::string_view::npos;
}

bool debug_spec_has_opposite_quote(const InterpolatedStringFormatSpec& spec, AnyStringFlags flags,
                                   const PythonFormatContext& context, bool in_debug) {
  struct Pending {
    NodeList<InterpolatedStringElement> elements;
    bool in_debug;
  };
  // The caller supplies the state of the field that owns the spec; literals count only where that
  // state, or that of a field further in, is debug.
  std::vector<Pending> pending{{spec.elements, in_debug}};
  while (!pending.empty()) {
    const Pending item = pending.back();
    pending.pop_back();
    for (const InterpolatedStringElement& element : item.elements) {
      if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element)) {
        if (item.in_debug && contains_opposite_quote(literal->range.slice(context.source), flags)) return true;
        continue;
      }
      const InterpolatedElement& field = std::get<InterpolatedElement>(element);
      if (field.format_spec != nullptr) {
        // Debug is inherited downwards: once one field has debug text, the literals of all specs
        // below it are checked, even under fields that have none themselves.
        pending.push_back({field.format_spec->elements, item.in_debug || field.debug_text.has_value()});
      }
    }
  }
  return false;
}

bool any_spec_has_opposite_quote(NodeList<InterpolatedStringElement> elements, AnyStringFlags flags,
                                 const PythonFormatContext& context) {
  for (const InterpolatedStringElement& element : elements) {
    const auto* field = std::get_if<InterpolatedElement>(&element);
    if (field == nullptr || field->format_spec == nullptr) continue;
    // With double quotes outside, the spec literal in `{x=:a'b}` is checked and gives true, while
    // the one in `{x:a'b}` is ignored because its field has no debug text.
    if (debug_spec_has_opposite_quote(*field->format_spec, flags, context, field->debug_text.has_value())) return true;
  }
  return false;
}

bool debug_expression_has_opposite_quote(NodeList<InterpolatedStringElement> elements, AnyStringFlags flags,
                                         std::string_view source) {
  for (const InterpolatedStringElement& element : elements) {
    const auto* field = std::get_if<InterpolatedElement>(&element);
    // The whole field is searched, not just its debug text, so a quote in its spec or in a nested
    // string counts as well.
    if (field != nullptr && field->debug_text && contains_opposite_quote(field->range.slice(source), flags)) {
      return true;
    }
  }
  return false;
}

bool nested_triple_string_has_quote(NodeList<InterpolatedStringElement> elements, const PythonFormatContext& context) {
  std::vector<WalkItem> stack;
  for (const InterpolatedStringElement& element : elements) {
    if (const auto* field = std::get_if<InterpolatedElement>(&element)) {
      // Only the fields are seeded; the outer part's own literal pieces play no role in this test.
      stack.push_back({WalkItem::Op::Visit, PythonNodeRef::of(*field), {}});
    }
  }
  while (!stack.empty()) {
    const WalkItem item = stack.back();
    stack.pop_back();
    if (item.op != WalkItem::Op::Visit) continue;
    context.count_expression_step();
    const PythonNodeRef node = item.node;
    switch (node.kind) {
      case PythonNodeKind::StringLiteral:
      case PythonNodeKind::BytesLiteral: {
        const StringPart part = node.kind == PythonNodeKind::StringLiteral ? StringPart{node.get<StringLiteral>()}
                                                                           : StringPart{node.get<BytesLiteral>()};
        const AnyStringFlags flags = string_part_flags(part);
        // The quote looked for is the nested string's own, so `"""a"b"""` matches whatever quote
        // the outer part uses.
        if (flags.triple_quoted() && text_contains_quote(context.source, string_part_content_range(part), flags)) {
          return true;
        }
        continue;
      }
      case PythonNodeKind::FString: {
        const FString& part = *node.get<FString>();
        if (!part.flags.triple_quoted()) continue;
        const AnyStringFlags flags = any_flags(part.flags);
        for (const InterpolatedStringElement& element : part.elements) {
          const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element);
          if (literal != nullptr && text_contains_quote(context.source, literal->range, flags)) return true;
        }
        continue;
      }
      default: append_walk_children(node, stack);
    }
  }
  return false;
}

QuoteStyle preferred_quote(const PythonFormatContext& context, RequestedQuote requested, StringPart part) {
  const QuoteStyle preferred = requested.value_or(context.options.quote_style);
  const bool pep701 = context.options.target_at_least_3_12();
  const InterpolatedStringState state = context.interpolated_string_state;
  const AnyStringFlags flags = string_part_flags(part);
  // 2. Two fields deep before 3.12: the quote cannot change.
  if (!pep701 && state.marker == 1) return QuoteStyle::Preserve;
  // 3. Inside a field.
  const AnyStringFlags enclosing{state.flags};
  // The enclosing flags are used only when the marker says a field is open. A single-quoted string
  // inside a triple-quoted one skips this branch, because a lone quote cannot end the outer
  // string, and is then treated like a string outside fields.
  if (state.marker <= 1 && (!enclosing.triple_quoted() || flags.triple_quoted())) {
    const QuoteStyle away = style_of(opposite(enclosing.quote_style()));
    // The old grammar needs the alternation, so it is returned before the Preserve test. From 3.12
    // on a field may reuse the outer quote, which leaves the choice to the options.
    if (!pep701) return away;
    if (preferred == QuoteStyle::Preserve) return QuoteStyle::Preserve;
    if (context.options.nested_string_quote_style == NestedStringQuoteStyle::Preferred) return preferred;
    return away;
  }
  if (preferred == QuoteStyle::Preserve) return QuoteStyle::Preserve;
  const NodeList<InterpolatedStringElement> elements = interpolated_elements(part);
  switch (part.kind()) {
    case StringPartKind::TString:
      // There is no version test for t-strings, as their syntax is newer than 3.12.
      if (any_spec_has_opposite_quote(elements, flags, context)) return QuoteStyle::Preserve;
      break;
    case StringPartKind::FString:
      // Before 3.12 a nested string cannot reuse the outer quote, so a debug field that already
      // holds the opposite quote, or a nested triple-quoted string with its own quote in its text,
      // pins the outer quote.
      if (!pep701 && (debug_expression_has_opposite_quote(elements, flags, context.source) ||
                      nested_triple_string_has_quote(elements, context))) {
        return QuoteStyle::Preserve;
      }
      if (any_spec_has_opposite_quote(elements, flags, context)) return QuoteStyle::Preserve;
      break;
    default: break;
  }
  // Triple-quoted parts ignore the requested and configured style, apart from Preserve, which has
  // already returned above.
  if (flags.triple_quoted()) return context.docstring_quote == 1 ? QuoteStyle::Single : QuoteStyle::Double;
  return preferred;
}

QuoteProfile quote_profile_of_text(std::string_view text, AnyStringFlags flags, Quote preferred) {
  QuoteProfile profile;
  profile.source_quote = flags.quote_style();
  const char q = quote_char(preferred);
  const size_t n = text.size();
  if (is_raw(flags)) {
    profile.kind = QuoteProfile::Kind::Raw;
    const bool triple = flags.triple_quoted();
    for (size_t i = 0; i < n; ++i) {
      // Even in a raw string a quote after a backslash does not end the literal, so the pair is
      // skipped.
      if (text[i] == '\\') {
        ++i;
        continue;
      }
      if (text[i] != q) continue;
      // In a single-quoted raw part one bare preferred quote is enough to block. In a
      // triple-quoted one it blocks at the very end, where it would run into the closing quotes.
      if (!triple || i + 1 == n) {
        profile.blocks_preferred = true;
        return profile;
      }
      if (text[i + 1] == q) {
        i += 1;
        // Two quotes in a row block only if a third follows or the text ends there: `a""b` is
        // fine, `a""` and `a"""b` are not.
        if (i + 1 == n || text[i + 1] == q) {
          profile.blocks_preferred = true;
          return profile;
        }
      }
    }
    return profile;
  }
  if (flags.triple_quoted()) {
    profile.kind = QuoteProfile::Kind::Triple;
    for (size_t i = 0; i < n; ++i) {
      if (text[i] == '\\') {
        if (i + 1 < n && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
        continue;
      }
      if (text[i] != q) continue;
      // The preferred quote blocks as the last character, as a pair at the end, or as a run of
      // three; `a"b` and `a""b` pass.
      if (i + 1 == n || (text[i + 1] == q && (i + 2 == n || text[i + 2] == q))) {
        profile.blocks_preferred = true;
        return profile;
      }
    }
    return profile;
  }
  profile.kind = QuoteProfile::Kind::Regular;
  // Quotes are counted whether or not a backslash stands before them, so `\'` adds one to the
  // single count.
  for (const char c : text) {
    if (c == '\'') ++profile.single_count;
    if (c == '"') ++profile.double_count;
  }
  return profile;
}

void merge_quote_profiles(QuoteProfile& into, const QuoteProfile& other) {
  // The kind follows from the flags alone, so pieces of one part agree; a mismatch means profiles
  // of different parts were mixed.
  if (into.kind != other.kind) {
    throw zarvo::support::InternalFailure("Merge to succeed because all parts have the same flags");
  }
  into.single_count += other.single_count;
  into.double_count += other.double_count;
  into.blocks_preferred = into.blocks_preferred || other.blocks_preferred;
}

QuoteProfile quote_profile_of_part(StringPart part, const PythonFormatContext& context, Quote preferred) {
  const AnyStringFlags flags = string_part_flags(part);
  if (part.kind() == StringPartKind::String || part.kind() == StringPartKind::Bytes) {
    return quote_profile_of_text(string_part_content_range(part).slice(context.source), flags, preferred);
  }
  // Profiling an empty text yields the right kind and source quote with zero counts. Merging never
  // copies the source quote, so it has to be set here.
  QuoteProfile profile = quote_profile_of_text({}, flags, preferred);
  merge_element_profiles(profile, interpolated_elements(part), flags, context, preferred);
  return profile;
}

Quote quote_from_profile(const QuoteProfile& profile, Quote preferred) {
  if (profile.kind != QuoteProfile::Kind::Regular) return profile.blocks_preferred ? profile.source_quote : preferred;
  // The rarer quote wins: `it's` has one single and no double, giving Double even if Single is
  // preferred. With one of each, the preferred quote stays.
  if (profile.single_count < profile.double_count) return Quote::Single;
  if (profile.single_count > profile.double_count) return Quote::Double;
  return preferred;
}

QuoteChoice choose_quotes(const PythonFormatContext& context, RequestedQuote requested, StringPart part) {
  const TextRange content = string_part_content_range(part);
  const std::string_view text = content.slice(context.source);
  QuoteChoice choice;
  // The offset is set even when the quote is kept, since escapes and line endings may still need
  // rewriting.
  if (const size_t at = text.find_first_of("\\\"'\r"); at != std::string_view::npos) {
    choice.offset = static_cast<uint32_t>(at);
  }
  const AnyStringFlags flags = string_part_flags(part);
  choice.flags = flags;
  const QuoteStyle style = preferred_quote(context, requested, part);
  if (style == QuoteStyle::Preserve) return choice;
  const Quote wanted = quote_of(style);
  Quote quote = wanted;
  if (choice.offset) {
    // For a plain part, nothing before the offset is a quote or backslash, so starting there loses
    // no count and splits no escape pair.
    const QuoteProfile profile = part.kind() == StringPartKind::FString || part.kind() == StringPartKind::TString
                                     ? quote_profile_of_part(part, context, wanted)
                                     : quote_profile_of_text(text.substr(*choice.offset), flags, wanted);
    quote = quote_from_profile(profile, wanted);
  }
  // Before 3.12 the strings inside a nested field keep their quotes, so a
  // part inside a field must not take a quote its fields already use.
  if (quote != flags.quote_style() && !context.interpolated_string_state.is_outside() &&
      !context.options.target_at_least_3_12() &&
      fields_hold_quote(interpolated_elements(part), quote_char(quote), context.source)) {
    quote = flags.quote_style();
  }
  if (quote != flags.quote_style() && context.interpolated_string_state.is_outside() &&
      !context.options.target_at_least_3_12() &&
      spec_fields_hold_quote(interpolated_elements(part), quote_char(quote), context.source)) {
    quote = flags.quote_style();
  }
  // Only the quote bit changes; raw, triple and prefix bits are carried over.
  choice.flags = with_quote(flags, quote);
  return choice;
}

}  // namespace vesk::python_formatter
