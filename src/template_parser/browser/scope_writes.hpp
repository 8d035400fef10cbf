// Component scope writes: the properties that an initializer's own body
// writes on the `scope` object it destructures from its first parameter.
//
// `find_scope_binding` finds the local name (and symbol) of the first
// pattern property keyed "scope" whose value, defaults removed, is a plain
// name. The visitor walks the body in source order, skipping the
// parameters and bodies of nested functions, and records `B.name = v`,
// `B['s'] = v`, ``B[`s`] = v`` and the object-literal properties of
// `Object.assign(B, { ... })`, where B is an expression that, parentheses
// removed, is a reference resolving to the binding's symbol. Only a plain
// `=` counts. An assignment to the binding itself sets the reassignment
// cutoff: writes whose key starts at or after it are dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "template_parser/browser/javascript_analysis.hpp"

namespace zarvo::template_parser::browser {

struct ScopeWrite {
  std::string name;
  uint64_t key_start;
  uint64_t key_end;
  uint64_t value_start;
  uint64_t value_end;

  bool operator==(const ScopeWrite&) const = default;
};

struct ScopeBinding {
  std::string_view name;
  uint32_t symbol;
};

// The node that holds a function's parameters (formal parameters, or an
// arrow's single parameter), or kNoNode.
uint32_t function_parameters(const SyntaxTree& tree, uint32_t function);

// The object pattern of a function's first parameter (a default after it
// does not matter; a rest parameter is no first parameter), or kNoNode.
uint32_t first_parameter_pattern(const SyntaxTree& tree, uint32_t function);

// A pattern property's local name node once default wrappers are removed,
// when it is a plain name; else kNoNode.
uint32_t pattern_property_local(const SyntaxTree& tree, uint32_t property);
// A pattern property's key node (its own node for a shorthand), or kNoNode.
uint32_t pattern_property_key(const SyntaxTree& tree, uint32_t property);

std::optional<ScopeBinding> find_scope_binding(const JavascriptAnalysis& analysis, uint32_t function);

// The writes of one initializer function's body, in walk order, cut at the
// reassignment cutoff.
std::vector<ScopeWrite> collect_scope_writes(const JavascriptAnalysis& analysis, uint32_t function,
                                             const ScopeBinding& binding);

}  // namespace zarvo::template_parser::browser
