/*
 * Turns a checked message pattern into the text the runtime reads, with variables, calls and
 * references rewritten into the runtime's functions and internal ids. The message, placeable,
 * expression and selector steps call one another as the pattern nests, and all append to one
 * LoweredText, so offsets recorded for operations are final when written. Each operation pairs its
 * authored span with its generated range. Types come from the contract and referenced messages
 * from the candidate's selection. The first failure ends the lowering and leaves the text written
 * so far in place.
 */
#include "i18n/compiler/graph/lowering.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory_resource>
#include <set>
#include <unordered_set>

#include "i18n/artifact/shared_checks.hpp"
#include "i18n/compiler/graph/output_lookups.hpp"
#include "i18n/compiler/locating.hpp"
#include "i18n/runtime/fluent_functions.hpp"
#include "support/internal_failure.hpp"
#include "support/sha256.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::i18n {

namespace {

using Kind = fluent::InlineExpression::Kind;

// Begins continuation lines of text, placeables that open a line, and variant lines.
constexpr std::string_view kContinuationIndent = "    ";
// The names a numeric select may use as keys; a select on a string is not held to them.
constexpr std::array<std::string_view, 6> kPluralCategories = {"zero", "one", "two", "few", "many", "other"};

I18nError located(std::string_view code, std::string message, const CatalogSpec& catalog, Span span,
                  std::string_view message_id) {
  I18nError error = at_source_span(make_i18n_error(code, std::move(message)), catalog, span.start, span.end);
  return with_message_id(std::move(error), message_id);
}

Span key_span(const fluent::VariantKey& key) { return {key.value.start(), key.value.end()}; }

// Empty text does not count as a line start: the beginning of a pattern is handled by
// append_text()'s `pattern_start` instead.
bool at_line_start(const LoweredText& out) { return !out.text.empty() && out.text.back() == '\n'; }

// Appends authored text so that the runtime reads it back unchanged inside
// one entry: a continuation line with content starts with the entry's
// indentation, and the author's own leading blanks on it become a string
// literal (the runtime's dedent would drop them). Blank lines stay empty.
// So do the blanks a pattern begins with (`pattern_start`): its first line
// follows "= " or "] ", where the runtime reads no blank as text.
void append_text(LoweredText& out, std::string_view text, bool pattern_start) {
  size_t i = 0;
  // Each pass takes either one run of blanks or the rest of one line with its newline, so the
  // line-start test is made afresh for every line.
  while (i < text.size()) {
    const bool line_start = at_line_start(out) && text[i] != '\n' && !text.substr(i).starts_with("\r\n");
    if (line_start || (pattern_start && i == 0)) {
      // After a newline, "  foo" becomes the indentation, then { "  " }, then foo. The next pass
      // finds "}" at the end of the text, so foo gets no second indentation.
      if (line_start) out.text += kContinuationIndent;
      size_t blanks = text.find_first_not_of(' ', i);
      // Blanks that run to the end of the text all go into the literal.
      if (blanks == std::string_view::npos) blanks = text.size();
      if (blanks > i) {
        out.text += "{ \"";
        out.text += text.substr(i, blanks - i);
        out.text += "\" }";
        i = blanks;
        continue;
      }
    }
    size_t line_end = text.find('\n', i);
    // The newline goes with its line, which is how the next pass, or the next element, knows it is
    // at a line start.
    size_t stop = line_end == std::string_view::npos ? text.size() : line_end + 1;
    out.text += text.substr(i, stop - i);
    i = stop;
  }
}

// The name is later written between quotes without escaping, so the accepted characters must leave
// out the quote and the backslash.
bool is_profile_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// "exact-" and the SHA-256 of the canonical value as hex.
void append_exact_id(std::string& out, const support::Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "exact-";
  // High half first, so 0xAF gives "af"; with its 32 bytes the id has 64 hex digits after the
  // prefix.
  for (uint8_t byte : digest) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
}

// A numeric key's canonical value and the digest its id is written from.
struct ExactKey {
  std::string value;
  support::Sha256Digest digest;
};

// Every piece is appended straight to one text (a nested piece starts
// after "{ " or "] ", never at a line start, so it reads the text's end as
// it would read its own), and operations are recorded at their final
// offsets: lowering an entry allocates nothing per piece.
struct Lowering {
  // Apart from the definition number these refer to the caller's objects, so a Lowering must not
  // outlive the call. It is filled by position, so reordering the members breaks the functions at
  // the end.
  const PublicOutput& output;
  size_t definition;
  const TranslationCandidate& candidate;
  const CatalogGraph& graph;
  const Contract& types;
  LoweredText& out;

