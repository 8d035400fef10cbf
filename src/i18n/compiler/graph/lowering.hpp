// Lowering one authored pattern into runtime Fluent text: variables placed
// as text go through ZARVO_TEXT or SLOT, NUMBER keeps its literal profile,
// numeric selectors become ZARVO_PLURAL with their exact values, and
// message and term references become internal ids. Each rewrite records an
// operation (kind, detail, authored and generated ranges) for source maps.
//
// The text is always one runtime entry value: after a line feed, a
// continuation line starts with four spaces, and blanks that start a
// continuation line are kept as a string-literal placeable, so the runtime
// parser reads the entry back as exactly this pattern. Blank lines stay
// empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "i18n/compiler/graph/candidates.hpp"

namespace zarvo::i18n {

struct LoweredOperation {
  std::optional<std::string> detail;
  std::string_view kind;  // "scalar", "slot", "number", "datetime", "public-reference",
                          // "private-term", "plural-selector" or "ordinal-selector"
  uint64_t authored_start = 0;
  uint64_t authored_end = 0;
  uint64_t generated_start = 0;  // in the text of the LoweredText that holds it
  uint64_t generated_end = 0;
  bool operator==(const LoweredOperation&) const = default;
};

struct LoweredText {
  std::string text;
  std::vector<LoweredOperation> operations;
};

using LoweringResult = std::variant<LoweredText, I18nError>;

// `definition` holds the pattern (for a private term: the term's catalog);
// `types` are the output's contract (empty for a term).
LoweringResult lower_message(const fluent::Pattern& pattern, const PublicOutput& output, size_t definition,
                             const TranslationCandidate& candidate, const CatalogGraph& graph, const Contract& types);
// The same, appended to `out` (its operations at their offsets in
// `out.text`); on failure `out` holds a part of it.
std::optional<I18nError> lower_message_into(LoweredText& out, const fluent::Pattern& pattern,
                                            const PublicOutput& output, size_t definition,
                                            const TranslationCandidate& candidate, const CatalogGraph& graph,
                                            const Contract& types);
LoweringResult lower_expression(const fluent::InlineExpression& expression, const PublicOutput& output,
                                size_t definition, const TranslationCandidate& candidate, const CatalogGraph& graph,
                                const Contract& types);
LoweringResult lower_selector(const fluent::InlineExpression& selector,
                              const fluent::NodeList<fluent::Variant>& variants, const PublicOutput& output,
                              size_t definition, const TranslationCandidate& candidate, const CatalogGraph& graph,
                              const Contract& types);

void append_lowered(LoweredText& target, LoweredText piece);
void push_operation(LoweredText& target, std::string_view rewrite, std::string_view kind,
                    std::optional<std::string> detail, uint64_t authored_start, uint64_t authored_end);

// I18N_EXACT_SELECTOR_VALUE at the key, with `message` as message id.
I18nError check_exact_selector_value(const fluent::VariantKey& key, const CatalogSpec& catalog,
                                     std::string_view message);

}  // namespace zarvo::i18n
