// Node kinds, node references and the queries shared by tree readers.
//
// `PythonNodeKind` numbers every node kind 0..93 (94 = no node). A
// `PythonNodeRef` is a kind plus the address of the node's record (for an
// expression, the kind's record inside the `PythonExpr`; for a statement,
// the statement's record); two references denote the same node exactly when
// both parts are equal, which holds because nodes never move. `ExprRef` is
// the same for expressions, numbered by expression tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>
#include <variant>

#include "python_ast/nodes.hpp"

namespace vesk::python_ast {

enum class PythonNodeKind : uint8_t {
  ModModule, ModExpression,
  StmtFunctionDef, StmtClassDef, StmtReturn, StmtDelete, StmtTypeAlias, StmtAssign, StmtAugAssign,
  StmtAnnAssign, StmtFor, StmtWhile, StmtIf, StmtWith, StmtMatch, StmtRaise, StmtTry, StmtAssert,
  StmtImport, StmtImportFrom, StmtGlobal, StmtNonlocal, StmtExpr, StmtPass, StmtBreak, StmtContinue,
  StmtIpyEscapeCommand,
  ExprBoolOp, ExprNamed, ExprBinOp, ExprUnaryOp, ExprLambda, ExprIf, ExprDict, ExprSet, ExprListComp,
  ExprSetComp, ExprDictComp, ExprGenerator, ExprAwait, ExprYield, ExprYieldFrom, ExprCompare, ExprCall,
  ExprFString, ExprTString, ExprStringLiteral, ExprBytesLiteral, ExprNumberLiteral, ExprBooleanLiteral,
  ExprNoneLiteral, ExprEllipsisLiteral, ExprAttribute, ExprSubscript, ExprStarred, ExprName, ExprList,
  ExprTuple, ExprSlice, ExprIpyEscapeCommand,
  ExceptHandler, InterpolatedElement, InterpolatedStringLiteralElement,
  PatternMatchValue, PatternMatchSingleton, PatternMatchSequence, PatternMatchMapping, PatternMatchClass,
  PatternMatchStar, PatternMatchAs, PatternMatchOr,
  TypeParamTypeVar, TypeParamTypeVarTuple, TypeParamParamSpec,
  Unused74,
  PatternArguments, PatternKeyword, Comprehension, Arguments, Parameters, Parameter, ParameterWithDefault,
  Keyword, Alias, WithItem, MatchCase, Decorator, ElifElseClause, TypeParams, FString, TString,
  StringLiteral, BytesLiteral, Identifier,
  None,
};
static_assert(static_cast<int>(PythonNodeKind::ExprBoolOp) == 27);
static_assert(static_cast<int>(PythonNodeKind::ExceptHandler) == 60);
static_assert(static_cast<int>(PythonNodeKind::PatternArguments) == 75);
static_assert(static_cast<int>(PythonNodeKind::Identifier) == 93);
static_assert(static_cast<int>(PythonNodeKind::None) == 94);

// "ExprName", "StmtIf", ...; "None" for 94 and "Unused74" for 74.
std::string_view node_kind_name(PythonNodeKind kind);

namespace detail {

// Position of T among the alternatives of a variant, or SIZE_MAX.
template <class T, class V>
struct IndexIn;
template <class T, class... Ts>
struct IndexIn<T, std::variant<Ts...>> {
  static constexpr size_t value = [] {
    size_t index = 0;
    bool found = false;
    ((found = found || std::is_same_v<T, Ts>, index += found ? 0 : 1), ...);
    return found ? index : SIZE_MAX;
  }();
};

template <class T, class V>
inline constexpr size_t kIndexIn = IndexIn<T, V>::value;

// Kinds of the records that are not alternatives of a tagged union.
constexpr PythonNodeKind fixed_kind(std::type_identity<ExceptHandler>) { return PythonNodeKind::ExceptHandler; }
constexpr PythonNodeKind fixed_kind(std::type_identity<InterpolatedElement>) { return PythonNodeKind::InterpolatedElement; }
constexpr PythonNodeKind fixed_kind(std::type_identity<InterpolatedStringLiteralElement>) { return PythonNodeKind::InterpolatedStringLiteralElement; }
constexpr PythonNodeKind fixed_kind(std::type_identity<PatternArguments>) { return PythonNodeKind::PatternArguments; }
constexpr PythonNodeKind fixed_kind(std::type_identity<PatternKeyword>) { return PythonNodeKind::PatternKeyword; }
constexpr PythonNodeKind fixed_kind(std::type_identity<Comprehension>) { return PythonNodeKind::Comprehension; }
constexpr PythonNodeKind fixed_kind(std::type_identity<Arguments>) { return PythonNodeKind::Arguments; }
constexpr PythonNodeKind fixed_kind(std::type_identity<Parameters>) { return PythonNodeKind::Parameters; }
constexpr PythonNodeKind fixed_kind(std::type_identity<Parameter>) { return PythonNodeKind::Parameter; }
constexpr PythonNodeKind fixed_kind(std::type_identity<ParameterWithDefault>) { return PythonNodeKind::ParameterWithDefault; }
constexpr PythonNodeKind fixed_kind(std::type_identity<Keyword>) { return PythonNodeKind::Keyword; }
constexpr PythonNodeKind fixed_kind(std::type_identity<Alias>) { return PythonNodeKind::Alias; }
constexpr PythonNodeKind fixed_kind(std::type_identity<WithItem>) { return PythonNodeKind::WithItem; }
constexpr PythonNodeKind fixed_kind(std::type_identity<MatchCase>) { return PythonNodeKind::MatchCase; }
constexpr PythonNodeKind fixed_kind(std::type_identity<Decorator>) { return PythonNodeKind::Decorator; }
constexpr PythonNodeKind fixed_kind(std::type_identity<ElifElseClause>) { return PythonNodeKind::ElifElseClause; }
constexpr PythonNodeKind fixed_kind(std::type_identity<TypeParams>) { return PythonNodeKind::TypeParams; }
constexpr PythonNodeKind fixed_kind(std::type_identity<FString>) { return PythonNodeKind::FString; }
constexpr PythonNodeKind fixed_kind(std::type_identity<TString>) { return PythonNodeKind::TString; }
constexpr PythonNodeKind fixed_kind(std::type_identity<StringLiteral>) { return PythonNodeKind::StringLiteral; }
constexpr PythonNodeKind fixed_kind(std::type_identity<BytesLiteral>) { return PythonNodeKind::BytesLiteral; }
constexpr PythonNodeKind fixed_kind(std::type_identity<Identifier>) { return PythonNodeKind::Identifier; }

// The node kind of a record type.
template <class T>
constexpr PythonNodeKind kind_of() {
  using K = PythonNodeKind;
  if constexpr (kIndexIn<T, ExprVariant> != SIZE_MAX) {
    return static_cast<K>(27 + kIndexIn<T, ExprVariant>);
  } else if constexpr (kIndexIn<T, StmtVariant> != SIZE_MAX) {
    return static_cast<K>(2 + kIndexIn<T, StmtVariant>);
  } else if constexpr (kIndexIn<T, PatternVariant> != SIZE_MAX) {
    return static_cast<K>(63 + kIndexIn<T, PatternVariant>);
  } else if constexpr (kIndexIn<T, decltype(TypeParam::node)> != SIZE_MAX) {
    return static_cast<K>(71 + kIndexIn<T, decltype(TypeParam::node)>);
  } else if constexpr (std::is_same_v<T, ModModule>) {
    return K::ModModule;
  } else if constexpr (std::is_same_v<T, ModExpression>) {
    return K::ModExpression;
  } else {
    return fixed_kind(std::type_identity<T>{});
  }
}

}  // namespace detail

struct PythonNodeRef {
  PythonNodeKind kind = PythonNodeKind::None;
  const void* node = nullptr;