  const CatalogDefinition& catalog() const { return graph.definitions[definition]; }
  I18nError fail(std::string_view code, std::string message, Span span) const {
    return located(code, std::move(message), catalog(), span, output.message);
  }
  // Records the operation over what was appended since `start`.
  void record(size_t start, std::string_view kind, std::optional<std::string> detail, Span span) const {
    out.operations.push_back(LoweredOperation{std::move(detail), kind, span.start, span.end, start, out.text.size()});
  }

  std::optional<I18nError> message(const fluent::Pattern& pattern) const;
  std::optional<I18nError> expression(const fluent::InlineExpression& expression) const;
  std::optional<I18nError> selector(const fluent::InlineExpression& selector,
                                    const fluent::NodeList<fluent::Variant>& variants) const;
  // The surrounding braces are the caller's, because a placeable inside another one needs its own
  // pair.
  std::optional<I18nError> placeable(const fluent::Expression& expression) const {
    if (expression.is_select()) return selector(expression.inline_expression, expression.variants);
    return this->expression(expression.inline_expression);
  }

  // All checks come before the first append, so a refused call leaves no partial text of its own.
  std::optional<I18nError> function(const fluent::InlineExpression& call, Span span) const {
    const std::string_view name = call.value.text();
    if (name != "NUMBER" && name != "DATETIME") {
      return fail("I18N_FUNCTION_UNSUPPORTED", "authored function " + std::string(name) + " is not supported", span);
    }
    support::check_invariant(call.arguments != nullptr, "function call without arguments");
    const auto& positional = call.arguments->positional;
    const auto& named = call.arguments->named;
    // The operand must be a plain variable because its type is looked up by name; a literal or a
    // nested call has no entry in the contract.
    if (positional.size() != 1 || positional[0].kind != Kind::kVariableReference) {
      return fail("I18N_FORMAT_OPERAND", std::string(name) + " requires exactly one variable operand", span);
    }
    const std::string_view variable = positional[0].value.text();
    auto type = types.find(variable);
    // NUMBER takes int and Decimal, DATETIME takes datetime. A variable the contract lacks is
    // refused as well and shown as "None".
    bool accepted = type != types.end() && (name == "NUMBER" ? type->second == "int" || type->second == "Decimal"
                                                              : type->second == "datetime");
    if (!accepted) {
      std::string shown = type == types.end() ? "None" : "Some(" + quoted(type->second) + ")";
      return fail("I18N_FORMAT_TYPE",
                  std::string(name) + " cannot format $" + std::string(variable) + " with type " + shown, span);
    }
    if (named.size() != 1) {
      return fail("I18N_FORMAT_PROFILE", std::string(name) + " requires one literal profile and no other options",
                  span);
    }
    if (named[0].name.name.text() != "profile") {
      return fail("I18N_FORMAT_PROFILE", std::string(name) + " requires a literal profile", span);
    }
    if (named[0].value.kind != Kind::kStringLiteral) {
      return fail("I18N_FORMAT_PROFILE", std::string(name) + " profile must be a string literal", span);
    }
    const std::string_view profile = named[0].value.value.text();
    if (!is_profile_name(profile)) {
      return fail("I18N_FORMAT_PROFILE", "invalid formatter profile " + quoted(profile), span);
    }
    // The range covers the call but not the braces: with "{ " already written, NUMBER($n, profile:
    // "short") is 28 characters long and is recorded as 2 to 30.
    const size_t start = out.text.size();
    out.text += name;
    out.text += "($";
    out.text += variable;
    out.text += ", profile: \"";
    out.text += profile;
    out.text += "\")";
    record(start, name == "NUMBER" ? "number" : "datetime", std::string(profile), span);
    return std::nullopt;
  }
};

// Also lowers the value of each variant, so a pattern may be in the middle of the text and must
// not assume that the text is empty.
std::optional<I18nError> Lowering::message(const fluent::Pattern& pattern) const {
  for (const auto& element : pattern.elements) {
    // Compared by address. Text after a placeable keeps its leading blanks, as in "{ $a } b",
    // unless a newline came just before.
    const bool first = &element == &pattern.elements.front();
    if (element.is_text) {
      std::string_view text = element.text.text();
      if (contains_bidi_control(text)) {
        return fail("I18N_BIDI_CONTROL_CATALOG", "decoded catalog text contains a prohibited bidi-control character",
                    Span{element.text.start(), element.text.end()});
      }
      append_text(out, text, first);
      continue;
    }
    support::check_invariant(element.expression != nullptr, "placeable without an expression");
    // append_text() indents lines that begin with text; a line that begins with a placeable has to
    // be indented here, or the runtime would not read it as part of the entry.
    if (at_line_start(out)) out.text += kContinuationIndent;
    out.text += "{ ";
    if (auto error = placeable(*element.expression)) return error;
    out.text += " }";
  }
  return std::nullopt;
}

std::optional<I18nError> Lowering::expression(const fluent::InlineExpression& expression) const {
  // Located before the kind is known, so every failure below can point to the same span.
  auto located_span = locate_operation(expression, catalog().source);
  if (auto* error = std::get_if<I18nError>(&located_span)) return std::move(*error);
  Span span = std::get<Span>(located_span);
  switch (expression.kind) {
    case Kind::kStringLiteral:
      if (string_literal_has_bidi(expression.value.text())) {
        return fail("I18N_BIDI_CONTROL_CATALOG", "decoded Fluent string contains a prohibited bidi-control character",
                    span);
      }
      // The literal's text goes back between quotes as it stands, without new escaping.
      out.text += '"';
      out.text += expression.value.text();
      out.text += '"';
      return std::nullopt;
    case Kind::kNumberLiteral:
      out.text += expression.value.text();
      return std::nullopt;
    case Kind::kVariableReference: {
      const std::string_view name = expression.value.text();
      auto type = types.find(name);
      // The contract should cover each variable of the pattern, so a gap is reported as an
      // internal error without a source span.
      if (type == types.end()) {
        return make_i18n_error("I18N_INTERNAL_CONTRACT", "no source type for $" + std::string(name));
      }
      // "str" and "scalar" become ZARVO_TEXT, as in ZARVO_TEXT($name), and "Slot" becomes SLOT.
      // Other types, such as int or datetime, are refused because they need a formatter.
      const bool scalar = type->second == "str" || type->second == "scalar";
      if (!scalar && type->second != "Slot") {
        return fail("I18N_FORMAT_REQUIRED",
                    "$" + std::string(name) + " has type " + type->second + " and must use NUMBER or DATETIME", span);
      }
      const size_t start = out.text.size();
      out.text += scalar ? "ZARVO_TEXT($" : "SLOT($";
      out.text += name;
      out.text += ')';
      record(start, scalar ? "scalar" : "slot", std::string(name), span);
      return std::nullopt;
    }
    case Kind::kFunctionReference:
      return function(expression, span);
    case Kind::kMessageReference: {
      PublicOutput reference{std::string(expression.value.text()), std::nullopt};
      if (expression.attribute) reference.attribute = std::string(expression.attribute->name.text());
      // The candidate decides which definition supplies the message, so the internal id is built
      // from that definition and not from the one being lowered.
      std::optional<size_t> found = candidate_selection(candidate, reference);
      if (!found) {
        return make_i18n_error("I18N_INTERNAL_GRAPH",
                               "linked graph omitted public reference " + quoted(output_id_text(reference)));
      }
      const size_t start = out.text.size();
      append_message_internal_id(out.text, candidate.bundle_locale, reference, graph.definitions[*found]);
      record(start, "public-reference", output_id_text(reference), span);
      return std::nullopt;
    }
    case Kind::kTermReference: {
      if (expression.attribute || expression.arguments != nullptr) {
        return fail("I18N_PHASE0_SUBSET_EXPRESSION",
                    "term attributes and term arguments are outside this compiler slice", span);
      }
      const std::string_view term = expression.value.text();
      const size_t start = out.text.size();
      // A private term belongs to the catalog that references it, so its id is built from the
      // current definition and no selection is consulted.
      append_term_internal_id(out.text, candidate.bundle_locale, term, catalog());
      std::string detail;
      detail.reserve(term.size() + 1);
      detail += '-';
      detail += term;
      record(start, "private-term", std::move(detail), span);
      return std::nullopt;
    }
    // message() has written the outer braces already; this pair belongs to the nested placeable.
    case Kind::kPlaceable: {
      support::check_invariant(expression.expression != nullptr, "placeable without an expression");
      out.text += "{ ";
      if (auto error = placeable(*expression.expression)) return error;
      out.text += " }";
      return std::nullopt;
    }
  }
  support::check_invariant(false, "unknown expression kind");
  return std::nullopt;
}

// Checks the keys for repeats, then the selector's form and type, then the keys against that type,
// and only then writes the head and the variants. A failure before the head adds no text; one
// inside a variant's value leaves the select half written.
std::optional<I18nError> Lowering::selector(const fluent::InlineExpression& selector,
                                            const fluent::NodeList<fluent::Variant>& variants) const {
  auto located_span = locate_operation(selector, catalog().source);
  if (auto* error = std::get_if<I18nError>(&located_span)) return std::move(*error);
  Span span = std::get<Span>(located_span);

  // A usual select has a few named keys: they are compared in place; a
  // long one gets a set.
  constexpr size_t kFewKeys = 8;
  std::array<std::string_view, kFewKeys> few_names;
  size_t named = 0;
  std::set<std::string_view> names;
  // The first eight distinct names are compared in the array. The ninth copies them into the set,
  // which takes over from there while `named` stays at eight.
  auto seen_before = [&](std::string_view name) {
    if (named < kFewKeys) {
      if (std::find(few_names.begin(), few_names.begin() + named, name) != few_names.begin() + named) return true;
      few_names[named++] = name;
      return false;
    }
    if (names.empty()) names.insert(few_names.begin(), few_names.end());
    return !names.insert(name).second;
  };
  for (const auto& variant : variants) {
    // Numeric keys are compared by canonical value further down, since different spellings may
    // mean the same number.
    if (variant.key.is_number) continue;
    if (seen_before(variant.key.value.text())) {
      return fail("I18N_SELECTOR_VARIANT_DUPLICATE",
                  "selector variant " + quoted(variant.key.value.text()) + " is declared more than once",
                  key_span(variant.key));
    }
  }

  std::string_view variable;
  bool ordinal = false;
  if (selector.kind == Kind::kVariableReference) {
    variable = selector.value.text();
  } else if (selector.kind == Kind::kFunctionReference && selector.value.text() == "NUMBER") {
    const auto* arguments = selector.arguments.get();
    if (arguments == nullptr || arguments->positional.size() != 1 ||
        arguments->positional[0].kind != Kind::kVariableReference) {
      return fail("I18N_ORDINAL_SELECTOR", "ordinal selector requires exactly one variable", span);
    }
    // The sole option accepted is type: "ordinal"; a formatter profile is refused here although
    // function() requires one.
    const auto& named = arguments->named;
    if (named.size() != 1 || named[0].name.name.text() != "type" || named[0].value.kind != Kind::kStringLiteral ||
        named[0].value.value.text() != "ordinal") {
      return fail("I18N_SELECTOR_UNSUPPORTED", "NUMBER selector must use the literal option type: \"ordinal\"",
                  span);
    }
    variable = arguments->positional[0].value.text();
    ordinal = true;
  } else {
    return fail("I18N_SELECTOR_UNSUPPORTED",
                "selector must be a numeric variable or NUMBER($value, type: \"ordinal\")", span);
  }

  auto type = types.find(variable);
  // The remaining types cannot select, "scalar" included, so a variable without a declared type
  // has to be declared before it can drive a select. With the ordinal form "str" is refused too.
  bool numeric = type != types.end() && (type->second == "int" || type->second == "Decimal");
  bool string_selector = !ordinal && type != types.end() && type->second == "str";
  if (!numeric && !string_selector) {
    return fail("I18N_SELECTOR_TYPE", "selector $" + std::string(variable) + " must have type int or Decimal", span);
  }

  // The exact values of the numeric keys, in variant order, with their
  // digests; a usual select's fit in the buffer.
  std::array<std::byte, 512> exact_buffer;
  // Declared after the buffer and before the vector, so it is destroyed between them. Only the
  // vector's storage comes from it; the key strings allocate for themselves.
  std::pmr::monotonic_buffer_resource exact_memory(exact_buffer.data(), exact_buffer.size());
  std::pmr::vector<ExactKey> exact(&exact_memory);
  if (string_selector) {
    for (const auto& variant : variants) {
      if (variant.key.is_number) {
        return fail("I18N_STRING_SELECTOR_NUMBER_VARIANT",
                    "string selector $" + std::string(variable) + " cannot use numeric variants", span);
      }
    }
    // A string select keeps its plain variable and records no operation.
    out.text += '$';
    out.text += variable;
    out.text += " ->";
  } else {
    // Two keys are the same value when their canonical texts are equal. A
    // usual select's few values are compared in place; past kFewKeys they
    // go into a set of views of the canonical texts, which stay put because
    // `exact` is reserved for every numeric key up front.
    exact.reserve(static_cast<size_t>(
        std::count_if(variants.begin(), variants.end(), [](const fluent::Variant& v) { return v.key.is_number; })));
    support::TextViewSet exact_values;
    for (const auto& variant : variants) {
      if (!variant.key.is_number) continue;
      auto canonical = canonical_exact_value(variant.key.value.text());
      if (!canonical) return check_exact_selector_value(variant.key, catalog(), output.message);
      bool duplicate = false;
      if (exact.size() < kFewKeys) {
        duplicate = std::any_of(exact.begin(), exact.end(),
                                [&](const ExactKey& known) { return known.value == *canonical; });
      } else {
        // First reached with eight values in `exact`: those fill the set, and later values join it
        // one at a time after their push.
        if (exact_values.empty()) {
          exact_values.reserve(exact.capacity());
          for (const ExactKey& known : exact) exact_values.insert(known.value);
        }
        duplicate = exact_values.contains(*canonical);
      }
      if (duplicate) {
        return fail("I18N_EXACT_SELECTOR_DUPLICATE",
                    "exact selector value " + quoted(*canonical) + " is declared more than once",
                    key_span(variant.key));
      }
      // Taken before the canonical text is moved into `exact`.
      const support::Sha256Digest digest = support::sha256_digest(*canonical);
      exact.push_back(ExactKey{std::move(*canonical), digest});
      // The view must be of the stored string, because `canonical` has been moved from.
      if (!exact_values.empty()) exact_values.insert(exact.back().value);
    }
    for (const auto& variant : variants) {
      if (variant.key.is_number) continue;
      std::string_view name = variant.key.value.text();
      if (std::find(kPluralCategories.begin(), kPluralCategories.end(), name) == kPluralCategories.end()) {
        return fail("I18N_SELECTOR_VARIANT", "unsupported plural category " + quoted(name), key_span(variant.key));
      }
    }
    const size_t start = out.text.size();
    out.text += "ZARVO_PLURAL($";
    out.text += variable;
    std::optional<std::string> detail;
    // Without numeric keys the option is left out and the recorded detail stays absent, not empty.
    if (!exact.empty()) {
      out.text += ", exact: \"";
      detail.emplace();
      // Canonical values 0 and 5 are written as 0:exact-...,5:exact-... with their full digests,
      // while the detail is "0,5".
      for (size_t i = 0; i < exact.size(); ++i) {
        if (i > 0) {
          out.text += ',';
          *detail += ',';
        }
        out.text += exact[i].value;
        out.text += ':';
        append_exact_id(out.text, exact[i].digest);
        *detail += exact[i].value;
      }
      out.text += '"';
    }
    if (ordinal) out.text += ", mode: \"ordinal\"";
    out.text += ')';
    // Recorded before the arrow is written, so the range ends at the closing parenthesis.
    record(start, ordinal ? "ordinal-selector" : "plural-selector", std::move(detail), span);
    out.text += " ->";
  }

  size_t numbered = 0;  // numeric keys written so far
  for (const auto& variant : variants) {
    out.text += "\n";
    out.text += kContinuationIndent;
    if (variant.is_default) out.text += '*';
    out.text += '[';
    if (variant.key.is_number) {
      support::check_invariant(numbered < exact.size(), "numeric key lost its canonical value");
      // `exact` was filled in variant order, so counting the numeric keys again finds the right
      // digest. A string select has refused numeric keys, so it does not come here.
      append_exact_id(out.text, exact[numbered++].digest);
    } else {
      out.text += variant.key.value.text();
    }
    out.text += "] ";
    // The value starts after "] ", which is why message() turns its leading blanks into a literal.
    if (auto error = message(variant.value)) return error;
  }
  // Puts the " }" that the caller appends on a line of its own, after the last variant.
  out.text += "\n";
  return std::nullopt;
}

}  // namespace

