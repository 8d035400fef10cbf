// Tuples, in the five modes their callers choose.
//
// A tuple with parentheses in the source keeps them (unless the mode
// trades them for optional ones); one without gets them only when it
// breaks, or never, as the mode says. A one-element tuple always gets
// parentheses and its comma, except as a subscript's slice (`x[a,]`), which
// keeps what the source has. The elements are a comma-separated list: a
// trailing comma when it breaks, and a magic trailing comma keeps it open.
#pragma once

#include <cstdint>

#include "python_ast/expression.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

enum class TupleMode : uint8_t {
  TupleIfExpands = 0,         // parentheses when it breaks
  TupleAsInSource = 1,        // no parentheses added
  TupleOptionalPair = 2,      // two elements: optional parentheses; more: as TupleIfExpands
  TupleBare = 3,              // never parenthesized, never broken between elements
  TupleOptionalStripped = 4,  // optional parentheses, also in place of the source's
};

FormatResult format_expr_tuple(BufferRef& f, const python_ast::ExprTuple& tuple, TupleMode mode);

// Leading comments, the tuple, trailing comments.
FormatResult format_tuple_node(BufferRef& f, const python_ast::ExprTuple& tuple, TupleMode mode);

// The elements as one comma-separated list ending at the tuple's end.
FormatResult format_tuple_elements(BufferRef& f, const python_ast::ExprTuple& tuple);

}  // namespace vesk::python_formatter
