#include "i18n/compiler/graph/lowering.hpp"

#include <array>
#include <set>

#include "i18n/artifact/shared_checks.hpp"
#include "i18n/compiler/graph/output_lookups.hpp"
#include "i18n/compiler/locating.hpp"
#include "i18n/runtime/fluent_functions.hpp"
#include "support/internal_failure.hpp"
#include "support/sha256.hpp"

namespace zarvo::i18n {

namespace {

using Kind = fluent::InlineExpression::Kind;

constexpr std::string_view kContinuationIndent = "    ";
constexpr std::array<std::string_view, 6> kPluralCategories = {"zero", "one", "two", "few", "many", "other"};

I18nError located(std::string_view code, std::string message, const CatalogSpec& catalog, Span span,
                  std::string_view message_id) {
  I18nError error = at_source_span(make_i18n_error(code, std::move(message)), catalog, span.start, span.end);
  return with_message_id(std::move(error), message_id);
}

Span key_span(const fluent::VariantKey& key) { return {key.value.start(), key.value.end()}; }

bool at_line_start(const LoweredText& out) { return !out.text.empty() && out.text.back() == '\n'; }

// Appends authored text so that the runtime reads it back unchanged inside
// one entry: a continuation line with content starts with the entry's
// indentation, and the author's own leading blanks on it become a string
// literal (the runtime's dedent would drop them). Blank lines stay empty.
void append_text(LoweredText& out, std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (at_line_start(out) && text[i] != '\n' && !text.substr(i).starts_with("\r\n")) {
      out.text += kContinuationIndent;
      size_t blanks = text.find_first_not_of(' ', i);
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
    size_t stop = line_end == std::string_view::npos ? text.size() : line_end + 1;
    out.text += text.substr(i, stop - i);
    i = stop;
  }
}

bool is_profile_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string exact_id(std::string_view canonical) { return "exact-" + support::sha256_hex(canonical); }

struct Lowering {
  const PublicOutput& output;
  size_t definition;
  const TranslationCandidate& candidate;
  const CatalogGraph& graph;
  const Contract& types;

  const CatalogDefinition& catalog() const { return graph.definitions[definition]; }
  I18nError fail(std::string_view code, std::string message, Span span) const {
    return located(code, std::move(message), catalog(), span, output.message);
  }
  LoweringResult message(const fluent::Pattern& pattern) const {
    return lower_message(pattern, output, definition, candidate, graph, types);
  }
  LoweringResult placeable(const fluent::Expression& expression) const {
    if (expression.is_select()) {
      return lower_selector(expression.inline_expression, expression.variants, output, definition, candidate, graph,
                            types);
    }
    return lower_expression(expression.inline_expression, output, definition, candidate, graph, types);
  }

