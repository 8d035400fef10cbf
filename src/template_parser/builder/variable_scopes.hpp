// Used variables and variable scopes of a finished tree.
//
// `collect_used_variables` sets, bottom-up, the names every node and every
// template (the tree's own and each body) reads from outside: a body's names
// without those the node binds, then its attributes' names in attribute
// order (on a loop element, one with a `c-for` attribute and bindings, the
// names of its other non-control-flow attributes are filtered by the
// bindings too). Every occurrence is kept with its own position.
//
// `check_variable_scopes` walks the tree once more and refuses a binding
// that reuses a name the template reads from outside, a name an enclosing
// node binds, or another binding of the same node; and a binding made inside
// a template-valued attribute that reuses a name visible at that attribute
// (found in the context's nested-binding table). Names are compared in NFKC
// form. The scope is one stack of names, pushed on entering a node's body
// and popped on leaving it.
//
// All walks keep their own work stacks: a tree of any depth is fine.
#pragma once

#include <cstdint>
#include <vector>

#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/template_parse_error.hpp"

namespace zarvo::template_parser {

// Fills `used_variables` throughout the tree and returns the template's.
const std::vector<Token>& collect_used_variables(Template& tree);

// The same one node at a time, for a tree built bottom-up: the builder
// appends each element's names to its body's `used_variables` as it places
// the element, so when a node completes, its body's list is final and
// `finish_used_variables` sets the node's from it. Together they give what
// `collect_used_variables` gives, without walking the finished tree again.
void finish_used_variables(Node& node);

// `names` without the tokens whose NFKC form is that of a binding.
std::vector<Token> remove_introduced_variables(std::vector<Token> names, const std::vector<Token>& bindings);

BuildStatus check_variable_scopes(const Template& tree, const TemplateParseContext& context);

// Every binding inside `elements` in document order: each node's own, then
// those recorded for its attributes, then those inside its body.
std::vector<Token> collect_nested_bindings(const std::vector<TemplateElement>& elements,
                                           const TemplateParseContext& context);

// Records (replacing) the bindings of the template value of the attribute
// at [start, end).
void record_nested_bindings(const TemplateParseContext& context, uint64_t start, uint64_t end,
                            std::vector<Token> bindings);

}  // namespace zarvo::template_parser
