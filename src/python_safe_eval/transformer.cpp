// The expression transformer's walk; see transformer.hpp.
#include "python_safe_eval/transformer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "python_safe_eval/interpolated.hpp"
#include "python_safe_eval/lambda_locals.hpp"
#include "python_safe_eval/safe_eval.hpp"
#include "support/internal_failure.hpp"
#include "support/text_excerpt.hpp"

namespace zarvo::python_safe_eval {

namespace ast = vesk::python_ast;
using vesk::TextRange;

namespace {

// The names a comprehension target binds: a name, or a tuple of targets at
// any depth. Anything else (list, starred, attribute, subscript) is returned
// as the offending node; the walk runs on an explicit stack.
const ast::PythonExpr* collect_target_names(const ast::PythonExpr& target, std::vector<std::string_view>& names,
                                            std::vector<TextRange>& ranges) {
  std::vector<const ast::PythonExpr*> stack{&target};
  while (!stack.empty()) {
    const ast::PythonExpr* node = stack.back();
    stack.pop_back();
    if (const auto* name = node->as<ast::ExprName>()) {
      names.push_back(name->id.text);
      ranges.push_back(name->range);
    } else if (const auto* tuple = node->as<ast::ExprTuple>()) {
      for (uint32_t i = tuple->elts.size(); i > 0; --i) stack.push_back(&tuple->elts[i - 1]);
    } else {
      return node;
    }
  }
  return nullptr;
}

// The names a loop clause's target binds, starred ones too, or CPython's
// refusal of its starred targets: a starred target alone, or two in one
// tuple.
std::optional<std::string_view> collect_loop_target_names(const ast::PythonExpr& target,
                                                         std::vector<std::string_view>& names,
                                                         std::vector<TextRange>& ranges) {
  if (target.is<ast::ExprStarred>()) return "SyntaxError: starred assignment target must be in a list or tuple";
  std::vector<const ast::PythonExpr*> stack{&target};
  while (!stack.empty()) {
    const ast::PythonExpr* node = stack.back();
    stack.pop_back();
    if (const auto* name = node->as<ast::ExprName>()) {
      names.push_back(name->id.text);
      ranges.push_back(name->range);
    } else if (const auto* starred = node->as<ast::ExprStarred>()) {
      stack.push_back(starred->value);
    } else if (const auto* tuple = node->as<ast::ExprTuple>()) {
      const auto starred_count = std::count_if(tuple->elts.begin(), tuple->elts.end(),
                                               [](const ast::PythonExpr& elt) { return elt.is<ast::ExprStarred>(); });
      if (starred_count > 1) return "SyntaxError: multiple starred expressions in assignment";
      for (uint32_t i = tuple->elts.size(); i > 0; --i) stack.push_back(&tuple->elts[i - 1]);
    }
  }
  return std::nullopt;
}

template <class Visit>
void for_each_parameter_name(const ast::Parameters& parameters, Visit&& visit) {
  for (const ast::ParameterWithDefault& p : parameters.posonlyargs) visit(p.parameter.name);
  for (const ast::ParameterWithDefault& p : parameters.args) visit(p.parameter.name);
  if (parameters.vararg != nullptr) visit(parameters.vararg->name);
  for (const ast::ParameterWithDefault& p : parameters.kwonlyargs) visit(p.parameter.name);
  if (parameters.kwarg != nullptr) visit(parameters.kwarg->name);
}

}  // namespace

void SafeEvalTransformer::visit_expr(ast::PythonExpr& expr) {
  tasks_.clear();
  tasks_.reserve(kInlineTasks);
  push_visit(&expr, 0);
  while (!tasks_.empty()) {
    const Task task = tasks_.back();
    tasks_.pop_back();
    switch (task.kind) {
      case TaskKind::Visit:
        in_iterable_ = task.in_iterable;
        visit(*task.expr, task.depth);
        break;
      case TaskKind::Finish:
        finish(*task.expr);
        break;
      case TaskKind::LambdaBody:
        in_iterable_ = task.in_iterable;
        visit_lambda_body(*task.expr, task.depth);
        break;
      case TaskKind::TooDeep:
        refuse_too_deep(too_deep_ranges_[task.scope]);
        break;
      case TaskKind::PushScope:
        open_scope(task.scope);
        break;
      case TaskKind::PopScope:
        close_scope();
        break;
    }
  }
}

namespace {

// Whether the rewriting turns `expr` into a sandbox call, whose range tuple
// sits two levels below it (a free name is decided by the caller).
bool becomes_sandbox_call(const ast::PythonExpr& expr) {
  switch (expr.tag()) {
    case ast::ExprTag::Attribute:
    case ast::ExprTag::Subscript:
    case ast::ExprTag::Slice:
    case ast::ExprTag::Call:
    case ast::ExprTag::Named:
    case ast::ExprTag::FString:
    case ast::ExprTag::TString:
      return true;
    default:
      return false;
  }
}

}  // namespace

void SafeEvalTransformer::refuse_too_deep(TextRange range) {
  const TextRange user = nodes_.user_range(range);
  set_error(fmt::format("Validation Error: Expression is nested too deeply at byte range {}..{}", user.start().raw,
                        user.end().raw));
  tasks_.clear();
}

// A loop clause is checked in parts (see check_as_loop_clause), so its
// refusals name no range of the caller's.
void SafeEvalTransformer::refuse_at(std::string_view message, TextRange range) {
  if (loop_clause_) {
    set_error(std::string(message));
    return;
  }
  const TextRange user = nodes_.user_range(range);
  set_error(fmt::format("{} at byte range {}..{}", message, user.start().raw, user.end().raw));
  error_range_ = RefusedRange{user.start().raw, user.end().raw};
}

// The construct's kind and its own range in the caller's text.
void SafeEvalTransformer::refuse_construct(std::string_view what, const ast::PythonExpr& construct) {
  const TextRange user = nodes_.user_range(construct.range());
  set_error(fmt::format("Validation Error: {}: {} at byte range {}..{}", what, ast::expr_variant_name(construct.tag()),
                        user.start().raw, user.end().raw));
  if (!loop_clause_) error_range_ = RefusedRange{user.start().raw, user.end().raw};
}

// Children are pushed last-first so that they run first-first.
void SafeEvalTransformer::visit(ast::PythonExpr& expr, uint32_t depth) {
  const bool free_name = expr.is<ast::ExprName>() && !is_bound(expr.as<ast::ExprName>()->id.text);
  if (depth + (free_name || becomes_sandbox_call(expr) ? 2 : 0) > kMaxNestingDepth) {
    refuse_too_deep(expr.range());
    return;
  }
  const uint32_t below = depth + 1;
  switch (expr.tag()) {
    case ast::ExprTag::BoolOp: {
      auto& node = *expr.as<ast::ExprBoolOp>();
      for (uint32_t i = node.values.size(); i > 0; --i) push_visit(&node.values[i - 1], below);
      return;
    }
    case ast::ExprTag::BinOp: {
      auto& node = *expr.as<ast::ExprBinOp>();
      push_visit(node.right, below);
      push_visit(node.left, below);
      return;
    }
    case ast::ExprTag::UnaryOp:
      push_visit(expr.as<ast::ExprUnaryOp>()->operand, below);
      return;
    case ast::ExprTag::If: {
      auto& node = *expr.as<ast::ExprIf>();
      push_visit(node.orelse, below);
      push_visit(node.body, below);
      push_visit(node.test, below);
      return;
    }
    case ast::ExprTag::Dict: {
      auto& node = *expr.as<ast::ExprDict>();
      for (uint32_t i = node.items.size(); i > 0; --i) {
        ast::DictItem& item = node.items[i - 1];
        push_visit(&item.value, below);
        if (item.key.has_value()) push_visit(&*item.key, below);
      }
      return;
    }
    case ast::ExprTag::Set: {
      auto& node = *expr.as<ast::ExprSet>();
      for (uint32_t i = node.elts.size(); i > 0; --i) push_visit(&node.elts[i - 1], below);
      return;
    }
    case ast::ExprTag::List: {
      auto& node = *expr.as<ast::ExprList>();
      for (uint32_t i = node.elts.size(); i > 0; --i) push_visit(&node.elts[i - 1], below);
      return;
    }
    case ast::ExprTag::Tuple: {
      auto& node = *expr.as<ast::ExprTuple>();
      for (uint32_t i = node.elts.size(); i > 0; --i) push_visit(&node.elts[i - 1], below);
      return;
    }
    case ast::ExprTag::Compare: {
      auto& node = *expr.as<ast::ExprCompare>();
      for (uint32_t i = node.comparators.size(); i > 0; --i) push_visit(&node.comparators[i - 1], below);
      push_visit(node.left, below);
      return;
    }
    case ast::ExprTag::Starred:
      push_visit(expr.as<ast::ExprStarred>()->value, below);
      return;
    case ast::ExprTag::Name: {
      const auto& node = *expr.as<ast::ExprName>();
      if (!free_name) return;
      // A tree only written out needs no list of the names it reads.
      if (!nodes_.written_out()) {
        if (used_.capacity() == 0) used_.reserve(4);
        used_.push_back({node.id.text, node.range});
      }
      if (!rewrite_) return;
      expr.node = nodes_.variable(node.id.text, node.range).node;
      return;
    }
    case ast::ExprTag::Attribute:
      push_finish(&expr);
      push_visit(expr.as<ast::ExprAttribute>()->value, below);
      return;
    case ast::ExprTag::Subscript: {
      auto& node = *expr.as<ast::ExprSubscript>();
      push_finish(&expr);
      push_visit(node.slice, below);
      push_visit(node.value, below);
      return;
    }
    case ast::ExprTag::Slice: {
      auto& node = *expr.as<ast::ExprSlice>();
      push_finish(&expr);
      if (node.step != nullptr) push_visit(node.step, below);
      if (node.upper != nullptr) push_visit(node.upper, below);
      if (node.lower != nullptr) push_visit(node.lower, below);
      return;
    }
    case ast::ExprTag::Call: {
      auto& node = *expr.as<ast::ExprCall>();
      push_finish(&expr);
      for (uint32_t i = node.arguments.keywords.size(); i > 0; --i) push_visit(&node.arguments.keywords[i - 1].value, below);
      for (uint32_t i = node.arguments.args.size(); i > 0; --i) push_visit(&node.arguments.args[i - 1], below);
      push_visit(node.func, below);
      return;
    }
    case ast::ExprTag::Named:
      if (in_iterable_) {
        refuse_at("SyntaxError: assignment expression cannot be used in a comprehension iterable expression",
                  expr.range());
        return;
      }
      push_finish(&expr);
      push_visit(expr.as<ast::ExprNamed>()->value, below);
      return;
    case ast::ExprTag::Lambda: {
      auto& node = *expr.as<ast::ExprLambda>();
      tasks_.push_back({TaskKind::LambdaBody, &expr, 0, below, in_iterable_});
      if (node.parameters != nullptr) {
        // Defaults belong to the enclosing scope: positional-only, then
        // ordinary, then keyword-only parameters.
        const ast::NodeList<ast::ParameterWithDefault> lists[3] = {
            node.parameters->kwonlyargs, node.parameters->args, node.parameters->posonlyargs};
        for (const auto& list : lists) {
          for (uint32_t i = list.size(); i > 0; --i) {
            if (list[i - 1].default_ != nullptr) push_visit(list[i - 1].default_, below);
          }
        }
      }
      return;
    }
    case ast::ExprTag::ListComp:
      visit_comprehension(expr, expr.as<ast::ExprListComp>()->generators, depth);
      return;
    case ast::ExprTag::SetComp:
      visit_comprehension(expr, expr.as<ast::ExprSetComp>()->generators, depth);
      return;
    case ast::ExprTag::DictComp:
      visit_comprehension(expr, expr.as<ast::ExprDictComp>()->generators, depth);
      return;
    case ast::ExprTag::Generator:
      visit_comprehension(expr, expr.as<ast::ExprGenerator>()->generators, depth);
      return;
    case ast::ExprTag::Await:
    case ast::ExprTag::Yield:
    case ast::ExprTag::YieldFrom:
    case ast::ExprTag::IpyEscapeCommand:
      refuse_construct("Unsupported expression", expr);
      return;
    case ast::ExprTag::FString:
    case ast::ExprTag::TString:
      visit_interpolated(expr, depth);
      return;
    case ast::ExprTag::StringLiteral:
    case ast::ExprTag::BytesLiteral:
    case ast::ExprTag::NumberLiteral:
    case ast::ExprTag::BooleanLiteral:
    case ast::ExprTag::NoneLiteral:
    case ast::ExprTag::EllipsisLiteral:
      return;
  }
}

void SafeEvalTransformer::visit_comprehension(ast::PythonExpr& expr, ast::NodeList<ast::Comprehension> generators,
                                              uint32_t depth) {
  for (const ast::Comprehension& generator : generators) {
    if (generator.is_async) {
      refuse_at("Validation Error: Async comprehensions are not allowed for security reasons", expr.range());
      return;
    }
  }
  std::vector<std::string_view> names;
  std::vector<TextRange> ranges;
  for (const ast::Comprehension& generator : generators) {
    if (loop_clause_) {
      if (const std::optional<std::string_view> refusal = collect_loop_target_names(generator.target, names, ranges)) {
        set_error(std::string(*refusal));
        return;
      }
      continue;
    }
    if (const ast::PythonExpr* offending = collect_target_names(generator.target, names, ranges)) {
      refuse_construct("Unsupported target type in comprehension", *offending);
      return;
    }
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (is_sandbox_name(names[i])) {
      refuse_at(fmt::format("Validation Error: Comprehension variable '{}' uses a name reserved for the sandbox",
                            names[i]),
                ranges[i]);
      return;
    }
  }
  if (generators.empty()) return;  // the parser always gives one; nothing binds without it

  // Run order: the first iterable (enclosing scope), open the scope, the
  // first conditions, each later generator's iterable and conditions, the
  // element(s), close the scope. Every clause after the first `for` sits one
  // level below the one before it, its expressions at its level, the
  // element(s) one below the last; the first clause whose expression could
  // pass the limit (as a sandbox call, two levels below it) ends the walk
  // when its turn comes.
  std::vector<Task> order;
  order.push_back({TaskKind::Visit, &generators[0].iter, 0, depth + 1, true});
  order.push_back({TaskKind::PushScope, nullptr, add_pending_scope(BindingKind::Comprehension, std::move(names))});
  const auto too_deep = [&](TextRange range) {
    too_deep_ranges_.push_back(range);
    order.push_back({TaskKind::TooDeep, nullptr, static_cast<uint32_t>(too_deep_ranges_.size() - 1)});
  };
  uint32_t level = depth + 1;
  bool within = true;
  for (uint32_t g = 0; g < generators.size() && within; ++g) {
    ast::Comprehension& generator = generators[g];
    if (g > 0) {
      if (++level + 2 > kMaxNestingDepth) {
        too_deep(generator.range);
        within = false;
        break;
      }
      order.push_back({TaskKind::Visit, &generator.iter, 0, level, true});
    }
    for (ast::PythonExpr& condition : generator.ifs) {
      if (++level + 2 > kMaxNestingDepth) {
        too_deep(condition.range());
        within = false;
        break;
      }
      order.push_back({TaskKind::Visit, &condition, 0, level, in_iterable_});
    }
  }
  if (within) {
    const uint32_t element = level + 1;
    if (auto* dict = expr.as<ast::ExprDictComp>()) {
      if (dict->key != nullptr) order.push_back({TaskKind::Visit, dict->key, 0, element, in_iterable_});
      order.push_back({TaskKind::Visit, dict->value, 0, element, in_iterable_});
    } else if (auto* list = expr.as<ast::ExprListComp>()) {
      order.push_back({TaskKind::Visit, list->elt, 0, element, in_iterable_});
    } else if (auto* set = expr.as<ast::ExprSetComp>()) {
      order.push_back({TaskKind::Visit, set->elt, 0, element, in_iterable_});
    } else {
      order.push_back({TaskKind::Visit, expr.as<ast::ExprGenerator>()->elt, 0, element, in_iterable_});
    }
    order.push_back({TaskKind::PopScope, nullptr});
  }
  for (size_t i = order.size(); i > 0; --i) tasks_.push_back(order[i - 1]);
}

void SafeEvalTransformer::visit_lambda_body(ast::PythonExpr& expr, uint32_t depth) {
  auto& node = *expr.as<ast::ExprLambda>();
  std::vector<std::string_view> names;
  std::vector<TextRange> ranges;
  if (node.parameters != nullptr) {
    for_each_parameter_name(*node.parameters, [&](const ast::Identifier& name) {
      names.push_back(name.id.text);
      ranges.push_back(name.range);
    });
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (is_sandbox_name(names[i])) {
      refuse_at(fmt::format("Validation Error: Lambda parameter '{}' uses a name reserved for the sandbox", names[i]),
                ranges[i]);
      return;
    }
  }
  std::vector<std::string_view> locals;
  collect_lambda_locals(*node.body, locals);
  tasks_.push_back({TaskKind::PopScope, nullptr});
  push_visit(node.body, depth);
  open_scope(add_pending_scope(BindingKind::LambdaParameter, std::move(names), std::move(locals)));
}

void SafeEvalTransformer::visit_interpolated(ast::PythonExpr& expr, uint32_t depth) {
  std::vector<InterpolatedField> fields;
  gather_interpolated_fields(expr, fields);
  // A field that is a starred expression alone parses, but no value can
  // come of it: Python's compiler refuses it, and the rewrite would splice
  // its items among the field's parts.
  for (const InterpolatedField& field : fields) {
    if (field.expr->is<ast::ExprStarred>()) {
      refuse_at("SyntaxError: can't use starred expression here", field.expr->range());
      return;
    }
  }
  push_finish(&expr);
  for (size_t i = fields.size(); i > 0; --i) push_visit(fields[i - 1].expr, depth + fields[i - 1].depth);
}

void SafeEvalTransformer::finish(ast::PythonExpr& expr) {
  if (!rewrite_ && expr.tag() != ast::ExprTag::Named) return;
  switch (expr.tag()) {
    case ast::ExprTag::Attribute: {
      const auto& node = *expr.as<ast::ExprAttribute>();
      const ast::PythonExpr arguments[2] = {*node.value, nodes_.string(node.attr.id.text, node.attr.range)};
      expr.node = nodes_.sandbox_call("attribute", node.range, arguments).node;
      return;
    }
    case ast::ExprTag::Subscript: {
      const auto& node = *expr.as<ast::ExprSubscript>();
      const ast::PythonExpr arguments[2] = {*node.value, *node.slice};
      expr.node = nodes_.sandbox_call("subscript", node.range, arguments).node;
      return;
    }
    case ast::ExprTag::Slice: {
      const auto& node = *expr.as<ast::ExprSlice>();
      const TextRange at = TextRange::empty_at(node.range.start());
      const ast::PythonExpr arguments[3] = {
          node.lower != nullptr ? *node.lower : nodes_.none(at),
          node.upper != nullptr ? *node.upper : nodes_.none(at),
          node.step != nullptr ? *node.step : nodes_.none(at)};
      expr.node = nodes_.sandbox_call("slice", node.range, arguments).node;
      return;
    }
    case ast::ExprTag::Call: {
      const auto& node = *expr.as<ast::ExprCall>();
      // The arguments go straight into the call's list in the arena.
      const size_t count = 1 + node.arguments.args.size();
      ast::PythonExpr* arguments = nodes_.call_arguments(count);
      ast::PythonExpr* next = arguments + NodeFactory::kLeadingArguments;
      ::new (next++) ast::PythonExpr(*node.func);
      for (const ast::PythonExpr& argument : node.arguments.args) ::new (next++) ast::PythonExpr(argument);
      const ast::NodeList<ast::Keyword> keywords = node.arguments.keywords;
      expr.node = nodes_.sandbox_call_at("call", node.range, arguments, count).node;
      expr.as<ast::ExprCall>()->arguments.keywords = keywords;
      return;
    }
    case ast::ExprTag::Named:
      finish_named(expr);
      return;
    case ast::ExprTag::FString:
      if (defer_interpolated(expr, nodes_)) return;
      expr.node = rewrite_fstring(*expr.as<ast::ExprFString>(), nodes_).node;
      return;
    case ast::ExprTag::TString:
      if (defer_interpolated(expr, nodes_)) return;
      expr.node = rewrite_tstring(*expr.as<ast::ExprTString>(), nodes_).node;
      return;
    default:
      zarvo::support::check_invariant(false, "safe-eval: no finishing step for this expression kind");
  }
}

void SafeEvalTransformer::finish_named(ast::PythonExpr& expr) {
  const auto& node = *expr.as<ast::ExprNamed>();
  const auto* target = node.target->as<ast::ExprName>();
  if (target == nullptr) {
    refuse_at("Validation Error: Named expression target must be a simple variable name", node.target->range());
    return;
  }
  const std::string_view name = target->id.text;
  // Only bindings of the scope the `:=` binds in count: those made inside
  // the innermost lambda (or outside every lambda).
  if (const Binding* bound = binding(name)) {
    if (bound->comprehension > 0 && bound->comprehension_level == lambda_level_) {
      refuse_at(fmt::format("SyntaxError: assignment expression cannot rebind comprehension iteration variable '{}'",
                            support::excerpt(name)),
                target->range);
      return;
    }
    if (bound->lambda_parameter > 0 && bound->parameter_level == lambda_level_) {
      refuse_at(fmt::format("SyntaxError: assignment expression cannot rebind lambda parameter '{}'",
                            support::excerpt(name)),
                target->range);
      return;
    }
  }
  if (lambda_level_ > 0) {
    // A local of the lambda: the `:=` stays, with its value rewritten.
    if (is_sandbox_name(name)) {
      refuse_at(fmt::format("Validation Error: Assignment expression target '{}' uses a name reserved for the sandbox",
                            name),
                target->range);
    }
    return;
  }
  assigned_.push_back({name, target->range});
  if (!rewrite_) return;
  const ast::PythonExpr arguments[2] = {nodes_.string(name, target->range), *node.value};
  expr.node = nodes_.sandbox_call("assign", node.range, arguments).node;
}

uint32_t SafeEvalTransformer::add_pending_scope(BindingKind kind, std::vector<std::string_view> names,
                                                std::vector<std::string_view> locals) {
  pending_scopes_.push_back({kind, std::move(names), std::move(locals), {}});
  return static_cast<uint32_t>(pending_scopes_.size() - 1);
}

void SafeEvalTransformer::open_scope(uint32_t pending) {
  PendingScope& scope = pending_scopes_[pending];
  const bool comprehension = scope.kind == BindingKind::Comprehension;
  if (!comprehension) ++lambda_level_;
  scope.saved_levels.reserve(scope.names.size());
  for (std::string_view name : scope.names) {
    Binding& entry = bindings_[name];
    uint32_t& level = comprehension ? entry.comprehension_level : entry.parameter_level;
    scope.saved_levels.push_back(level);
    level = lambda_level_;
    ++(comprehension ? entry.comprehension : entry.lambda_parameter);
  }
  for (std::string_view name : scope.locals) ++bindings_[name].lambda_local;
  open_scopes_.push_back(pending);
}

void SafeEvalTransformer::close_scope() {
  zarvo::support::check_invariant(!open_scopes_.empty(), "safe-eval: scope closed twice");
  const PendingScope& scope = pending_scopes_[open_scopes_.back()];
  open_scopes_.pop_back();
  const bool comprehension = scope.kind == BindingKind::Comprehension;
  const auto release = [&](std::string_view name, uint32_t Binding::*count, uint32_t Binding::*level,
                           uint32_t saved) {
    auto found = bindings_.find(name);
    zarvo::support::check_invariant(found != bindings_.end(), "safe-eval: closing an unknown binding");
    Binding& entry = found->second;
    --(entry.*count);
    if (level != nullptr) entry.*level = saved;
    if (entry.comprehension == 0 && entry.lambda_parameter == 0 && entry.lambda_local == 0) bindings_.erase(found);
  };
  for (std::string_view name : scope.locals) release(name, &Binding::lambda_local, nullptr, 0);
  // Last first, so that a name bound twice in one scope gets its first
  // saved level back.
  for (size_t i = scope.names.size(); i > 0; --i) {
    if (comprehension) {
      release(scope.names[i - 1], &Binding::comprehension, &Binding::comprehension_level, scope.saved_levels[i - 1]);
    } else {
      release(scope.names[i - 1], &Binding::lambda_parameter, &Binding::parameter_level, scope.saved_levels[i - 1]);
    }
  }
  if (!comprehension) --lambda_level_;
}

const SafeEvalTransformer::Binding* SafeEvalTransformer::binding(std::string_view name) const {
  if (bindings_.empty()) return nullptr;
  auto found = bindings_.find(name);
  return found == bindings_.end() ? nullptr : &found->second;
}

bool SafeEvalTransformer::is_bound(std::string_view name) const { return binding(name) != nullptr; }

}  // namespace zarvo::python_safe_eval