// Start and end are taken around the rewrite: on a text of 10 characters, a rewrite of 4 is
// recorded as 10 to 14.
void push_operation(LoweredText& target, std::string_view rewrite, std::string_view kind,
                    std::optional<std::string> detail, uint64_t authored_start, uint64_t authored_end) {
  uint64_t start = target.text.size();
  target.text += rewrite;
  target.operations.push_back(
      LoweredOperation{std::move(detail), kind, authored_start, authored_end, start, start + rewrite.size()});
}

void append_lowered(LoweredText& target, LoweredText piece) {
  // Must be read before the text is appended. With 10 characters in the target, a piece's
  // operation at 2 to 6 moves to 12 to 16; authored offsets refer to the source and stay as they
  // are.
  uint64_t shift = target.text.size();
  target.text += piece.text;
  for (auto& operation : piece.operations) {
    operation.generated_start += shift;
    operation.generated_end += shift;
    target.operations.push_back(std::move(operation));
  }
}

// Makes the error without testing the value: the caller must have found already that it has no
// canonical form.
I18nError check_exact_selector_value(const fluent::VariantKey& key, const CatalogSpec& catalog,
                                     std::string_view message) {
  return located("I18N_EXACT_SELECTOR_VALUE",
                 "exact selector value " + quoted(key.value.text()) + " is not canonical numeric input", catalog,
                 key_span(key), message);
}

