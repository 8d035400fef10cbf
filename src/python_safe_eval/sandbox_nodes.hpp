// Builders of the nodes that the rewriting puts into the tree.
//
// Every sandbox call has one shape:
//   NAME(context, source, (start, end), node-specific arguments..., keywords...)
// where (start, end) is the user range of the replaced node: its wrapped-text
// range minus the wrapper prefix, within the user text. Created nodes take ranges in
// wrapped-text offsets. The leading `context`, `source` and range tuple are
// given the empty range at the start of the replaced node and the call takes
// the replaced node's range, so a created node never starts after the node
// it stands for: the source generator orders a call's positional arguments
// and keywords by range start, and `call(k=1, context, ...)` would not be
// Python. String literals made here are plain single-quoted literals.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "python_ast/nodes.hpp"

namespace zarvo::python_safe_eval {

// Where the rewritten tree only serves to be written out as source (the
// `safe_eval` binding), a factory made `written_out` keeps the tree small:
// - a free name stays a name node, marked with the context `Invalid` (which
//   no parse that succeeded holds), and `VariableNames` writes it as its
//   `variable` call when the tree is written out, so it takes no memory of
//   its own instead of seven nodes of 80 bytes;
// - an f-string or t-string whose fields are all plain (names, `None`,
//   plain strings, specs without fields) stays as parsed, marked deferred
//   by its node index, and is written as its `format` or `template` call
//   (interpolated.cpp);
// - a replacement field's `interpolation` call or `(value, conversion,
//   spec)` tuple whose arguments are plain is made as its source text, held
//   in one name node.
// The generator writes a name's text as it is, and a call or a tuple in
// parentheses binds as tightly as a name, so the source is the same as that
// of the full tree. `written_bytes` sums about the source the created nodes
// will write, for the output's reservation.
class NodeFactory {
 public:
  // `user_length`: the length of the caller's text, which every user range
  // lies within.
  NodeFactory(vesk::python_ast::Arena& arena, uint32_t wrap_prefix_len, bool written_out = false,
              uint32_t user_length = UINT32_MAX)
      : arena_(&arena), wrap_prefix_len_(wrap_prefix_len), user_length_(user_length), written_out_(written_out) {}

  vesk::python_ast::Arena& arena() const { return *arena_; }
  uint32_t wrap_prefix_len() const { return wrap_prefix_len_; }
  bool written_out() const { return written_out_; }
  size_t written_bytes() const { return written_bytes_; }

  // A wrapped-text range moved into the caller's text: never below 0, never
  // past its end.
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

  // The arguments before the node-specific ones: context, source, range.
  static constexpr size_t kLeadingArguments = 3;
  // Room in the arena for a call's arguments: the leading three (left for
  // `sandbox_call_at` to fill) and `count` more, which the caller places.
  vesk::python_ast::PythonExpr* call_arguments(size_t count) const;
  // The sandbox call over arguments from `call_arguments(count)`, the
  // node-specific ones placed.
  vesk::python_ast::PythonExpr sandbox_call_at(std::string_view function, vesk::TextRange replaced,
                                               vesk::python_ast::PythonExpr* arguments, size_t count) const;

  // Deferred f-strings and t-strings: left as parsed, marked with a node
  // index no parse gives (the mark travels with the node when a parent's
  // sandbox call copies it), written out as their sandbox calls.
  static constexpr uint32_t kDeferred = 0xFFFFFFFDu;
  void defer(vesk::python_ast::PythonExpr& expr, size_t estimated_bytes) const;
  static bool is_deferred(const vesk::python_ast::PythonExpr& expr) {
    return (expr.is<vesk::python_ast::ExprFString>() || expr.is<vesk::python_ast::ExprTString>()) &&
           expr.node_index().raw == kDeferred;
  }

  // In a written-out factory, the free name `name` (with its range) as a
  // marked name; in any other, its `variable` call.
  vesk::python_ast::PythonExpr variable(std::string_view name, vesk::TextRange range) const;
  // Appends the `variable` call a marked name stands for.
  void write_variable(const vesk::python_ast::ExprName& marked, std::string& out) const;
  static bool is_marked(const vesk::python_ast::ExprName& name) {
    return name.ctx == vesk::python_ast::ExprContext::Invalid;
  }

  // In a written-out factory, the source of `expr` when it is plain enough
  // to be written here: a name (a written-out call included), `None`, or a
  // plain string literal of one part. Empty otherwise.
  bool plain_source(const vesk::python_ast::PythonExpr& expr, std::string& out) const;

  // The same call (or, with `tuple`, the parenthesised tuple of the
  // arguments alone), written out as one name node when the factory is
  // written-out and every argument is plain; otherwise `sandbox_call` (or
  // `tuple`).
  vesk::python_ast::PythonExpr call_or_written(std::string_view function, vesk::TextRange replaced,
                                               std::span<const vesk::python_ast::PythonExpr> positional) const;
  vesk::python_ast::PythonExpr tuple_or_written(std::span<const vesk::python_ast::PythonExpr> elements,
                                                vesk::TextRange range) const;

  // Pieces of written-out calls: whether `plain_source` writes `expr`;
  // "FUNCTION(context, source, (start, end)"; ", " and the source of each
  // argument (false, with `out` partly written, when one is not plain); the
  // text as one name node.
  bool is_plain(const vesk::python_ast::PythonExpr& expr) const;
  void write_call_head(std::string_view function, vesk::TextRange replaced, std::string& out) const;
  bool append_plain_arguments(std::span<const vesk::python_ast::PythonExpr> arguments, std::string& out) const;
  vesk::python_ast::PythonExpr written(const std::string& text, vesk::TextRange range) const;

 private:
  vesk::python_ast::Arena* arena_;
  uint32_t wrap_prefix_len_;
  uint32_t user_length_;
  bool written_out_ = false;
  mutable size_t written_bytes_ = 0;
  mutable std::string scratch_;
};

}  // namespace zarvo::python_safe_eval
