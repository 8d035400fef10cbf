// Dict, set and list displays, comprehensions and generators.
//
// The brackets, the comments right after the opening one and the indented
// content come from `format_parenthesized`; the comma-separated contents
// from `JoinCommaSeparated` (a trailing comma when broken, the magic
// trailing comma honoured). A dict's comments between a key and its value
// are handed out item by item from one list, advanced by an index. When a
// comprehension breaks, every `for` and `if` clause starts a line. A
// generator that is a call's only argument borrows the call's brackets.
#pragma once

#include <cstdint>

#include "python_ast/expression.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

enum class GeneratorParentheses : uint8_t { Default = 0, Preserve = 1 };

FormatResult format_expr_dict(BufferRef& f, const python_ast::ExprDict& dict);
FormatResult format_expr_set(BufferRef& f, const python_ast::ExprSet& set);
FormatResult format_expr_list(BufferRef& f, const python_ast::ExprList& list);
FormatResult format_expr_list_comp(BufferRef& f, const python_ast::ExprListComp& comp);
FormatResult format_expr_set_comp(BufferRef& f, const python_ast::ExprSetComp& comp);
FormatResult format_expr_dict_comp(BufferRef& f, const python_ast::ExprDictComp& comp);
FormatResult format_expr_generator(BufferRef& f, const python_ast::ExprGenerator& generator,
                                   GeneratorParentheses parentheses);
// With the generator's leading and trailing comments.
FormatResult format_generator_node(BufferRef& f, const python_ast::ExprGenerator& generator,
                                   GeneratorParentheses parentheses);

// A key's start to its value's end; the value alone for `**value`.
TextRange dict_item_range(const python_ast::DictItem& item);

}  // namespace vesk::python_formatter
