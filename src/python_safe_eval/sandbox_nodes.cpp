// Node builders for the rewriting; see sandbox_nodes.hpp for the call shape.
#include "python_safe_eval/sandbox_nodes.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "python_codegen/literal_writer.hpp"
#include "support/internal_failure.hpp"

namespace zarvo::python_safe_eval {

namespace ast = vesk::python_ast;
using vesk::TextRange;
using vesk::TextSize;

TextRange NodeFactory::user_range(TextRange wrapped) const {
  const uint32_t start = wrapped.start().raw > wrap_prefix_len_ ? wrapped.start().raw - wrap_prefix_len_ : 0;
  const uint32_t end = wrapped.end().raw > wrap_prefix_len_ ? wrapped.end().raw - wrap_prefix_len_ : 0;
  const uint32_t limit = std::min(end, user_length_);
  return TextRange(TextSize(std::min(start, limit)), TextSize(limit));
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

namespace {

// About the length of a marked name's `variable` call.
size_t variable_bytes(const ast::ExprName& name) { return 40 + name.id.text.size(); }

void append_number(std::string& out, uint32_t value) {
  char digits[16];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

}  // namespace

ast::PythonExpr NodeFactory::variable(std::string_view id, TextRange range) const {
  if (!written_out_) {
    const ast::PythonExpr argument = string(id, range);
    return sandbox_call("variable", range, {&argument, 1});
  }
  ast::PythonExpr marked = name(id, range);
  written_bytes_ += variable_bytes(*marked.as<ast::ExprName>());
  marked.as<ast::ExprName>()->ctx = ast::ExprContext::Invalid;
  return marked;
}

void NodeFactory::write_variable(const ast::ExprName& marked, std::string& out) const {
  const TextRange user = user_range(marked.range);
  out += "variable(context, source, (";
  append_number(out, user.start().raw);
  out += ", ";
  append_number(out, user.end().raw);
  out += "), ";
  ast::StringLiteral literal;
  literal.range = marked.range;
  literal.value = marked.id.text;
  literal.flags = ast::StringLiteralFlags{};  // single quotes, no prefix, as `string` makes it
  vesk::python_codegen::write_string_part(out, literal);
  out += ')';
}

bool NodeFactory::plain_source(const ast::PythonExpr& expr, std::string& out) const {
  if (const auto* name = expr.as<ast::ExprName>()) {
    if (is_marked(*name)) {
      // Its source is now part of a written text, counted there.
      written_bytes_ -= std::min(written_bytes_, variable_bytes(*name));
      write_variable(*name, out);
    } else {
      out += name->id.text;
    }
    return true;
  }
  if (expr.is<ast::ExprNoneLiteral>()) {
    out += "None";
    return true;
  }
  if (const auto* literal = expr.as<ast::ExprStringLiteral>()) {
    const auto* part = std::get_if<ast::StringLiteral>(&literal->value.inner);
    if (part == nullptr) return false;
    vesk::python_codegen::write_string_part(out, *part);
    return true;
  }
  return false;
}

bool NodeFactory::append_plain_arguments(std::span<const ast::PythonExpr> arguments, std::string& out) const {
  for (const ast::PythonExpr& argument : arguments) {
    out += ", ";
    if (!plain_source(argument, out)) return false;
  }
  return true;
}

ast::PythonExpr NodeFactory::written(const std::string& text, TextRange range) const {
  written_bytes_ += text.size();
  return name(arena_->copy_text(text), range);
}

bool NodeFactory::is_plain(const ast::PythonExpr& expr) const {
  if (expr.is<ast::ExprName>() || expr.is<ast::ExprNoneLiteral>()) return true;
  const auto* literal = expr.as<ast::ExprStringLiteral>();
  return literal != nullptr && std::holds_alternative<ast::StringLiteral>(literal->value.inner);
}

void NodeFactory::write_call_head(std::string_view function, TextRange replaced, std::string& out) const {
  const TextRange user = user_range(replaced);
  out += function;
  out += "(context, source, (";
  append_number(out, user.start().raw);
  out += ", ";
  append_number(out, user.end().raw);
  out += ')';
}

ast::PythonExpr NodeFactory::call_or_written(std::string_view function, TextRange replaced,
                                             std::span<const ast::PythonExpr> positional) const {
  if (written_out_ && std::all_of(positional.begin(), positional.end(), [this](const ast::PythonExpr& argument) {
        return is_plain(argument);
      })) {
    scratch_.clear();
    write_call_head(function, replaced, scratch_);
    if (append_plain_arguments(positional, scratch_)) {
      scratch_ += ')';
      return written(scratch_, replaced);
    }
  }
  return sandbox_call(function, replaced, positional);
}

ast::PythonExpr NodeFactory::tuple_or_written(std::span<const ast::PythonExpr> elements, TextRange range) const {
  if (written_out_ && elements.size() > 1 &&
      std::all_of(elements.begin(), elements.end(), [this](const ast::PythonExpr& element) { return is_plain(element); })) {
    scratch_.clear();
    if (append_plain_arguments(elements, scratch_)) {
      scratch_[0] = '(';  // the leading ", " becomes "("
      scratch_.erase(1, 1);
      scratch_ += ')';
      return written(scratch_, range);
    }
  }
  return tuple(elements, range);
}

void NodeFactory::defer(ast::PythonExpr& expr, size_t estimated_bytes) const {
  if (auto* fstring = expr.as<ast::ExprFString>()) {
    fstring->node_index.raw = kDeferred;
  } else if (auto* tstring = expr.as<ast::ExprTString>()) {
    tstring->node_index.raw = kDeferred;
  } else {
    zarvo::support::check_invariant(false, "safe-eval: only f-strings and t-strings are deferred");
  }
  written_bytes_ += estimated_bytes;
}

ast::PythonExpr* NodeFactory::call_arguments(size_t count) const {
  return arena_->allocate_array<ast::PythonExpr>(kLeadingArguments + count);
}

ast::PythonExpr NodeFactory::sandbox_call_at(std::string_view function, TextRange replaced, ast::PythonExpr* args,
                                             size_t count) const {
  written_bytes_ += 32 + function.size();
  const TextRange at = TextRange::empty_at(replaced.start());
  const TextRange user = user_range(replaced);
  const ast::PythonExpr bounds[2] = {integer(user.start().raw, at), integer(user.end().raw, at)};
  ::new (args + 0) ast::PythonExpr(name("context", at));
  ::new (args + 1) ast::PythonExpr(name("source", at));
  ::new (args + 2) ast::PythonExpr(tuple(bounds, at));

  ast::ExprCall call;
  call.range = replaced;
  call.func = arena_->make(name(function, at));
  call.arguments.range = replaced;
  call.arguments.args = ast::NodeList<ast::PythonExpr>{args, static_cast<uint32_t>(kLeadingArguments + count)};
  return ast::PythonExpr{call};
}

ast::PythonExpr NodeFactory::sandbox_call(std::string_view function, TextRange replaced,
                                          std::span<const ast::PythonExpr> positional,
                                          ast::NodeList<ast::Keyword> keywords) const {
  ast::PythonExpr* args = call_arguments(positional.size());
  for (size_t i = 0; i < positional.size(); ++i) ::new (args + kLeadingArguments + i) ast::PythonExpr(positional[i]);
  ast::PythonExpr call = sandbox_call_at(function, replaced, args, positional.size());
  call.as<ast::ExprCall>()->arguments.keywords = keywords;
  return call;
}

}  // namespace zarvo::python_safe_eval
