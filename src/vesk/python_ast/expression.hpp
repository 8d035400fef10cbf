// Expression nodes: the 33 expression kinds and the records they hold.
//
// `PythonExpr` is a tagged union: the variant index is the expression tag
// (0..32, the order of the alternatives below), the node kind is tag + 27.
// Each kind's record starts with `node_index` and `range`. A single child
// expression is a pointer to a node in the tree's arena (never null unless
// the field is optional, where null means absent); lists of expressions,
// `Arguments`, `DictItem` and the target and iterator of a `Comprehension`
// hold expressions by value inside arena-backed lists. See nodes.hpp for
// the ownership rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

#include "python_ast/arena.hpp"
#include "python_ast/identifier.hpp"
#include "python_ast/node_index.hpp"
#include "python_ast/number.hpp"
#include "python_ast/operators.hpp"
#include "python_ast/string_literal.hpp"
#include "text_size/text_size.hpp"

namespace vesk::python_ast {

struct PythonExpr;
struct Keyword;
struct Comprehension;
struct DictItem;
struct Parameters;

// The argument list of a call: positional arguments (starred ones too) and
// keywords, each list in source order; their interleaving follows from the
// start offsets.
struct Arguments {
  TextRange range{};
  NodeIndex node_index{};
  NodeList<PythonExpr> args{};
  NodeList<Keyword> keywords{};
};

struct ExprBoolOp {
  NodeIndex node_index{};
  TextRange range{};
  BoolOperator op = BoolOperator::And;
  NodeList<PythonExpr> values{};
};

// target := value
struct ExprNamed {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* target = nullptr;
  PythonExpr* value = nullptr;
};

struct ExprBinOp {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* left = nullptr;
  Operator op = Operator::Add;
  PythonExpr* right = nullptr;
};

struct ExprUnaryOp {
  NodeIndex node_index{};
  TextRange range{};
  UnaryOperator op = UnaryOperator::Invert;
  PythonExpr* operand = nullptr;
};

struct ExprLambda {
  NodeIndex node_index{};
  TextRange range{};
  Parameters* parameters = nullptr;  // null for `lambda: body`
  PythonExpr* body = nullptr;
};

// body if test else orelse
struct ExprIf {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* test = nullptr;
  PythonExpr* body = nullptr;
  PythonExpr* orelse = nullptr;
};

struct ExprDict {
  NodeIndex node_index{};
  TextRange range{};
  NodeList<DictItem> items{};
};

struct ExprSet {
  NodeIndex node_index{};
  TextRange range{};
  NodeList<PythonExpr> elts{};
};

struct ExprListComp {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* elt = nullptr;
  NodeList<Comprehension> generators{};
};

struct ExprSetComp {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* elt = nullptr;
  NodeList<Comprehension> generators{};
};

struct ExprDictComp {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* key = nullptr;  // null for a `**value` element
  PythonExpr* value = nullptr;
  NodeList<Comprehension> generators{};
};

struct ExprGenerator {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* elt = nullptr;
  NodeList<Comprehension> generators{};
  bool parenthesized = false;
};

struct ExprAwait {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* value = nullptr;
};

struct ExprYield {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* value = nullptr;  // null for a bare `yield`
};

struct ExprYieldFrom {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* value = nullptr;
};

// left ops[0] comparators[0] ops[1] comparators[1] ...; the two lists have
// the same length, at least one.
struct ExprCompare {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* left = nullptr;
  NodeList<CompareOperator> ops{};
  NodeList<PythonExpr> comparators{};
};

struct ExprCall {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* func = nullptr;
  Arguments arguments{};
};

struct ExprFString {
  NodeIndex node_index{};
  TextRange range{};
  FStringValue value{};
};

struct ExprTString {
  NodeIndex node_index{};
  TextRange range{};
  TStringValue value{};
};

struct ExprStringLiteral {
  NodeIndex node_index{};
  TextRange range{};
  StringLiteralValue value{};
};

struct ExprBytesLiteral {
  NodeIndex node_index{};
  TextRange range{};
  BytesLiteralValue value{};
};

struct ExprNumberLiteral {
  NodeIndex node_index{};
  TextRange range{};
  Number value{};
};

struct ExprBooleanLiteral {
  NodeIndex node_index{};
  TextRange range{};
  bool value = false;
};

struct ExprNoneLiteral {
  NodeIndex node_index{};
  TextRange range{};
};

struct ExprEllipsisLiteral {
  NodeIndex node_index{};
  TextRange range{};
};

struct ExprAttribute {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* value = nullptr;
  Identifier attr{};
  ExprContext ctx = ExprContext::Load;
};

struct ExprSubscript {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* value = nullptr;
  PythonExpr* slice = nullptr;
  ExprContext ctx = ExprContext::Load;
};

struct ExprStarred {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* value = nullptr;
  ExprContext ctx = ExprContext::Load;
};

struct ExprName {
  NodeIndex node_index{};
  TextRange range{};
  Name id{};
  ExprContext ctx = ExprContext::Load;
};

struct ExprList {
  NodeIndex node_index{};
  TextRange range{};
  NodeList<PythonExpr> elts{};
  ExprContext ctx = ExprContext::Load;
};

struct ExprTuple {
  NodeIndex node_index{};
  TextRange range{};
  NodeList<PythonExpr> elts{};
  ExprContext ctx = ExprContext::Load;
  bool parenthesized = false;
};

// lower:upper:step, each part optional (null when absent).
struct ExprSlice {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* lower = nullptr;
  PythonExpr* upper = nullptr;
  PythonExpr* step = nullptr;
};

struct ExprIpyEscapeCommand {
  NodeIndex node_index{};
  TextRange range{};
  IpyEscapeKind kind = IpyEscapeKind::Shell;
  std::string_view value{};  // the command
};

// The expression tag is the variant index; keep this order.
enum class ExprTag : uint8_t {
  BoolOp, Named, BinOp, UnaryOp, Lambda, If, Dict, Set, ListComp, SetComp, DictComp,
  Generator, Await, Yield, YieldFrom, Compare, Call, FString, TString, StringLiteral,
  BytesLiteral, NumberLiteral, BooleanLiteral, NoneLiteral, EllipsisLiteral, Attribute,
  Subscript, Starred, Name, List, Tuple, Slice, IpyEscapeCommand,
};
inline constexpr size_t kExprTagCount = 33;

using ExprVariant =
    std::variant<ExprBoolOp, ExprNamed, ExprBinOp, ExprUnaryOp, ExprLambda, ExprIf, ExprDict, ExprSet,
                 ExprListComp, ExprSetComp, ExprDictComp, ExprGenerator, ExprAwait, ExprYield, ExprYieldFrom,
                 ExprCompare, ExprCall, ExprFString, ExprTString, ExprStringLiteral, ExprBytesLiteral,
                 ExprNumberLiteral, ExprBooleanLiteral, ExprNoneLiteral, ExprEllipsisLiteral, ExprAttribute,
                 ExprSubscript, ExprStarred, ExprName, ExprList, ExprTuple, ExprSlice, ExprIpyEscapeCommand>;
static_assert(std::variant_size_v<ExprVariant> == kExprTagCount);

struct PythonExpr {
  ExprVariant node{};

