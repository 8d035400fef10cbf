// Node builders for the rewriting; see sandbox_nodes.hpp for the call shape.
#include "python_safe_eval/sandbox_nodes.hpp"

#include <vector>

namespace zarvo::python_safe_eval {

namespace ast = vesk::python_ast;
using vesk::TextRange;
using vesk::TextSize;

TextRange NodeFactory::user_range(TextRange wrapped) const {
  const uint32_t start = wrapped.start().raw > wrap_prefix_len_ ? wrapped.start().raw - wrap_prefix_len_ : 0;
  const uint32_t end = wrapped.end().raw > wrap_prefix_len_ ? wrapped.end().raw - wrap_prefix_len_ : 0;
  return TextRange(TextSize(start), TextSize(end));
}

ast::PythonExpr NodeFactory::name(std::string_view id, TextRange range) const {
  ast::ExprName node;
  node.range = range;
  node.id = ast::Name{id};
  node.ctx = ast::ExprContext::Load;
  return ast::PythonExpr{node};
}

ast::PythonExpr NodeFactory::string(std::string_view text, TextRange range) const {
  ast::StringLiteral part;
  part.range = range;
  part.value = text;
  part.flags = ast::StringLiteralFlags{};  // single quotes, no prefix
  ast::ExprStringLiteral node;
  node.range = range;
  node.value.inner = part;
  return ast::PythonExpr{node};
}

ast::PythonExpr NodeFactory::owned_string(std::string_view text, TextRange range) const {
  return string(arena_->copy_text(text), range);
}

ast::PythonExpr NodeFactory::none(TextRange range) const {
  ast::ExprNoneLiteral node;
  node.range = range;
  return ast::PythonExpr{node};
}

ast::PythonExpr NodeFactory::integer(uint64_t value, TextRange range) const {
  ast::ExprNumberLiteral node;
  node.range = range;
  node.value = ast::Int::from_small(value);
  return ast::PythonExpr{node};
}

ast::PythonExpr NodeFactory::tuple(std::span<const ast::PythonExpr> elements, TextRange range) const {
  ast::ExprTuple node;
  node.range = range;
  node.elts = arena_->make_list(elements);
  node.ctx = ast::ExprContext::Load;
  node.parenthesized = true;
  return ast::PythonExpr{node};
}

ast::PythonExpr NodeFactory::sandbox_call(std::string_view function, TextRange replaced,
                                          std::span<const ast::PythonExpr> positional,
                                          ast::NodeList<ast::Keyword> keywords) const {
  const TextRange at = TextRange::empty_at(replaced.start());
  const TextRange user = user_range(replaced);
  const ast::PythonExpr bounds[2] = {integer(user.start().raw, at), integer(user.end().raw, at)};

  ast::PythonExpr* args = arena_->allocate_array<ast::PythonExpr>(3 + positional.size());
  ::new (args + 0) ast::PythonExpr(name("context", at));
  ::new (args + 1) ast::PythonExpr(name("source", at));
  ::new (args + 2) ast::PythonExpr(tuple(bounds, at));
  for (size_t i = 0; i < positional.size(); ++i) ::new (args + 3 + i) ast::PythonExpr(positional[i]);

  ast::ExprCall call;
  call.range = replaced;
  call.func = arena_->make(name(function, at));
  call.arguments.range = replaced;
  call.arguments.args = ast::NodeList<ast::PythonExpr>{args, static_cast<uint32_t>(3 + positional.size())};
  call.arguments.keywords = keywords;
  return ast::PythonExpr{call};
}

}  // namespace zarvo::python_safe_eval
