// Structural equality of syntax-tree nodes.
//
// Two nodes are equal when they have the same kind and every field is equal:
// ranges and node indices included, texts and bytes by content, floats as
// IEEE doubles (0.0 == -0.0, a NaN equals nothing), a small Int never equal
// to a big one. A concatenated string compares its parts only; its joined
// text is neither compared nor computed. The walk is iterative (a stack of
// node pairs) and stops at the first difference; a node index holding 0
// raises an internal failure.
#pragma once

#include <type_traits>

#include "python_ast/nodes.hpp"

namespace vesk::python_ast {

// The types `nodes_equal` accepts.
template <class T>
concept EqualityComparableNode =
    std::is_same_v<T, PythonExpr> || std::is_same_v<T, PythonStmt> || std::is_same_v<T, PythonPattern> ||
    std::is_same_v<T, StmtList> || std::is_same_v<T, ElifElseClause> || std::is_same_v<T, MatchCase> ||
    std::is_same_v<T, ExceptHandler> || std::is_same_v<T, WithItem> || std::is_same_v<T, Decorator> ||
    std::is_same_v<T, Alias> || std::is_same_v<T, TypeParams> || std::is_same_v<T, TypeParam> ||
    std::is_same_v<T, PatternArguments> || std::is_same_v<T, PatternKeyword> || std::is_same_v<T, Arguments> ||
    std::is_same_v<T, Keyword> || std::is_same_v<T, Comprehension> || std::is_same_v<T, Parameters> ||
    std::is_same_v<T, Parameter> || std::is_same_v<T, ParameterWithDefault> || std::is_same_v<T, Identifier> ||
    std::is_same_v<T, DictItem> || std::is_same_v<T, Number> || std::is_same_v<T, DebugText> ||
    std::is_same_v<T, StringLiteral> || std::is_same_v<T, BytesLiteral> || std::is_same_v<T, FString> ||
    std::is_same_v<T, TString> || std::is_same_v<T, InterpolatedStringElement> ||
    std::is_same_v<T, InterpolatedElement> || std::is_same_v<T, InterpolatedStringLiteralElement> ||
    std::is_same_v<T, InterpolatedStringFormatSpec> || std::is_same_v<T, FStringPart> ||
    std::is_same_v<T, StringLiteralValue> || std::is_same_v<T, BytesLiteralValue> ||
    std::is_same_v<T, FStringValue> || std::is_same_v<T, TStringValue> ||
    std::is_same_v<T, ConcatenatedStringLiteral>;

template <EqualityComparableNode T>
bool nodes_equal(const T& a, const T& b);

// Node-level operators for the common cases (expressions, statements,
// patterns and the clause records the formatter compares).
inline bool operator==(const PythonExpr& a, const PythonExpr& b) { return nodes_equal(a, b); }
inline bool operator==(const PythonStmt& a, const PythonStmt& b) { return nodes_equal(a, b); }
inline bool operator==(const PythonPattern& a, const PythonPattern& b) { return nodes_equal(a, b); }
inline bool operator==(const ElifElseClause& a, const ElifElseClause& b) { return nodes_equal(a, b); }
inline bool operator==(const MatchCase& a, const MatchCase& b) { return nodes_equal(a, b); }
inline bool operator==(const ExceptHandler& a, const ExceptHandler& b) { return nodes_equal(a, b); }

}  // namespace vesk::python_ast
