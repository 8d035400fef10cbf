// The comparison form of an expression: what it means, not how it was laid
// out.
//
// `ComparableExpr::from_expr` turns a `PythonExpr` into a value that drops
// source ranges, node indices, redundant parentheses, quote characters,
// string prefixes, the split of implicitly concatenated literals into parts
// and load/store contexts, and keeps everything else. Two expressions whose
// forms are equal differ only in layout. The template formatter compares the
// forms of an expression before and after reformatting, and renders them as
// text (comparable_debug.hpp).
//
// The form is a sum of 35 variants (`comparable::Form`), one record each, in
// a fixed order: tree kinds 0..16 map to variants 0..16, FString to 18,
// TString to 20, kinds 19..32 to 21..34. Variants 17 and 19
// (FStringExpressionElement, TStringInterpolationElement) are declared but
// never produced. Records live in `vesk::python_ast::comparable`, apart from
// the tree's records of the same names.
//
// Ownership: one `ComparableExpr` owns all its nodes in an arena of its own,
// so releasing a form of any depth costs no recursion. Texts are views of the
// tree's text wherever the tree holds them in one piece; only merged literal
// texts, joined bytes of several parts and line-end-normalised debug texts
// are copies owned by the form. A form must not outlive the tree (the tree's
// arena) it was built from.
//
// Conversion, equality and rendering walk explicit stacks; chains of any
// length are safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "python_ast/arena.hpp"
#include "python_ast/expression.hpp"
#include "python_ast/number.hpp"
#include "python_ast/operators.hpp"

namespace vesk::python_ast {
namespace comparable {

struct Form;
struct ComparableInterpolatedElement;

// Optional child forms are null when absent.
struct ComparableParameter {
  std::string_view arg{};
  const Form* annotation = nullptr;
};

struct ComparableParameterWithDefault {
  ComparableParameter def{};
  const Form* default_ = nullptr;  // `default`
};

struct ComparableParameters {
  NodeList<ComparableParameterWithDefault> posonlyargs{};
  NodeList<ComparableParameterWithDefault> args{};
  std::optional<ComparableParameter> vararg{};
  NodeList<ComparableParameterWithDefault> kwonlyargs{};
  std::optional<ComparableParameter> kwarg{};
};

struct ComparableKeyword {
  std::optional<std::string_view> arg{};  // absent for `**value`
  const Form* value = nullptr;
};

struct ComparableArguments {
  NodeList<Form> args{};
  NodeList<ComparableKeyword> keywords{};
};

struct ComparableComprehension {
  const Form* target = nullptr;
  const Form* iter = nullptr;
  NodeList<Form> ifs{};
  bool is_async = false;
};

struct ComparableDictItem {
  const Form* key = nullptr;  // absent for `**value`
  const Form* value = nullptr;
};

struct ComparableDebugText {
  std::string_view text{};
};

// Literal (index 0, a text) or InterpolatedElement (index 1).
struct ComparableInterpolatedStringElement {
  std::variant<std::string_view, const ComparableInterpolatedElement*> value{};

