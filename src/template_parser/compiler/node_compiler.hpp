// `compile_nodes`: the elements of a template as the values of the
// generated body list.
//
// Per level of elements: control-flow attributes are lowered first
// (`control_flow_lowering.hpp`); then each element is dispatched: text as a
// `Text`, an expression as an `ExprNode` call (source, span, expression
// text, names as written), and a node by its name as written:
// - exactly "c-if" or "c-for": a chain head (`structural_compiler.hpp`);
// - exactly "c-slot" or "c-fill": a slot or fill call;
// - exactly "c-raw": the texts of its body, verbatim;
// - "c-" then "component" or "element" in any ASCII case: the `is`
//   resolution, then a component or a plain element;
// - any other name starting with exactly "c-" (so also a `c-else` no chain
//   took): a component;
// - anything else, "C-IF" included: a plain element.
// Neighbouring literals of a list are merged as they arrive.
//
// The template is only read. Nothing recurses per nesting level (see
// `compile_machine.hpp`), so any depth compiles; the first error ends the
// call and everything compiled so far is released.
#pragma once

#include <vector>

#include "template_parser/compiler/codegen_value.hpp"
#include "template_parser/compiler/source_writer.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_parser {

// The values of the body list, or the first error.
CompileResult<std::vector<CodegenValue>> compile_nodes(const Template& template_value);

// The same values written to `writer` as they are compiled, as the items of
// the container it has open. After an error the writer has seen only some
// of them.
CompileStatus compile_nodes_into(const Template& template_value, SourceWriter& writer);

}  // namespace zarvo::template_parser
