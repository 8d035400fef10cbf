// The work loop behind `compile_nodes`, as the per-node compilers see it.
//
// `compile_nodes` compiles a template without recursing per nesting level.
// It keeps two stacks:
// - levels: element sequences being dispatched, each with a cursor. A
//   plain element's body is a level of its own that continues the list of
//   its parent, followed by the element's closing tag;
// - lists: the list displays being filled (the template's body, and the
//   body list of each component, slot, fill or chain member). Each one
//   merges neighbouring literals as values arrive, and owns the
//   continuation that receives it when its last level is done.
// A per-node compiler emits its values into the current list. When it needs
// a body compiled, its last act is to open it: inline (plain elements) or as
// a list handed to a `BodyContinuation`. The continuation then builds the
// node's call from the finished list, emits it into the enclosing list, or
// asks for the next body (one per chain member).
//
// The tree is only read; a node's body is reached through `body_of` (see
// `changed_nodes.hpp`).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "template_parser/compiler/changed_nodes.hpp"
#include "template_parser/compiler/codegen_value.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_parser {

class CompileMachine;

// Builds one node's call around the lists of its bodies.
class BodyContinuation {
 public:
  virtual ~BodyContinuation() = default;
  // Called first with no list, then with each finished body list in turn.
  // Returns the next body to compile as a list (it must stay valid until
  // the compile ends), or null once the node's value has been emitted into
  // `machine`'s current list.
  virtual CompileResult<const Template*> next(std::optional<std::vector<CodegenValue>> finished,
                                        CompileMachine& machine) = 0;
};

class CompileMachine {
 public:
  virtual ~CompileMachine() = default;
  // Appends to the current list; neighbouring `Text` (or `Str`) values
  // become one.
  virtual void emit(CodegenValue value) = 0;
  virtual void emit_text(std::string_view text) = 0;
  // The body's elements continue the current list, then `closing` follows.
  virtual CompileStatus open_inline_body(const Template& body, std::string closing) = 0;
  // Runs `continuation` until it has emitted its value, compiling the
  // bodies it asks for in between.
  virtual CompileStatus start(std::unique_ptr<BodyContinuation> continuation) = 0;
  // The changed nodes of this compile, and the bodies nodes compile.
  virtual ChangedNodes& changed() = 0;
  const Template* body_of(const Node& node) { return changed().body_of(node); }
};

}  // namespace zarvo::template_parser
