// Used variables and variable scopes of a finished tree.
//
// `collect_used_variables` sets, bottom-up, the names every node and every
// template (the tree's own and each body) reads from outside: a body's names
// without those the node binds, then its attributes' names in attribute
// order (on a loop element, one with a `c-for` attribute and bindings, the
// names of its other non-control-flow attributes are filtered by the
// bindings too). Every occurrence is kept with its own position.
//
// The scope check refuses a binding that reuses a name the template reads
// from outside, a name an enclosing node binds, or another binding of the
// same node; and a binding made inside a template-valued attribute that
// reuses a name visible at that attribute (found in the context's
// nested-binding table). Names are compared in NFKC form. Only the nodes
// that bind (the binding sites) take part, so the check runs over a list of
// sites in document order, each linked to the nearest site enclosing it:
// the builder records them as it reads start tags, and
// `check_variable_scopes` finds them in a finished tree by a walk. The scope
// is one stack of names, pushed at a site and popped once the sites inside
// its body are done.
//
// All walks keep their own work stacks: a tree of any depth is fine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/template_parse_error.hpp"

namespace zarvo::template_parser {

// Fills `used_variables` throughout the tree and returns the template's.
const std::vector<Token>& collect_used_variables(Template& tree);

// A node (not `<c-for>`, not `<c-fill>`) with bindings and a `c-for`
// attribute: its bindings hide the names of its other attributes except
// the control-flow ones (`is_control_flow_key`).
bool is_loop_element(const Node& node);
bool is_control_flow_key(std::string_view key);

// `names` without the tokens whose NFKC form is that of a binding.
std::vector<Token> remove_introduced_variables(std::vector<Token> names, const std::vector<Token>& bindings);

// A node that binds names, or whose template-valued attributes do: what the
// scope check needs of it. The sites of a tree are listed in document order
// of their start tags, each with the nearest site whose body encloses it.
struct BindingSite {
  const Node* node = nullptr;
  std::optional<size_t> parent;
  std::vector<std::string> names;  // the NFKC forms of the node's bindings, in order
  bool has_body = false;
  bool has_nested_bindings = false;  // some attribute has bindings recorded
};

// The site of a node with this start tag and these bindings under `parent`,
// if it is one (`node` and `has_body` still unset).
std::optional<BindingSite> binding_site(const HtmlStartTag& tag, const std::vector<Token>& bindings,
                                        std::optional<size_t> parent, const TemplateParseContext& context);
// The sites of a finished tree, by one walk.
std::vector<BindingSite> binding_sites(const Template& tree, const TemplateParseContext& context);
// The scope check over the sites; `used` are the names the whole template
// reads from outside.
BuildStatus check_binding_sites(const std::vector<BindingSite>& sites, const TreeList<Token>& used,
                                const TemplateParseContext& context);
// The same over a finished tree.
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
