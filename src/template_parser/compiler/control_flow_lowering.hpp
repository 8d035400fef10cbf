// Lowering of control-flow attributes: `<p c-if="a">` becomes a `c-if`
// node whose body is the `<p>`.
//
// Runs over the elements of one level, before they are dispatched. An
// element other than a control-flow tag that has an attribute keyed exactly
// like a control-flow name is replaced by a wrapper node named after the
// first such attribute of the conditional group (c-if, c-elif, c-else), or
// failing that of the loop group (c-for, c-empty). The attribute moves to
// the wrapper under the name the built-in rules give that tag ("cond",
// "each", or none, when it is dropped), with its key token shortened to the
// new name; its names are taken off the node (by full token equality) and
// put on the wrapper after the node's remaining ones (`changed` records
// this, and `used_names.hpp` reads the names so), and a `c-for` wrapper
// takes over the node's introduced variables. The wrapper spans exactly
// the node. Further control-flow attributes stay on the node and are
// lowered when the wrapper's body is compiled, so the conditional wrapper
// ends up outside the loop wrapper.
//
// The elements are only read: the level to compile lists each element that
// needs no wrapper as it is, and each wrapper (with its copy of the node)
// as kept by `changed`.
#pragma once

#include <vector>

#include "template_parser/compiler/changed_nodes.hpp"
#include "template_parser/compiler/codegen_value.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_parser {

CompileResult<std::vector<const TemplateElement*>> lower_control_flow_attributes(
    const std::vector<TemplateElement>& elements, ChangedNodes& changed);
// The same into `level` (emptied first), so that a caller can reuse one
// list's storage for many levels.
CompileStatus lower_control_flow_attributes(const std::vector<TemplateElement>& elements, ChangedNodes& changed,
                                            std::vector<const TemplateElement*>& level);

}  // namespace zarvo::template_parser