  LoweringResult function(const fluent::InlineExpression& call, Span span) const {
    std::string name(call.value.text());
    if (name != "NUMBER" && name != "DATETIME") {
      return fail("I18N_FUNCTION_UNSUPPORTED", "authored function " + name + " is not supported", span);
    }
    support::check_invariant(call.arguments != nullptr, "function call without arguments");
    const auto& positional = call.arguments->positional;
    const auto& named = call.arguments->named;
    if (positional.size() != 1 || positional[0].kind != Kind::kVariableReference) {
      return fail("I18N_FORMAT_OPERAND", name + " requires exactly one variable operand", span);
    }
    std::string variable(positional[0].value.text());
    auto type = types.find(variable);
    bool accepted = type != types.end() && (name == "NUMBER" ? type->second == "int" || type->second == "Decimal"
                                                              : type->second == "datetime");
    if (!accepted) {
      std::string shown = type == types.end() ? "None" : "Some(" + quoted(type->second) + ")";
      return fail("I18N_FORMAT_TYPE", name + " cannot format $" + variable + " with type " + shown, span);
    }
    if (named.size() != 1) {
      return fail("I18N_FORMAT_PROFILE", name + " requires one literal profile and no other options", span);
    }
    if (named[0].name.name.text() != "profile") {
      return fail("I18N_FORMAT_PROFILE", name + " requires a literal profile", span);
    }
    if (named[0].value.kind != Kind::kStringLiteral) {
      return fail("I18N_FORMAT_PROFILE", name + " profile must be a string literal", span);
    }
    std::string profile(named[0].value.value.text());
    if (!is_profile_name(profile)) {
      return fail("I18N_FORMAT_PROFILE", "invalid formatter profile " + quoted(profile), span);
    }
    LoweredText out;
    push_operation(out, name + "($" + variable + ", profile: \"" + profile + "\")",
                   name == "NUMBER" ? "number" : "datetime", profile, span.start, span.end);
    return out;
  }
};

}  // namespace

void push_operation(LoweredText& target, std::string_view rewrite, std::string_view kind,
                    std::optional<std::string> detail, uint64_t authored_start, uint64_t authored_end) {
  uint64_t start = target.text.size();
  target.text += rewrite;
  target.operations.push_back(
      LoweredOperation{std::move(detail), kind, authored_start, authored_end, start, start + rewrite.size()});
}

void append_lowered(LoweredText& target, LoweredText piece) {
  uint64_t shift = target.text.size();
  target.text += piece.text;
  for (auto& operation : piece.operations) {
    operation.generated_start += shift;
    operation.generated_end += shift;
    target.operations.push_back(std::move(operation));
  }
}

I18nError check_exact_selector_value(const fluent::VariantKey& key, const CatalogSpec& catalog,
                                     std::string_view message) {
  return located("I18N_EXACT_SELECTOR_VALUE",
                 "exact selector value " + quoted(key.value.text()) + " is not canonical numeric input", catalog,
                 key_span(key), message);
}

LoweringResult lower_message(const fluent::Pattern& pattern, const PublicOutput& output, size_t definition,
                             const TranslationCandidate& candidate, const CatalogGraph& graph, const Contract& types) {
  Lowering lowering{output, definition, candidate, graph, types};
  LoweredText out;
  // Room for a usual entry, so the text and its operations are not grown
  // a piece at a time.
  out.text.reserve(128);
  out.operations.reserve(4);
  for (const auto& element : pattern.elements) {
    if (element.is_text) {
      std::string_view text = element.text.text();
      if (contains_bidi_control(text)) {
        return lowering.fail("I18N_BIDI_CONTROL_CATALOG",
                             "decoded catalog text contains a prohibited bidi-control character",
                             Span{element.text.start(), element.text.end()});
      }
      append_text(out, text);
      continue;
    }
    support::check_invariant(element.expression != nullptr, "placeable without an expression");
    if (at_line_start(out)) out.text += kContinuationIndent;
    out.text += "{ ";
    auto piece = lowering.placeable(*element.expression);
    if (auto* error = std::get_if<I18nError>(&piece)) return std::move(*error);
    append_lowered(out, std::move(std::get<LoweredText>(piece)));
    out.text += " }";
  }
  return out;
}

LoweringResult lower_expression(const fluent::InlineExpression& expression, const PublicOutput& output,
                                size_t definition, const TranslationCandidate& candidate, const CatalogGraph& graph,
                                const Contract& types) {
  Lowering lowering{output, definition, candidate, graph, types};
  auto located_span = locate_operation(expression, lowering.catalog().source);
  if (auto* error = std::get_if<I18nError>(&located_span)) return std::move(*error);
  Span span = std::get<Span>(located_span);
  LoweredText out;
  switch (expression.kind) {
    case Kind::kStringLiteral:
      if (string_literal_has_bidi(expression.value.text())) {
        return lowering.fail("I18N_BIDI_CONTROL_CATALOG",
                             "decoded Fluent string contains a prohibited bidi-control character", span);
      }
      out.text = "\"" + std::string(expression.value.text()) + "\"";
      return out;
    case Kind::kNumberLiteral:
      out.text = std::string(expression.value.text());
      return out;
    case Kind::kVariableReference: {
      std::string name(expression.value.text());
      auto type = types.find(name);
      if (type == types.end()) return make_i18n_error("I18N_INTERNAL_CONTRACT", "no source type for $" + name);
      if (type->second == "str" || type->second == "scalar") {
        push_operation(out, "ZARVO_TEXT($" + name + ")", "scalar", name, span.start, span.end);
      } else if (type->second == "Slot") {
        push_operation(out, "SLOT($" + name + ")", "slot", name, span.start, span.end);
      } else {
        return lowering.fail("I18N_FORMAT_REQUIRED",
                             "$" + name + " has type " + type->second + " and must use NUMBER or DATETIME", span);
      }
      return out;
    }
    case Kind::kFunctionReference:
      return lowering.function(expression, span);
    case Kind::kMessageReference: {
      PublicOutput reference{std::string(expression.value.text()), std::nullopt};
      if (expression.attribute) reference.attribute = std::string(expression.attribute->name.text());
      auto found = candidate.messages.find(reference);
      if (found == candidate.messages.end()) {
        return make_i18n_error("I18N_INTERNAL_GRAPH",
                               "linked graph omitted public reference " + quoted(output_id_text(reference)));
      }
      push_operation(out, message_internal_id(candidate.bundle_locale, reference, graph.definitions[found->second]),
                     "public-reference", output_id_text(reference), span.start, span.end);
      return out;
    }
    case Kind::kTermReference: {
      if (expression.attribute || expression.arguments != nullptr) {
        return lowering.fail("I18N_PHASE0_SUBSET_EXPRESSION",
                             "term attributes and term arguments are outside this compiler slice", span);
      }
      std::string term(expression.value.text());
      push_operation(out, term_internal_id(candidate.bundle_locale, term, lowering.catalog()), "private-term",
                     "-" + term, span.start, span.end);
      return out;
    }
    case Kind::kPlaceable: {
      support::check_invariant(expression.expression != nullptr, "placeable without an expression");
      out.text = "{ ";
      auto piece = lowering.placeable(*expression.expression);
      if (auto* error = std::get_if<I18nError>(&piece)) return std::move(*error);
      append_lowered(out, std::move(std::get<LoweredText>(piece)));
      out.text += " }";
      return out;
    }
  }
  support::check_invariant(false, "unknown expression kind");
  return out;
}

LoweringResult lower_selector(const fluent::InlineExpression& selector, const std::vector<fluent::Variant>& variants,
                              const PublicOutput& output, size_t definition, const TranslationCandidate& candidate,
                              const CatalogGraph& graph, const Contract& types) {
  Lowering lowering{output, definition, candidate, graph, types};
  auto located_span = locate_operation(selector, lowering.catalog().source);
  if (auto* error = std::get_if<I18nError>(&located_span)) return std::move(*error);
  Span span = std::get<Span>(located_span);

  std::set<std::string_view> names;
  for (const auto& variant : variants) {
    if (variant.key.is_number) continue;
    if (!names.insert(variant.key.value.text()).second) {
      return lowering.fail("I18N_SELECTOR_VARIANT_DUPLICATE",
                           "selector variant " + quoted(variant.key.value.text()) + " is declared more than once",
                           key_span(variant.key));
    }
  }

  std::string variable;
  bool ordinal = false;
  if (selector.kind == Kind::kVariableReference) {
    variable = std::string(selector.value.text());
  } else if (selector.kind == Kind::kFunctionReference && selector.value.text() == "NUMBER") {
    const auto* arguments = selector.arguments.get();
    if (arguments == nullptr || arguments->positional.size() != 1 ||
        arguments->positional[0].kind != Kind::kVariableReference) {
      return lowering.fail("I18N_ORDINAL_SELECTOR", "ordinal selector requires exactly one variable", span);
    }
    const auto& named = arguments->named;
    if (named.size() != 1 || named[0].name.name.text() != "type" || named[0].value.kind != Kind::kStringLiteral ||
        named[0].value.value.text() != "ordinal") {
      return lowering.fail("I18N_SELECTOR_UNSUPPORTED",
                           "NUMBER selector must use the literal option type: \"ordinal\"", span);
    }
    variable = std::string(arguments->positional[0].value.text());
    ordinal = true;
  } else {
    return lowering.fail("I18N_SELECTOR_UNSUPPORTED",
                         "selector must be a numeric variable or NUMBER($value, type: \"ordinal\")", span);
  }

  auto type = types.find(variable);
  bool numeric = type != types.end() && (type->second == "int" || type->second == "Decimal");
  bool string_selector = !ordinal && type != types.end() && type->second == "str";
  if (!numeric && !string_selector) {
    return lowering.fail("I18N_SELECTOR_TYPE", "selector $" + variable + " must have type int or Decimal", span);
  }

  LoweredText out;
  if (string_selector) {
    for (const auto& variant : variants) {
      if (variant.key.is_number) {
        return lowering.fail("I18N_STRING_SELECTOR_NUMBER_VARIANT",
                             "string selector $" + variable + " cannot use numeric variants", span);
      }
    }
    out.text = "$" + variable + " ->";
  } else {
    std::vector<std::pair<std::string, std::string>> exact;
    for (const auto& variant : variants) {
      if (!variant.key.is_number) continue;
      auto canonical = canonical_exact_value(variant.key.value.text());
      if (!canonical) return check_exact_selector_value(variant.key, lowering.catalog(), output.message);
      for (const auto& [value, id] : exact) {
        if (value == *canonical) {
          return lowering.fail("I18N_EXACT_SELECTOR_DUPLICATE",
                               "exact selector value " + quoted(*canonical) + " is declared more than once",
                               key_span(variant.key));
        }
      }
      std::string id = exact_id(*canonical);
      exact.emplace_back(std::move(*canonical), std::move(id));
    }
    for (const auto& variant : variants) {
      if (variant.key.is_number) continue;
      std::string_view name = variant.key.value.text();
      if (std::find(kPluralCategories.begin(), kPluralCategories.end(), name) == kPluralCategories.end()) {
        return lowering.fail("I18N_SELECTOR_VARIANT", "unsupported plural category " + quoted(name),
                             key_span(variant.key));
      }
    }
    std::string call = "ZARVO_PLURAL($" + variable;
    std::optional<std::string> detail;
    if (!exact.empty()) {
      call += ", exact: \"";
      detail.emplace();
      for (size_t i = 0; i < exact.size(); ++i) {
        if (i > 0) {
          call += ',';
          *detail += ',';
        }
        call += exact[i].first + ":" + exact[i].second;
        *detail += exact[i].first;
      }
      call += '"';
    }
    if (ordinal) call += ", mode: \"ordinal\"";
    call += ')';
    push_operation(out, call, ordinal ? "ordinal-selector" : "plural-selector", std::move(detail), span.start,
                   span.end);
    out.text += " ->";
  }

  for (const auto& variant : variants) {
    out.text += "\n";
    out.text += kContinuationIndent;
    if (variant.is_default) out.text += '*';
    out.text += '[';
    if (variant.key.is_number) {
      auto canonical = canonical_exact_value(variant.key.value.text());
      support::check_invariant(canonical.has_value(), "numeric key lost its canonical value");
      out.text += exact_id(*canonical);
    } else {
      out.text += variant.key.value.text();
    }
    out.text += "] ";
    auto piece = lowering.message(variant.value);
    if (auto* error = std::get_if<I18nError>(&piece)) return std::move(*error);
    append_lowered(out, std::move(std::get<LoweredText>(piece)));
  }
  out.text += "\n";
  return out;
}

}  // namespace zarvo::i18n
