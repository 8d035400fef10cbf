// Rewriting of f-strings and t-strings into `format`, `template` and
// `interpolation` calls.
//
// An f-string becomes format(template, (value, conversion, spec)...): the
// template is `str.format` syntax in which every literal text (plain parts,
// literal elements, the debug text of a self-documenting field) has its
// braces doubled and every replacement field is "{}". A spec is '' when
// absent, its literal text when it has no fields, else the tuple
// (spec_template, values...), where the spec template writes each nested
// field with its own conversion and spec ("{!r:3}") and doubled braces in
// every literal. Since the template side only ever writes auto-numbered
// fields with empty names, user text can never name a field or traverse one.
// Every field but the last is formatted by a `format` call of its own,
// format("{}", (value, conversion, spec)), whose string its item then holds
// as (string, None, ''): Python formats each field before it evaluates the
// next one. (The fields of a spec are all evaluated before it is rendered.)
//
// A t-string becomes template(args...): a string for each literal element
// (and for the debug text of a self-documenting field) and an
// interpolation(value, '', conversion, spec) call per field, whose spec with
// nested fields is a `format` call of the f-string shape.
//
// A self-documenting field without conversion and spec is shown with "r".
// Nested specs are followed recursively; the parser's nesting budget bounds
// the depth.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "python_ast/nodes.hpp"
#include "python_codegen/generator.hpp"
#include "python_safe_eval/sandbox_nodes.hpp"

namespace zarvo::python_safe_eval {

// One replacement field's expression and how many levels deeper than the
// f-string or t-string it sits in the rewritten expression: an f-string's
// field values are items of a tuple inside the `format` call (2), those of a
// spec one tuple further in (3); a t-string's are arguments of an
// `interpolation` call inside `template` (2), those of its spec items of a
// tuple in a `format` call inside that (4), deeper specs one tuple further
// in (5). A field formatted by a `format` call of its own, and the fields of
// its spec, sit two levels deeper.
struct InterpolatedField {
  vesk::python_ast::PythonExpr* expr;
  uint32_t depth;
};

// The expressions of every replacement field of an f-string or t-string
// expression, nested spec fields included, in the order they are visited:
// each field's expression before the fields of its spec.
void gather_interpolated_fields(vesk::python_ast::PythonExpr& expr, std::vector<InterpolatedField>& out);

// In a written-out tree (see sandbox_nodes.hpp), an f-string or t-string
// whose fields are all plain is deferred (left as parsed) and true returned.
bool defer_interpolated(vesk::python_ast::PythonExpr& expr, const NodeFactory& nodes);

// Writes out a written-out tree's marked names and deferred strings as
// their sandbox calls: the source the full rewrite's nodes give.
class WrittenOutSource final : public vesk::python_codegen::ExprSource {
 public:
  explicit WrittenOutSource(const NodeFactory& nodes) : nodes_(nodes) {}
  bool write(const vesk::python_ast::PythonExpr& expr, std::string& out) const override;

 private:
  const NodeFactory& nodes_;
};

// The replacement of an f-string or t-string whose field expressions are
// already rewritten.
vesk::python_ast::PythonExpr rewrite_fstring(const vesk::python_ast::ExprFString& node, const NodeFactory& nodes);
vesk::python_ast::PythonExpr rewrite_tstring(const vesk::python_ast::ExprTString& node, const NodeFactory& nodes);

}  // namespace zarvo::python_safe_eval