  bool is_literal() const { return value.index() == 0; }
};

struct ComparableInterpolatedElement {
  const Form* expression = nullptr;
  std::optional<ComparableDebugText> debug_text{};
  ConversionFlag conversion = ConversionFlag::None;
  std::optional<NodeList<ComparableInterpolatedStringElement>> format_spec{};
};

struct ComparableFString {
  NodeList<ComparableInterpolatedStringElement> elements{};
};

// `strings` holds one entry more than `interpolations`, each a Literal.
struct ComparableTString {
  NodeList<ComparableInterpolatedStringElement> strings{};
  NodeList<ComparableInterpolatedElement> interpolations{};
};

struct ComparableStringLiteral {
  std::string_view value{};
};

struct ComparableBytesLiteral {
  std::span<const uint8_t> value{};
};

// Int keeps the tree's value (small number or literal text); Float and
// Complex keep the 64-bit patterns of their doubles.
struct ComparableInt {
  Int value{};
};
struct ComparableFloat {
  uint64_t bits = 0;
};
struct ComparableComplex {
  uint64_t real = 0;
  uint64_t imag = 0;
};
using ComparableNumber = std::variant<ComparableInt, ComparableFloat, ComparableComplex>;

// The 35 records, in variant order.
struct ExprBoolOp {
  BoolOperator op = BoolOperator::And;
  NodeList<Form> values{};
};
struct ExprNamed {
  const Form* target = nullptr;
  const Form* value = nullptr;
};
struct ExprBinOp {
  const Form* left = nullptr;
  Operator op = Operator::Add;
  const Form* right = nullptr;
};
struct ExprUnaryOp {
  UnaryOperator op = UnaryOperator::Invert;
  const Form* operand = nullptr;
};
struct ExprLambda {
  const ComparableParameters* parameters = nullptr;
  const Form* body = nullptr;
};
struct ExprIf {
  const Form* test = nullptr;
  const Form* body = nullptr;
  const Form* orelse = nullptr;
};
struct ExprDict {
  NodeList<ComparableDictItem> items{};
};
struct ExprSet {
  NodeList<Form> elts{};
};
struct ExprListComp {
  const Form* elt = nullptr;
  NodeList<ComparableComprehension> generators{};
};
struct ExprSetComp {
  const Form* elt = nullptr;
  NodeList<ComparableComprehension> generators{};
};
struct ExprDictComp {
  const Form* key = nullptr;
  const Form* value = nullptr;
  NodeList<ComparableComprehension> generators{};
};
struct ExprGenerator {
  const Form* elt = nullptr;
  NodeList<ComparableComprehension> generators{};
};
struct ExprAwait {
  const Form* value = nullptr;
};
struct ExprYield {
  const Form* value = nullptr;
};
struct ExprYieldFrom {
  const Form* value = nullptr;
};
struct ExprCompare {
  const Form* left = nullptr;
  NodeList<CompareOperator> ops{};
  NodeList<Form> comparators{};
};
struct ExprCall {
  const Form* func = nullptr;
  ComparableArguments arguments{};
};
// Variants 17 and 19 (never produced by the conversion).
struct ExprInterpolatedElement {
  const Form* value = nullptr;
  std::optional<ComparableDebugText> debug_text{};
  ConversionFlag conversion = ConversionFlag::None;
  NodeList<ComparableInterpolatedStringElement> format_spec{};
};
struct ExprFString {
  ComparableFString value{};
};
struct ExprTString {
  ComparableTString value{};
};
struct ExprStringLiteral {
  ComparableStringLiteral value{};
};
struct ExprBytesLiteral {
  ComparableBytesLiteral value{};
};
struct ExprNumberLiteral {
  ComparableNumber value{};
};
struct ExprBoolLiteral {
  bool value = false;
};
struct NoneLiteral {};
struct EllipsisLiteral {};
struct ExprAttribute {
  const Form* value = nullptr;
  std::string_view attr{};
};
struct ExprSubscript {
  const Form* value = nullptr;
  const Form* slice = nullptr;
};
struct ExprStarred {
  const Form* value = nullptr;
};
struct ExprName {
  std::string_view id{};
};
struct ExprList {
  NodeList<Form> elts{};
};
struct ExprTuple {
  NodeList<Form> elts{};
};
struct ExprSlice {
  const Form* lower = nullptr;
  const Form* upper = nullptr;
  const Form* step = nullptr;
};
struct ExprIpyEscapeCommand {
  IpyEscapeKind kind = IpyEscapeKind::Shell;
  std::string_view value{};
};

enum class FormTag : uint8_t {
  BoolOp, NamedExpr, BinOp, UnaryOp, Lambda, IfExp, Dict, Set, ListComp, SetComp, DictComp,
  GeneratorExp, Await, Yield, YieldFrom, Compare, Call, FStringExpressionElement, FString,
  TStringInterpolationElement, TString, StringLiteral, BytesLiteral, NumberLiteral, BoolLiteral,
  NoneLiteral, EllipsisLiteral, Attribute, Subscript, Starred, Name, List, Tuple, Slice,
  IpyEscapeCommand,
};
inline constexpr size_t kFormTagCount = 35;

// Index = FormTag. Alternatives 17 and 19 share their record type; use the
// index (std::get<N>, emplace<N>) to tell them apart.
using FormVariant =
    std::variant<ExprBoolOp, ExprNamed, ExprBinOp, ExprUnaryOp, ExprLambda, ExprIf, ExprDict, ExprSet,
                 ExprListComp, ExprSetComp, ExprDictComp, ExprGenerator, ExprAwait, ExprYield, ExprYieldFrom,
                 ExprCompare, ExprCall, ExprInterpolatedElement, ExprFString, ExprInterpolatedElement,
                 ExprTString, ExprStringLiteral, ExprBytesLiteral, ExprNumberLiteral, ExprBoolLiteral,
                 NoneLiteral, EllipsisLiteral, ExprAttribute, ExprSubscript, ExprStarred, ExprName, ExprList,
                 ExprTuple, ExprSlice, ExprIpyEscapeCommand>;
static_assert(std::variant_size_v<FormVariant> == kFormTagCount);

struct Form {
  FormVariant node{};

