// `analyze_javascript` (see the header): the three steps in order, each
// ending the analysis with its first diagnostic.
#include "template_parser/browser/javascript_analysis.hpp"

#include "template_parser/browser/tree_sitter_adapter.hpp"

namespace zarvo::template_parser::browser {

JavascriptOutcome analyze_javascript_outcome(JavascriptParser& parser, std::string_view source, uint64_t* steps) {
  std::optional<SyntaxTree> tree = parse_javascript(parser, source);
  if (!tree) {
    return SyntaxFailure{};
  }
  // The counter is attached before any pass runs, so that their work reaches it. Parsing is
  // already over by then, which is why the copied nodes are added in one sum on the next line.
  tree->count_into(steps);
  tree->count(tree->size());
  std::optional<IdentifierTable> names = IdentifierTable::build(*tree);
  if (!names) {
    return EarlyError::InvalidIdentifier;
  }
  if (auto error = find_early_error(*tree, *names)) {
    return *error;
  }
  // Filled in by the scope analysis and read only when that analysis gives no result.
  EarlyError scope_error{};
  std::optional<ScopeAnalysis> scopes = ScopeAnalysis::analyse(*tree, *names, scope_error);
  if (!scopes) {
    return scope_error;
  }
  // Moving the table keeps its names valid: unescaped ones view the source, and escaped ones view
  // strings held through `unique_ptr`, whose addresses do not change.
  return JavascriptAnalysis{std::move(*tree), std::move(*names), std::move(*scopes)};
}

JavascriptOutcome analyze_javascript_outcome(std::string_view source) {
  JavascriptParser parser;
  return analyze_javascript_outcome(parser, source);
}

std::optional<JavascriptAnalysis> analyze_javascript(JavascriptParser& parser, std::string_view source,
                                                     uint64_t* steps) {
  JavascriptOutcome outcome = analyze_javascript_outcome(parser, source, steps);
  // A syntax failure and an early error both give a null pointer here and so become the same empty
  // result; a caller that needs the reason uses `analyze_javascript_outcome`.
  if (auto* analysis = std::get_if<JavascriptAnalysis>(&outcome)) {
    return std::move(*analysis);
  }
  return std::nullopt;
}

std::optional<JavascriptAnalysis> analyze_javascript(std::string_view source) {
  JavascriptParser parser;
  return analyze_javascript(parser, source);
}

}  // namespace zarvo::template_parser::browser
