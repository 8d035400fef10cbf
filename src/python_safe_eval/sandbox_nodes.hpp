// Builders of the nodes that the rewriting puts into the tree.
//
// Every sandbox call has one shape:
//   NAME(context, source, (start, end), node-specific arguments..., keywords...)
// where (start, end) is the user range of the replaced node: its wrapped-text
// range minus the wrapper prefix, never below 0. Created nodes take ranges in
// wrapped-text offsets. The leading `context`, `source` and range tuple are
// given the empty range at the start of the replaced node and the call takes
// the replaced node's range, so a created node never starts after the node
// it stands for: the source generator orders a call's positional arguments
// and keywords by range start, and `call(k=1, context, ...)` would not be
// Python. String literals made here are plain single-quoted literals.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "python_ast/nodes.hpp"

namespace zarvo::python_safe_eval {

class NodeFactory {
 public:
  NodeFactory(vesk::python_ast::Arena& arena, uint32_t wrap_prefix_len)
      : arena_(&arena), wrap_prefix_len_(wrap_prefix_len) {}

  vesk::python_ast::Arena& arena() const { return *arena_; }
  uint32_t wrap_prefix_len() const { return wrap_prefix_len_; }

  // A wrapped-text range moved into the caller's text, never below 0.
  vesk::TextRange user_range(vesk::TextRange wrapped) const;

  // A load-context name; `id` must outlive the tree (static or arena text).
  vesk::python_ast::PythonExpr name(std::string_view id, vesk::TextRange range) const;
  // A plain string literal viewing `text` (static or arena text).
  vesk::python_ast::PythonExpr string(std::string_view text, vesk::TextRange range) const;
  // The same with a copy of `text` made in the arena.
  vesk::python_ast::PythonExpr owned_string(std::string_view text, vesk::TextRange range) const;
  vesk::python_ast::PythonExpr none(vesk::TextRange range) const;
  vesk::python_ast::PythonExpr integer(uint64_t value, vesk::TextRange range) const;
  vesk::python_ast::PythonExpr tuple(std::span<const vesk::python_ast::PythonExpr> elements,
                                     vesk::TextRange range) const;

  // `function`(context, source, (user range of `replaced`), positional...,
  // keywords...), with the range `replaced`.
  vesk::python_ast::PythonExpr sandbox_call(std::string_view function, vesk::TextRange replaced,
                                            std::span<const vesk::python_ast::PythonExpr> positional,
                                            vesk::python_ast::NodeList<vesk::python_ast::Keyword> keywords = {}) const;

 private:
  vesk::python_ast::Arena* arena_;
  uint32_t wrap_prefix_len_;
};

}  // namespace zarvo::python_safe_eval