  FormTag tag() const { return static_cast<FormTag>(node.index()); }
};

// The variant name of a tag ("BinOp", "IfExp", ...).
std::string_view form_variant_name(FormTag tag);

// Equality of two forms (also of forms held by different ComparableExprs).
bool forms_equal(const Form& a, const Form& b);
bool parameters_equal(const ComparableParameters& a, const ComparableParameters& b);

class Converter;
class EqualityWalker;

// Equality of many pairs of forms with one walk stack (the module form
// compares all its expressions with one).
class FormEquality {
 public:
  FormEquality();
  FormEquality(const FormEquality&) = delete;
  FormEquality& operator=(const FormEquality&) = delete;
  ~FormEquality();

  bool forms(const Form& a, const Form& b);
  bool parameters(const ComparableParameters& a, const ComparableParameters& b);

 private:
  std::unique_ptr<EqualityWalker> walker_;
};

// Builds forms into an arena the caller owns, one expression (or parameter
// list) at a time; the module form builds all its expressions with one.
// With `by_value`, spellings of one value read as equal: an empty literal
// run of an f-string is left out (`'' f'{x}'` equals `f'{x}'`) and a big
// integer's text is taken without `_` and in lower case (`0XAB` equals
// `0xab`).
class FormBuilder {
 public:
  FormBuilder(Arena& arena, bool by_value);
  FormBuilder(const FormBuilder&) = delete;
  FormBuilder& operator=(const FormBuilder&) = delete;
  ~FormBuilder();

  const Form* expr(const PythonExpr& expr);
  const ComparableParameters* parameters(const Parameters& parameters);

 private:
  std::unique_ptr<Converter> converter_;
};

}  // namespace comparable

// One comparison form and the arena that holds its nodes and owned texts.
class ComparableExpr {
 public:
  // Builds the form of `expr`. Reads the tree only, except that it may fill
  // the joined-text cell of a concatenated string. Never fails.
  static ComparableExpr from_expr(const PythonExpr& expr);
  // The form that reads spellings of one value as equal (see
  // `FormBuilder`): what a formatter that joins `'' f'{x}'` into
  // `f'{x}'`, or writes `0XAB...` as `0xAB...`, keeps.
  static ComparableExpr from_expr_by_value(const PythonExpr& expr);

  // Whether two forms are equal: same variants, same fields, texts and bytes
  // by content, floats by bit pattern.
  static bool eq(const ComparableExpr& a, const ComparableExpr& b) { return comparable::forms_equal(a.root(), b.root()); }
  friend bool operator==(const ComparableExpr& a, const ComparableExpr& b) { return eq(a, b); }

  const comparable::Form& root() const { return *root_; }

 private:
  ComparableExpr(std::unique_ptr<Arena> arena, const comparable::Form* root)
      : arena_(std::move(arena)), root_(root) {}
  static ComparableExpr build(const PythonExpr& expr, bool by_value);

  std::unique_ptr<Arena> arena_;
  const comparable::Form* root_;
};

}  // namespace vesk::python_ast
