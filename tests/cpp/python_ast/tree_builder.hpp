// Small helpers for building syntax trees by hand in tests.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

#include "python_ast/nodes.hpp"

namespace vesk::python_ast::testing {

// The end is exclusive: `r(0, 3)` covers the three characters of 'a' with its quotes.
inline TextRange r(uint32_t start, uint32_t end) { return TextRange(TextSize(start), TextSize(end)); }

// Nodes are made in `arena`, so a tree must not be used once its builder is gone.
class TreeBuilder {
 public:
  Arena arena;

  template <class Record>
  PythonExpr* expr(Record record) {
    return arena.make(PythonExpr{std::move(record)});
  }
  template <class T>
  NodeList<T> list(std::initializer_list<T> items) {
    return arena.make_list(items);
  }
  NodeList<PythonExpr> exprs(std::initializer_list<PythonExpr*> items) {
    ListBuilder<PythonExpr> builder(arena);
    // The list holds expressions, not pointers, so each pointer is dereferenced and must not be
    // null.
    for (PythonExpr* e : items) builder.push_back(*e);
    return builder.finish();
  }

  Identifier ident(std::string_view text, uint32_t start) {
    // The end is counted in bytes of the text: "ab" at 5 covers 5 to 7. The text is copied into
    // the arena, so the caller's buffer may go away.
    return Identifier{Name{arena.copy_text(text)}, r(start, start + static_cast<uint32_t>(text.size())), {}};
  }
  // A name spanning its own text from `start`.
  PythonExpr* name(std::string_view text, uint32_t start, ExprContext ctx = ExprContext::Load) {
    return expr(ExprName{.range = r(start, start + static_cast<uint32_t>(text.size())),
                         .id = Name{arena.copy_text(text)},
                         .ctx = ctx});
  }
  PythonExpr* integer(uint64_t value, TextRange range) {
    return expr(ExprNumberLiteral{.range = range, .value = Int::from_small(value)});
  }
  PythonExpr* number(Number value, TextRange range) { return expr(ExprNumberLiteral{.range = range, .value = value}); }

  // Nothing ties `value` to `range`: the caller must pass a range that includes prefix and quotes,
  // and flags that match it.
  StringLiteral string_part(std::string_view value, TextRange range, uint8_t flags = 0) {
    return StringLiteral{range, {}, arena.copy_text(value), StringLiteralFlags{flags}};
  }
  PythonExpr* string(std::string_view value, TextRange range, uint8_t flags = 0) {
    return expr(ExprStringLiteral{.range = range, .value = {string_part(value, range, flags)}});
  }
  PythonExpr* concatenated(std::initializer_list<StringLiteral> parts, TextRange range) {
    return expr(ExprStringLiteral{
        .range = range, .value = {ConcatenatedStringLiteral::make(arena, arena.make_list(parts))}});
  }
  PythonExpr* binop(PythonExpr* left, Operator op, PythonExpr* right) {
    // The range runs from the left operand to the right one, so operands at 0 to 1 and 4 to 5 give
    // 0 to 5. Neither operand may be null.
    return expr(ExprBinOp{.range = left->range().cover(right->range()), .left = left, .op = op, .right = right});
  }
};

}  // namespace vesk::python_ast::testing