// Appends after whatever `out` holds. On an error the part already written and its operations stay
// there, so the caller must discard or cut them back.
std::optional<I18nError> lower_message_into(LoweredText& out, const fluent::Pattern& pattern,
                                            const PublicOutput& output, size_t definition,
                                            const TranslationCandidate& candidate, const CatalogGraph& graph,
                                            const Contract& types) {
  return Lowering{output, definition, candidate, graph, types, out}.message(pattern);
}

// Starts from an empty text, so offsets count from the message's own beginning, and a failure
// drops the partial text.
LoweringResult lower_message(const fluent::Pattern& pattern, const PublicOutput& output, size_t definition,
                             const TranslationCandidate& candidate, const CatalogGraph& graph, const Contract& types) {
  LoweredText out;
  if (auto error = lower_message_into(out, pattern, output, definition, candidate, graph, types)) {
    return std::move(*error);
  }
  return out;
}

// Lowers one expression without the surrounding braces, which message() or a nested placeable
// would add.
LoweringResult lower_expression(const fluent::InlineExpression& expression, const PublicOutput& output,
                                size_t definition, const TranslationCandidate& candidate, const CatalogGraph& graph,
                                const Contract& types) {
  LoweredText out;
  if (auto error = Lowering{output, definition, candidate, graph, types, out}.expression(expression)) {
    return std::move(*error);
  }
  return out;
}

// The result runs from the selector's head to the newline after the last variant, again without
// braces.
LoweringResult lower_selector(const fluent::InlineExpression& selector,
                              const fluent::NodeList<fluent::Variant>& variants, const PublicOutput& output,
                              size_t definition, const TranslationCandidate& candidate, const CatalogGraph& graph,
                              const Contract& types) {
  LoweredText out;
  if (auto error = Lowering{output, definition, candidate, graph, types, out}.selector(selector, variants)) {
    return std::move(*error);
  }
  return out;
}

}  // namespace zarvo::i18n
