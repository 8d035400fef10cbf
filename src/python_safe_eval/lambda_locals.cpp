// The `:=` targets of a lambda body; see lambda_locals.hpp.
#include "python_safe_eval/lambda_locals.hpp"

#include "python_safe_eval/interpolated.hpp"

namespace zarvo::python_safe_eval {

namespace ast = vesk::python_ast;

// Walks the body depth first and appends names without clearing the caller's list or dropping
// repeats, so `(a := 1) + (a := 2)` adds `a` twice. The last child pushed is visited first, so the
// names do not come in text order: `(a := 1) + (b := 2)` gives `b`, then `a`.
void collect_lambda_locals(ast::PythonExpr& body, std::vector<std::string_view>& names) {
  std::vector<ast::PythonExpr*> stack{&body};
  std::vector<InterpolatedField> fields;
  // Optional children may be null; skipping them here keeps null off the stack, which the loop
  // dereferences unchecked.
  const auto push = [&](ast::PythonExpr* expr) {
    if (expr != nullptr) stack.push_back(expr);
  };
  const auto push_all = [&](ast::NodeList<ast::PythonExpr> list) {
    for (ast::PythonExpr& expr : list) stack.push_back(&expr);
  };
  // The loop targets are left out, since they bind in the comprehension itself, while a `:=` in it
  // binds in the enclosing lambda: `[(y := x) for x in xs if (z := x)]` gives `z` and `y`, not
  // `x`.
  const auto push_generators = [&](ast::NodeList<ast::Comprehension> generators) {
    for (ast::Comprehension& generator : generators) {
      stack.push_back(&generator.iter);
      push_all(generator.ifs);
    }
  };
  while (!stack.empty()) {
    ast::PythonExpr& expr = *stack.back();
    // Popped before any child is pushed, or the pop would drop a child instead; the node itself
    // stays in the tree, so `expr` remains valid.
    stack.pop_back();
    switch (expr.tag()) {
      case ast::ExprTag::Named: {
        auto& node = *expr.as<ast::ExprNamed>();
        if (const auto* target = node.target->as<ast::ExprName>()) names.push_back(target->id.text);
        // The value can bind names too: `(a := (b := 1))` gives `a`, then `b`.
        push(node.value);
        break;
      }
      case ast::ExprTag::Lambda: {
        // Only the defaults are evaluated in this lambda's scope.
        const auto& node = *expr.as<ast::ExprLambda>();
        if (node.parameters != nullptr) {
          // `*args` and `**kwargs` cannot have defaults, so these three lists suffice: `lambda
          // x=(a := 1): (b := 2)` adds `a` and not `b`.
          for (const auto* list : {&node.parameters->posonlyargs, &node.parameters->args, &node.parameters->kwonlyargs}) {
            for (ast::ParameterWithDefault& p : *list) push(p.default_);
          }
        }
        break;
      }
      case ast::ExprTag::BoolOp:
        push_all(expr.as<ast::ExprBoolOp>()->values);
        break;
      case ast::ExprTag::BinOp:
        push(expr.as<ast::ExprBinOp>()->left);
        push(expr.as<ast::ExprBinOp>()->right);
        break;
      case ast::ExprTag::UnaryOp:
        push(expr.as<ast::ExprUnaryOp>()->operand);
        break;
      // Both branches count whichever one runs, since Python settles a function's locals before
      // running it.
      case ast::ExprTag::If:
        push(expr.as<ast::ExprIf>()->test);
        push(expr.as<ast::ExprIf>()->body);
        push(expr.as<ast::ExprIf>()->orelse);
        break;
      case ast::ExprTag::Dict:
        for (ast::DictItem& item : expr.as<ast::ExprDict>()->items) {
          // A `**` unpacking has no key, only a value.
          if (item.key.has_value()) stack.push_back(&*item.key);
          stack.push_back(&item.value);
        }
        break;
      case ast::ExprTag::Set:
        push_all(expr.as<ast::ExprSet>()->elts);
        break;
      case ast::ExprTag::List:
        push_all(expr.as<ast::ExprList>()->elts);
        break;
      case ast::ExprTag::Tuple:
        push_all(expr.as<ast::ExprTuple>()->elts);
        break;
      case ast::ExprTag::Compare:
        push(expr.as<ast::ExprCompare>()->left);
        push_all(expr.as<ast::ExprCompare>()->comparators);
        break;
      case ast::ExprTag::Starred:
        push(expr.as<ast::ExprStarred>()->value);
        break;
      case ast::ExprTag::Attribute:
        push(expr.as<ast::ExprAttribute>()->value);
        break;
      case ast::ExprTag::Subscript:
        push(expr.as<ast::ExprSubscript>()->value);
        push(expr.as<ast::ExprSubscript>()->slice);
        break;
      // Omitted bounds, as in `x[a:]`, are null and skipped by `push`.
      case ast::ExprTag::Slice:
        push(expr.as<ast::ExprSlice>()->lower);
        push(expr.as<ast::ExprSlice>()->upper);
        push(expr.as<ast::ExprSlice>()->step);
        break;
      case ast::ExprTag::Call: {
        auto& node = *expr.as<ast::ExprCall>();
        push(node.func);
        push_all(node.arguments.args);
        // The keyword's name is no binding in this scope; only its value is walked.
        for (ast::Keyword& keyword : node.arguments.keywords) stack.push_back(&keyword.value);
        break;
      }
      case ast::ExprTag::ListComp:
        push(expr.as<ast::ExprListComp>()->elt);
        push_generators(expr.as<ast::ExprListComp>()->generators);
        break;
      case ast::ExprTag::SetComp:
        push(expr.as<ast::ExprSetComp>()->elt);
        push_generators(expr.as<ast::ExprSetComp>()->generators);
        break;
      case ast::ExprTag::DictComp:
        push(expr.as<ast::ExprDictComp>()->key);
        push(expr.as<ast::ExprDictComp>()->value);
        push_generators(expr.as<ast::ExprDictComp>()->generators);
        break;
      case ast::ExprTag::Generator:
        push(expr.as<ast::ExprGenerator>()->elt);
        push_generators(expr.as<ast::ExprGenerator>()->generators);
        break;
      case ast::ExprTag::FString:
      case ast::ExprTag::TString:
        // One buffer serves every string met, so it is emptied first. The gathered list already
        // holds the spec fields, so `f"{(a := 1):{(b := 2)}}"` yields both names without a
        // separate walk of the spec.
        fields.clear();
        gather_interpolated_fields(expr, fields);
        for (const InterpolatedField& field : fields) stack.push_back(field.expr);
        break;
      // A kind without its own case ends here with its children unvisited, so a new expression
      // kind that can hold a `:=` needs a case above.
      default:
        // Names, literals, and the kinds the walk refuses (`await`, `yield`,
        // escape commands).
        break;
    }
  }
}

}  // namespace zarvo::python_safe_eval