  ExprTag tag() const { return static_cast<ExprTag>(node.index()); }
  template <class T>
  bool is() const { return std::holds_alternative<T>(node); }
  template <class T>
  T* as() { return std::get_if<T>(&node); }
  template <class T>
  const T* as() const { return std::get_if<T>(&node); }

  TextRange range() const { return std::visit([](const auto& n) { return n.range; }, node); }
  NodeIndex node_index() const { return std::visit([](const auto& n) { return n.node_index; }, node); }
};
// Parser rules pass expressions by value at every level: a move must be a
// plain copy, not a dispatch on the alternative.
static_assert(std::is_trivially_copyable_v<PythonExpr>, "expression records are plain data");

// The variant name the debug text prints for a tag ("BinOp") and the
// record's name ("ExprBinOp").
std::string_view expr_variant_name(ExprTag tag);
std::string_view expr_record_name(ExprTag tag);

struct Keyword {
  TextRange range{};
  NodeIndex node_index{};
  std::optional<Identifier> arg{};  // absent for `**value`
  PythonExpr value{};
};

// One `for` clause of a comprehension.
struct Comprehension {
  TextRange range{};
  NodeIndex node_index{};
  PythonExpr target{};
  PythonExpr iter{};
  NodeList<PythonExpr> ifs{};
  bool is_async = false;
};

// Not a node: no range, no node index.
struct DictItem {
  std::optional<PythonExpr> key{};  // absent for `**value`
  PythonExpr value{};
};

struct Parameter {
  TextRange range{};
  NodeIndex node_index{};
  Identifier name{};
  PythonExpr* annotation = nullptr;  // null when absent
};

struct ParameterWithDefault {
  TextRange range{};
  NodeIndex node_index{};
  Parameter parameter{};
  PythonExpr* default_ = nullptr;  // `default`; null when absent
};

// A parameter list of a lambda or a function.
struct Parameters {
  TextRange range{};
  NodeIndex node_index{};
  NodeList<ParameterWithDefault> posonlyargs{};  // before `/`
  NodeList<ParameterWithDefault> args{};
  Parameter* vararg = nullptr;  // `*name`; null when absent
  NodeList<ParameterWithDefault> kwonlyargs{};
  Parameter* kwarg = nullptr;  // `**name`; null when absent
};

// The string parts of a string-like expression (empty for other kinds).
std::vector<StringPart> string_parts(const PythonExpr& expr);

}  // namespace vesk::python_ast
