// Name tables of the expression kinds and the string parts of a string-like
// expression.
#include "python_ast/expression.hpp"

#include <array>

#include "support/internal_failure.hpp"

namespace vesk::python_ast {
namespace {

// Maps an expression tag to its two printable names and gathers the parts of string-like
// expressions. The name functions pass the tag through checked and use it as an index into a
// table, so the tables must follow the order of ExprTag. string_parts instead asks the node for
// its record and forwards the value to the matching overload.
constexpr std::array<std::string_view, kExprTagCount> kVariantNames{
    "BoolOp",         "Named",         "BinOp",          "UnaryOp",        "Lambda",        "If",
    "Dict",           "Set",           "ListComp",       "SetComp",        "DictComp",      "Generator",
    "Await",          "Yield",         "YieldFrom",      "Compare",        "Call",          "FString",
    "TString",        "StringLiteral", "BytesLiteral",   "NumberLiteral",  "BooleanLiteral", "NoneLiteral",
    "EllipsisLiteral", "Attribute",    "Subscript",      "Starred",        "Name",          "List",
    "Tuple",          "Slice",         "IpyEscapeCommand"};

// Same order as above: BinOp is tag 2 and gives "ExprBinOp". The compiler rejects surplus entries,
// but a missing one leaves an empty name at the end and a swapped pair goes unnoticed.
constexpr std::array<std::string_view, kExprTagCount> kRecordNames{
    "ExprBoolOp",          "ExprNamed",          "ExprBinOp",           "ExprUnaryOp",
    "ExprLambda",          "ExprIf",             "ExprDict",            "ExprSet",
    "ExprListComp",        "ExprSetComp",        "ExprDictComp",        "ExprGenerator",
    "ExprAwait",           "ExprYield",          "ExprYieldFrom",       "ExprCompare",
    "ExprCall",            "ExprFString",        "ExprTString",         "ExprStringLiteral",
    "ExprBytesLiteral",    "ExprNumberLiteral",  "ExprBooleanLiteral",  "ExprNoneLiteral",
    "ExprEllipsisLiteral", "ExprAttribute",      "ExprSubscript",       "ExprStarred",
    "ExprName",            "ExprList",           "ExprTuple",           "ExprSlice",
    "ExprIpyEscapeCommand"};

size_t checked(ExprTag tag) {
  auto index = static_cast<size_t>(tag);
  // Runs before the index is used, since operator[] of std::array does no range check of its own.
  // The last accepted tag is 32.
  zarvo::support::check_invariant(index < kExprTagCount, "expression tag out of range");
  return index;
}

}  // namespace

std::string_view expr_variant_name(ExprTag tag) { return kVariantNames[checked(tag)]; }
std::string_view expr_record_name(ExprTag tag) { return kRecordNames[checked(tag)]; }

// At most one of the casts succeeds because the node holds a single alternative, so their order
// does not matter.
std::vector<StringPart> string_parts(const PythonExpr& expr) {
  if (const auto* s = expr.as<ExprStringLiteral>()) return string_parts(s->value);
  if (const auto* b = expr.as<ExprBytesLiteral>()) return string_parts(b->value);
  if (const auto* f = expr.as<ExprFString>()) return string_parts(f->value);
  if (const auto* t = expr.as<ExprTString>()) return string_parts(t->value);
  return {};
}

}  // namespace vesk::python_ast