  static PythonNodeRef none() { return {}; }
  bool is_none() const { return kind == PythonNodeKind::None; }

  static PythonNodeRef from_expr(const PythonExpr& expr);
  static PythonNodeRef from_stmt(const PythonStmt& stmt);
  static PythonNodeRef from_pattern(const PythonPattern& pattern);
  static PythonNodeRef from_type_param(const TypeParam& param);
  static PythonNodeRef from_module(const PythonModule& module);
  // Any record type: expression, statement, pattern and type-parameter
  // records, the module forms and the fixed-kind records.
  template <class T>
  static PythonNodeRef of(const T& node);

  // The record behind the reference, when it has type T (else null).
  template <class T>
  const T* get() const;

  // The node's range; kinds 74 and 94 are an internal failure.
  TextRange range() const;

  friend bool operator==(const PythonNodeRef&, const PythonNodeRef&) = default;
};

template <class T>
PythonNodeRef PythonNodeRef::of(const T& node) {
  return {detail::kind_of<T>(), &node};
}

template <class T>
const T* PythonNodeRef::get() const {
  return kind == detail::kind_of<T>() ? static_cast<const T*>(node) : nullptr;
}

struct PythonNodeRefHash {
  size_t operator()(const PythonNodeRef& ref) const {
    return std::hash<const void*>()(ref.node) * 131 + static_cast<size_t>(ref.kind);
  }
};

struct ExprRef {
  ExprTag tag = ExprTag::BoolOp;
  const void* node = nullptr;

  static ExprRef from_expr(const PythonExpr& expr);
  friend bool operator==(const ExprRef&, const ExprRef&) = default;
};

// The last node of the block that ends a compound node (see the rules in
// node_kind.cpp); none (kind 94) for other nodes or an empty block.
PythonNodeRef last_body_child(PythonNodeRef node);

}  // namespace vesk::python_ast
