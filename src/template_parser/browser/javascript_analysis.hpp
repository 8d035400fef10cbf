// `analyze_javascript`: parse a JavaScript text as module code, run the
// static-semantics pass and the scope analysis, and keep all three for the
// queries of the browser analyses. Any diagnostic of any step is a failure.
#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "template_parser/browser/early_errors.hpp"
#include "template_parser/browser/identifier_table.hpp"
#include "template_parser/browser/scope_analysis.hpp"
#include "template_parser/browser/syntax_tree.hpp"
#include "template_parser/browser/tree_sitter_adapter.hpp"

namespace zarvo::template_parser::browser {

struct JavascriptAnalysis {
  SyntaxTree tree;
  IdentifierTable names;
  ScopeAnalysis scopes;
};

// Why a text is not analysable: the grammar reported an ERROR or MISSING
// node, or one of our early errors holds.
struct SyntaxFailure {};
using JavascriptOutcome = std::variant<JavascriptAnalysis, SyntaxFailure, EarlyError>;

// The analysis of `source`, which must outlive it, or why there is none.
// `steps`, when given, receives the work of the passes (see
// `SyntaxTree::count_into`: one step per node copied out of the grammar's
// tree, then the passes' own) and keeps counting the analysis's queries, so
// it must outlive the analysis too.
JavascriptOutcome analyze_javascript_outcome(JavascriptParser& parser, std::string_view source,
                                             uint64_t* steps = nullptr);
JavascriptOutcome analyze_javascript_outcome(std::string_view source);

// The analysis, or nothing when the text is not analysable.
std::optional<JavascriptAnalysis> analyze_javascript(JavascriptParser& parser, std::string_view source,
                                                     uint64_t* steps = nullptr);
std::optional<JavascriptAnalysis> analyze_javascript(std::string_view source);

}  // namespace zarvo::template_parser::browser
