// Scope analysis of module code: which declaration each identifier
// reference resolves to, under ECMAScript's scoping rules.
//
// Scopes: the module; per function a function scope holding parameters,
// `var`s and the body's top-level functions, or, when a parameter has a
// default or a pattern, a parameter scope and a separate body scope (so a
// default does not see the body's `var`s); the name scope of a named
// function expression; the class scope that binds a class's own name around
// its heritage and body; blocks, `switch` bodies, `for (let ...)` heads and
// catch clauses (parameter and body together); class field initializers and
// static blocks. `var` and, at the top of a function or static block,
// function declarations hoist to the nearest function-like scope; in blocks
// and at the module top level functions are lexical (module code is strict).
// There is no implicit `arguments`. Imports bind in the module scope.
//
// References are reads and writes of names: identifiers in expressions,
// assignment and update targets, names inside assignment patterns and
// for-in/of heads, shorthand properties, `export { x }` and the names in
// computed keys and decorators. `this`, `super`, `new.target`,
// `import.meta`, labels, names after a dot, plain keys and private names are
// not references.
//
// Algorithm: one walk records scopes, declarations and references, and an
// event list (scope entered, reference, `var` declared, scope left) in walk
// order. Declarations are then grouped per scope and name (sort), which
// finds redeclarations and merges repeated `var`s into one symbol. A replay
// of the events keeps, per name, a stack of the visible symbols (entries
// linked through the previous entry of the same name), so each reference
// resolves in constant time and a `var` that hoists across a block with a
// lexical declaration of its name is found without walking scopes. The
// analysis also checks exports against the module's declarations.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "template_parser/browser/early_errors.hpp"
#include "template_parser/browser/identifier_table.hpp"
#include "template_parser/browser/syntax_tree.hpp"

namespace zarvo::template_parser::browser {

inline constexpr uint32_t kNoSymbol = UINT32_MAX;

struct Reference {
  uint32_t node;  // the identifier node
  std::string_view name;
  uint32_t symbol;  // kNoSymbol when unresolved
};

class ScopeAnalysis {
 public:
  // Analyses `tree`; a redeclaration or an export rule broken gives the error.
  static std::optional<ScopeAnalysis> analyse(const SyntaxTree& tree, const IdentifierTable& names,
                                              EarlyError& error);

  std::span<const Reference> references() const { return references_; }
  // The reference recorded for an identifier node, or nullptr.
  const Reference* reference_at(uint32_t node) const {
    const uint32_t index = reference_of_node_[node];
    return index == kNoSymbol ? nullptr : &references_[index];
  }
  // The symbol a binding identifier declares, or kNoSymbol.
  uint32_t symbol_of_binding(uint32_t node) const { return symbol_of_node_[node]; }
  // Every reference resolved to `symbol`, in source order.
  std::span<const uint32_t> references_of(uint32_t symbol) const {
    return std::span<const uint32_t>(symbol_references_).subspan(
        symbol_reference_start_[symbol], symbol_reference_start_[symbol + 1] - symbol_reference_start_[symbol]);
  }

 private:
  friend class ScopeBuilder;
  std::vector<Reference> references_;
  std::vector<uint32_t> reference_of_node_;
  std::vector<uint32_t> symbol_of_node_;
  std::vector<uint32_t> symbol_reference_start_;
  std::vector<uint32_t> symbol_references_;
};

}  // namespace zarvo::template_parser::browser
