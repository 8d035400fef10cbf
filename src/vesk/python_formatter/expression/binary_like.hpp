// Binary operations, comparisons and boolean operations.
//
// The nested operator nodes are first flattened into one sequence
// `operand operator operand ... operand`, across the three kinds, as far
// as no operand has parentheses in the source; the flattening runs on an
// explicit stack, so a 100,000-operand `a + a + ... + a` is ordinary
// input. The layout then splits a run of the sequence at its loosest
// operators and groups each side, so that a chain breaks before its
// loosest operators before it breaks inside tighter sub-chains. The
// nesting of that split is bounded by the number of binding levels.
// Operands are views of the sequence, never copies.
//
// Every group and line break here exists only inside brackets (source
// parentheses, brackets always written, optional parentheses); outside
// them a chain stays on one line unless a comment forces a break. Comments
// of the flattened nodes travel with the operands: the first operand of a
// nested node carries the leading comments handed down to it, the last
// its trailing ones, and an operator the dangling comments of its
// `ExprBinOp`. Implicitly concatenated string operands get a layout of
// their own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "python_ast/expression.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

struct ChainOperand {
  enum class Kind : uint8_t { Left, Middle, Right };
  Kind kind = Kind::Middle;
  const python_ast::PythonExpr* expression = nullptr;
  // The leading comments of a Left, the trailing comments of a Right.
  CommentList comments;
};

struct ChainOperatorSymbol {
  enum class Kind : uint8_t { Binary, Comparator, Bool };
  Kind kind = Kind::Binary;
  uint8_t value = 0;  // the Operator, CompareOperator or BoolOperator

  std::string_view text() const;
  uint8_t precedence() const;
};

struct ChainOperator {
  ChainOperatorSymbol symbol;
  CommentList trailing_comments;
};

using ChainItem = std::variant<ChainOperand, ChainOperator>;
using ChainSlice = std::span<const ChainItem>;

// BinOp, Compare or BoolOp.
FormatResult format_binary_like(BufferRef& f, const python_ast::PythonExpr& expr);

// The items of `expr` (an operator node) appended to `out`.
void flatten_chain(const python_ast::PythonExpr& expr, const PythonFormatContext& context, std::vector<ChainItem>& out);

// The loosest binding level among the operators of `slice` (0: none).
uint8_t lowest_chain_precedence(ChainSlice slice);

FormatResult format_chain_slice(BufferRef& f, ChainSlice slice);

// A name, a number, boolean or None literal, or an attribute or `~`, `+`,
// `-` over one: written without blanks around `**`.
bool is_plain_power_operand(const python_ast::PythonExpr& expr);

// The debug forms the invariant failures quote.
std::string debug_chain_operand(const ChainOperand& operand);
std::string debug_chain_operator(const ChainOperator& op);

}  // namespace vesk::python_formatter
