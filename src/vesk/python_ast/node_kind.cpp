// Node kind names, node references and `last_body_child`.
//
// A reference's range is read by casting its address back to the record type
// of its kind: tables of small functions, one per alternative of each tagged
// union, are generated from the variant types so the kind numbering and the
// record types cannot drift apart.
#include "python_ast/node_kind.hpp"

#include <array>
#include <utility>

#include "support/internal_failure.hpp"

namespace vesk::python_ast {
namespace {

using zarvo::support::check_invariant;
using K = PythonNodeKind;

// Entry order must match `PythonNodeKind`, since `node_kind_name` indexes this array by the kind's
// number. The "Unused74" entry holds a slot open so that "PatternArguments" lands on 75. A dropped
// name would still compile: later names would shift down by one and the last slot would be empty.
constexpr std::array<std::string_view, 95> kKindNames{
    "ModModule", "ModExpression",
    "StmtFunctionDef", "StmtClassDef", "StmtReturn", "StmtDelete", "StmtTypeAlias", "StmtAssign", "StmtAugAssign",
    "StmtAnnAssign", "StmtFor", "StmtWhile", "StmtIf", "StmtWith", "StmtMatch", "StmtRaise", "StmtTry", "StmtAssert",
    "StmtImport", "StmtImportFrom", "StmtGlobal", "StmtNonlocal", "StmtExpr", "StmtPass", "StmtBreak",
    "StmtContinue", "StmtIpyEscapeCommand",
    "ExprBoolOp", "ExprNamed", "ExprBinOp", "ExprUnaryOp", "ExprLambda", "ExprIf", "ExprDict", "ExprSet",
    "ExprListComp", "ExprSetComp", "ExprDictComp", "ExprGenerator", "ExprAwait", "ExprYield", "ExprYieldFrom",
    "ExprCompare", "ExprCall", "ExprFString", "ExprTString", "ExprStringLiteral", "ExprBytesLiteral",
    "ExprNumberLiteral", "ExprBooleanLiteral", "ExprNoneLiteral", "ExprEllipsisLiteral", "ExprAttribute",
    "ExprSubscript", "ExprStarred", "ExprName", "ExprList", "ExprTuple", "ExprSlice", "ExprIpyEscapeCommand",
    "ExceptHandler", "InterpolatedElement", "InterpolatedStringLiteralElement",
    "PatternMatchValue", "PatternMatchSingleton", "PatternMatchSequence", "PatternMatchMapping",
    "PatternMatchClass", "PatternMatchStar", "PatternMatchAs", "PatternMatchOr",
    "TypeParamTypeVar", "TypeParamTypeVarTuple", "TypeParamParamSpec",
    "Unused74",
    "PatternArguments", "PatternKeyword", "Comprehension", "Arguments", "Parameters", "Parameter",
    "ParameterWithDefault", "Keyword", "Alias", "WithItem", "MatchCase", "Decorator", "ElifElseClause",
    "TypeParams", "FString", "TString", "StringLiteral", "BytesLiteral", "Identifier",
    "None"};

using RangeFn = TextRange (*)(const void*);

// The cast is valid only if `node` was made from the address of a `T` record. Nothing checks this
// at run time, so the kind that selects this function must agree with the address.
template <class T>
TextRange range_of(const void* node) {
  return static_cast<const T*>(node)->range;
}

// One range reader per alternative of a variant, in alternative order.
template <class V, size_t... I>
constexpr std::array<RangeFn, sizeof...(I)> range_table(std::index_sequence<I...>) {
  // Expands to one function pointer per alternative, so entry i reads the alternative whose
  // `index()` is i.
  return {&range_of<std::variant_alternative_t<I, V>>...};
}
template <class V>
constexpr auto range_table() {
  return range_table<V>(std::make_index_sequence<std::variant_size_v<V>>());
}

// Each of these four tables is indexed by the kind number minus the first kind of its group.
// `StmtIf` is kind 12 and statements start at 2, so its reader is `kStmtRanges[10]`.
constexpr auto kExprRanges = range_table<ExprVariant>();
constexpr auto kStmtRanges = range_table<StmtVariant>();
constexpr auto kPatternRanges = range_table<PatternVariant>();
constexpr auto kTypeParamRanges = range_table<decltype(TypeParam::node)>();

template <class T>
constexpr std::pair<K, RangeFn> fixed() {
  // Kind and reader both come from the same `T`, so a pair cannot match a kind with another
  // record's reader.
  return {detail::kind_of<T>(), &range_of<T>};
}

// Covers the kinds outside the four variant groups: 0 and 1, 60 to 62, and 75 to 93. `range()`
// searches by kind, so order is free here, but a kind left out would end in its throw.
constexpr std::array<std::pair<K, RangeFn>, 24> kFixedRanges{
    fixed<ModModule>(), fixed<ModExpression>(), fixed<ExceptHandler>(), fixed<InterpolatedElement>(),
    fixed<InterpolatedStringLiteralElement>(), fixed<PatternArguments>(), fixed<PatternKeyword>(),
    fixed<Comprehension>(), fixed<Arguments>(), fixed<Parameters>(), fixed<Parameter>(),
    fixed<ParameterWithDefault>(), fixed<Keyword>(), fixed<Alias>(), fixed<WithItem>(), fixed<MatchCase>(),
    fixed<Decorator>(), fixed<ElifElseClause>(), fixed<TypeParams>(), fixed<FString>(), fixed<TString>(),
    fixed<StringLiteral>(), fixed<BytesLiteral>(), fixed<Identifier>()};

// Refers to the statement's record inside the block's last element, or gives none for an empty
// block, where `back()` would have nothing to return.
PythonNodeRef last_of(const StmtList& block) {
  if (block.empty()) return PythonNodeRef::none();
  return PythonNodeRef::from_stmt(block.back());
}

}  // namespace

std::string_view node_kind_name(PythonNodeKind kind) {
  auto index = static_cast<size_t>(kind);
  // Must precede the array access, which does no bounds check of its own. 94 ("None") passes, 95
  // and above fail.
  check_invariant(index < kKindNames.size(), "node kind out of range");
  return kKindNames[index];
}

PythonNodeRef PythonNodeRef::from_expr(const PythonExpr& expr) {
  // The address is that of the active alternative, not of the `PythonExpr` around it, so the
  // result equals `of()` called on the same record. The lambda spells out `const void*` because
  // `std::visit` needs one return type for all alternatives.
  return {static_cast<K>(27 + expr.node.index()), std::visit([](const auto& n) -> const void* { return &n; }, expr.node)};
}

PythonNodeRef PythonNodeRef::from_stmt(const PythonStmt& stmt) {
  return {static_cast<K>(2 + stmt.node.index()), std::visit([](const auto& n) -> const void* { return &n; }, stmt.node)};
}

PythonNodeRef PythonNodeRef::from_pattern(const PythonPattern& pattern) {
  // Patterns start at 63, so alternative 7, the last, gives 70 (`PatternMatchOr`).
  return {static_cast<K>(63 + pattern.node.index()),
          std::visit([](const auto& n) -> const void* { return &n; }, pattern.node)};
}

PythonNodeRef PythonNodeRef::from_type_param(const TypeParam& param) {
  return {static_cast<K>(71 + param.node.index()),
          std::visit([](const auto& n) -> const void* { return &n; }, param.node)};
}

PythonNodeRef PythonNodeRef::from_module(const PythonModule& module) {
  // No offset is added because module kinds start at 0. `kind_of` names the two module kinds
  // directly, so the variant must keep `ModModule` first for both routes to agree.
  return {static_cast<K>(module.node.index()), std::visit([](const auto& n) -> const void* { return &n; }, module.node)};
}

ExprRef ExprRef::from_expr(const PythonExpr& expr) {
  return {expr.tag(), std::visit([](const auto& n) -> const void* { return &n; }, expr.node)};
}

TextRange PythonNodeRef::range() const {
  auto k = static_cast<size_t>(kind);
  // The bounds are half-open and must match the offsets used in the `from_` functions. Kind 26 is
  // the last statement, 27 the first expression.
  if (k >= 2 && k < 27) return kStmtRanges[k - 2](node);
  if (k >= 27 && k < 60) return kExprRanges[k - 27](node);
  if (k >= 63 && k < 71) return kPatternRanges[k - 63](node);
  if (k >= 71 && k < 74) return kTypeParamRanges[k - 71](node);
  for (const auto& [fixed_kind, fn] : kFixedRanges) {
    if (fixed_kind == kind) return fn(node);
  }
  // Kinds 74 and 94 get here without `node` being read, so a none reference throws instead of
  // dereferencing null.
  throw zarvo::support::InternalFailure("node reference of a kind without nodes");
}

// Goes down one level only: the result is a direct part of the node, not its deepest last
// statement. A caller can pass the result back in to go deeper.
PythonNodeRef last_body_child(PythonNodeRef node) {
  switch (node.kind) {
    case K::StmtFunctionDef: return last_of(static_cast<const StmtFunctionDef*>(node.node)->body);
    case K::StmtClassDef: return last_of(static_cast<const StmtClassDef*>(node.node)->body);
    case K::StmtWith: return last_of(static_cast<const StmtWith*>(node.node)->body);
    case K::ExceptHandler: return last_of(static_cast<const ExceptHandler*>(node.node)->body);
    case K::MatchCase: return last_of(static_cast<const MatchCase*>(node.node)->body);
    case K::ElifElseClause: return last_of(static_cast<const ElifElseClause*>(node.node)->body);
    case K::StmtFor: {
      const auto* n = static_cast<const StmtFor*>(node.node);
      // An `else` block follows the loop body in the source, so it ends the loop whenever it has
      // statements.
      return last_of(n->orelse.empty() ? n->body : n->orelse);
    }
    case K::StmtWhile: {
      const auto* n = static_cast<const StmtWhile*>(node.node);
      return last_of(n->orelse.empty() ? n->body : n->orelse);
    }
    case K::StmtIf: {
      const auto* n = static_cast<const StmtIf*>(node.node);
      // Steps through the last clause to its final statement, whereas match and try return the
      // case or handler itself.
      return last_of(n->elif_else_clauses.empty() ? n->body : n->elif_else_clauses.back().body);
    }
    case K::StmtMatch: {
      const auto* n = static_cast<const StmtMatch*>(node.node);
      if (n->cases.empty()) return PythonNodeRef::none();
      // Returns the case, not its last statement. Passing that reference back in reaches the
      // case's body.
      return PythonNodeRef::of(n->cases.back());
    }
    case K::StmtTry: {
      const auto* n = static_cast<const StmtTry*>(node.node);
      // Tests the parts in reverse source order, so the first non-empty one ends the statement.
      // With handlers and an `else` block but no `finally`, the result is the last statement of
      // `else`.
      if (!n->finalbody.empty()) return last_of(n->finalbody);
      if (!n->orelse.empty()) return last_of(n->orelse);
      if (!n->handlers.empty()) return PythonNodeRef::of(n->handlers.back());
      return last_of(n->body);
    }
    default: return PythonNodeRef::none();
  }
}

}  // namespace vesk::python_ast
