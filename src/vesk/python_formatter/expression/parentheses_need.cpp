// Optional-parentheses decisions; see parentheses_need.hpp.
#include "python_formatter/expression/parentheses_need.hpp"

#include <array>

#include "python_ast/nodes.hpp"
#include "python_formatter/expression/chain_layout.hpp"
#include "python_formatter/expression/multiline_string.hpp"
#include "python_formatter/expression/unary_op.hpp"
#include "python_formatter/comments/trivia_scan.hpp"
#include "python_formatter/node_ref.hpp"
#include "python_formatter/small_vector.hpp"

namespace vesk::python_formatter {

using namespace python_ast;  // NOLINT: node records
using K = PythonNodeKind;
using Need = ParenthesesNeed;

namespace {

// Parent kinds under which an assignment expression gets parentheses even when it fits on one
// line. needs_parentheses asks this about the immediate parent, and a kind missing from the list
// falls back to WhenMultiline.
bool is_named_parent(K kind) {
  switch (kind) {
    case K::StmtFunctionDef:
    case K::StmtReturn:
    case K::StmtDelete:
    case K::StmtAssign:
    case K::StmtAugAssign:
    case K::StmtAnnAssign:
    case K::StmtFor:
    case K::StmtAssert:
    case K::ExprLambda:
    case K::ExprAwait:
    case K::ExprYield:
    case K::ExprYieldFrom:
    case K::ExceptHandler:
    case K::WithItem: return true;
    default: return false;
  }
}

// Empty brackets count here: `f()` and `[]` answer true because has_own_parentheses gives Empty
// rather than None. OptionalParenthesesScan::splittable is stricter and wants content between the
// brackets.
bool has_brackets(const PythonExpr& expr, const PythonFormatContext& context) {
  return has_own_parentheses(expr, context.comments.map()) != OwnBrackets::None ||
         is_parenthesized_in_source(expr, context);
}

// Never when a multi-line string on the left meets brackets on the right
// and no comment stands on either side.
Need multiline_string_rule(const PythonExpr& node, const PythonExpr& left, const PythonExpr& right,
                           bool check_dangling, const PythonFormatContext& context) {
  const CommentsMap& comments = context.comments.map();
  // A text such as `"""..."""  % (a, b)` meets every condition and yields Never, while `"""..."""
  // % name` fails has_brackets and yields WhenMultiline. An implicit concatenation is excluded
  // because its parts need parentheses to stand on separate lines. Comparisons pass check_dangling
  // as false, so their own dangling comments do not affect the answer.
  const bool never = is_string_like(left) && !is_implicit_concatenation(left) &&
                     is_multiline_string(left, context) && has_brackets(right, context) &&
                     (!check_dangling || comments.dangling(ref(node)).empty()) && !has_comments(ref(left), comments) &&
                     !has_comments(ref(right), comments);
  return never ? Need::Never : Need::WhenMultiline;
}

// Looks at replacement fields alone and skips the literal text between them. A field such as `{`
// newline `x}` already breaks the line inside the string.
bool any_interpolation_spans_lines(NodeList<InterpolatedStringElement> elements, const PythonFormatContext& context) {
  for (const InterpolatedStringElement& element : elements) {
    if (const auto* field = std::get_if<InterpolatedElement>(&element)) {
      if (contains_line_break(context.source, field->range)) return true;
    }
  }
  return false;
}

// The f- and t-string rule after the concatenation test.
template <class Part>
Need single_interpolated_string_need(const PythonExpr& expr, const Part& part, const PythonFormatContext& context) {
  // A string that contains a line break, in its text or in a field, cannot be made to fit by
  // wrapping it, so parentheses are refused. A string on one line might fit on a line of its own,
  // hence BestFit.
  if (is_multiline_string(expr, context) || any_interpolation_spans_lines(part.elements, context)) return Need::Never;
  return Need::BestFit;
}

// Callers must pass one of the four string kinds: the default branch takes anything else for a
// t-string and dereferences the cast without a null test.
Need string_need(const PythonExpr& expr, const PythonFormatContext& context) {
  switch (expr.tag()) {
    case ExprTag::StringLiteral:
    case ExprTag::BytesLiteral:
      if (is_implicit_concatenation(expr)) return Need::WhenMultiline;
      return is_multiline_string(expr, context) ? Need::Never : Need::BestFit;
    case ExprTag::FString: {
      const FStringValue& value = expr.as<ExprFString>()->value;
      // Has to come before the std::get<0> below, which throws if the variant holds its other
      // alternative.
      if (value.is_concatenated()) return Need::WhenMultiline;
      // A single part need not be an f-string. When another kind is held, get_if gives null and
      // the string is handled like a concatenation.
      const auto* part = std::get_if<FString>(&std::get<0>(value.inner));
      if (part == nullptr) return Need::WhenMultiline;
      return single_interpolated_string_need(expr, *part, context);
    }
    default: {
      const TStringValue& value = expr.as<ExprTString>()->value;
      if (value.is_concatenated()) return Need::WhenMultiline;
      return single_interpolated_string_need(expr, std::get<0>(value.inner), context);
    }
  }
}

// What a best fit becomes for a subscript that is the return annotation
// of a function definition; BestFit when it stays.
Need return_annotation_turn(const PythonExpr& subscript, PythonNodeRef parent, const CommentsMap& comments) {
  // Matches by node address, not by range, so an expression nested inside the annotation does not
  // qualify. Since needs_parentheses replaces the parent by an expression as it descends, this can
  // match on the first round of its loop and on no later one.
  const auto* function = parent.get<StmtFunctionDef>();
  if (function == nullptr || function->returns != &subscript) return Need::BestFit;
  const Parameters& parameters = *function->parameters;
  const bool any = !parameters.posonlyargs.empty() || !parameters.args.empty() || !parameters.kwonlyargs.empty() ||
                   parameters.vararg != nullptr || parameters.kwarg != nullptr;
  // With parameters, `def f(a) -> Set[int]` turns the best fit of `Set` into Never; with an empty
  // list, `def f() -> Set[int]` turns it into WhenMultiline. A comment attached to an empty
  // parameter list counts like a parameter.
  if (any || has_comments(PythonNodeRef::of(parameters), comments)) return Need::Never;
  return Need::WhenMultiline;
}

bool any_end_of_line(CommentList comments) {
  for (const SourceComment& comment : comments) {
    if (comment.is_end_of_line()) return true;
  }
  return false;
}

}  // namespace

// Table lookup by the numeric value of the operator, so the rows must follow the declaration order
// of Operator. Reordering that enum would silently assign wrong levels, and an operator beyond the
// 13 entries would read past the array.
ChainPrecedence operator_precedence(Operator op) {
  using P = ChainPrecedence;
  static constexpr std::array<P, 13> kLevels = {
      P::Additive,       P::Additive,       P::Multiplicative, P::Multiplicative, P::Multiplicative,
      P::Multiplicative, P::Exponential,    P::Shift,          P::Shift,          P::BitwiseOr,
      P::BitwiseXor,     P::BitwiseAnd,     P::Multiplicative,
  };
  return kLevels[static_cast<size_t>(op)];
}

bool has_comments(PythonNodeRef node, const CommentsMap& comments) {
  // The count test spares the lookup when the map holds no comments at all.
  return comments.entry_count() != 0 && comments.has_entry(node);
}

// Covers variable annotations and return annotations. It compares source ranges, so callers can
// pass a range without the node. A function without a return annotation answers false.
bool is_annotation_of_parent(TextRange expr, PythonNodeRef parent) {
  if (const auto* assign = parent.get<StmtAnnAssign>()) return assign->annotation->range() == expr;
  if (const auto* function = parent.get<StmtFunctionDef>()) {
    return function->returns != nullptr && function->returns->range() == expr;
  }
  return false;
}

OwnBrackets has_own_parentheses(const PythonExpr& expr, const CommentsMap& comments) {
  // A comment inside otherwise empty brackets makes them NonEmpty, because it gives them something
  // to put on separate lines: `[]` is Empty, but `[` comment `]` is NonEmpty.
  const auto filled = [&](bool any) {
    return any || !comments.dangling(ref(expr)).empty() ? OwnBrackets::NonEmpty : OwnBrackets::Empty;
  };
  switch (expr.tag()) {
    case ExprTag::ListComp:
    case ExprTag::SetComp:
    case ExprTag::DictComp:
    case ExprTag::Subscript: return OwnBrackets::NonEmpty;
    case ExprTag::Dict: return filled(!expr.as<ExprDict>()->items.empty());
    case ExprTag::Set: return filled(!expr.as<ExprSet>()->elts.empty());
    case ExprTag::List: return filled(!expr.as<ExprList>()->elts.empty());
    case ExprTag::Tuple: {
      const auto* tuple = expr.as<ExprTuple>();
      // A tuple such as `a, b` has no brackets of its own, whatever it contains.
      if (!tuple->parenthesized) return OwnBrackets::None;
      return filled(!tuple->elts.empty());
    }
    case ExprTag::Generator:
      // The flag is false for a generator that borrows the brackets of a call, as in `f(x for x in
      // y)`; those belong to the call.
      return expr.as<ExprGenerator>()->parenthesized ? OwnBrackets::NonEmpty : OwnBrackets::None;
    case ExprTag::Call: {
      const Arguments& arguments = expr.as<ExprCall>()->arguments;
      // `f()` is Empty and `f(a)` is NonEmpty. The callee plays no part, so `f(a)()` is Empty too.
      return filled(!arguments.args.empty() || !arguments.keywords.empty());
    }
    default: return OwnBrackets::None;
  }
}

// Each round either returns through `finish` or steps to the unparenthesized child, which then has
// the current node as its parent. For `x = yield a.b` the yield sets `turn` to Never, the
// attribute leads to the name `a`, and the name's BestFit is returned as Never. The same `a.b`
// without the yield returns BestFit.
ParenthesesNeed needs_parentheses(const PythonExpr& expr, PythonNodeRef parent, const PythonFormatContext& context) {
  const CommentsMap& comments = context.comments.map();
  // What a best fit found below becomes (BestFit: it stays).
  Need turn = Need::BestFit;
  // Captures `turn` by reference, so it sees the value current at the return and not the one at
  // this line. Answers other than BestFit pass through unchanged.
  const auto finish = [&turn](Need need) { return need == Need::BestFit ? turn : need; };
  const PythonExpr* e = &expr;
  PythonNodeRef p = parent;
  // `e` is the callee or value of a chain link that is not fluent.
  bool left_of_non_fluent_link = false;
  while (true) {
    context.count_expression_step();
    // Recomputed every round, because descending from an `await` makes it the parent of the next
    // expression.
    const bool under_await = p.kind == K::ExprAwait;
    const PythonNodeRef self = ref(*e);
    const PythonExpr* next = nullptr;
    switch (e->tag()) {
      case ExprTag::BoolOp:
      case ExprTag::Lambda:
      case ExprTag::If: return finish(under_await ? Need::Always : Need::WhenMultiline);
      case ExprTag::Named: return finish(is_named_parent(p.kind) ? Need::Always : Need::WhenMultiline);
      case ExprTag::BinOp: {
        if (under_await) return finish(Need::Always);
        const auto* binary = e->as<ExprBinOp>();
        return finish(multiline_string_rule(*e, *binary->left, *binary->right, true, context));
      }
      case ExprTag::Compare: {
        if (under_await) return finish(Need::Always);
        const auto* compare = e->as<ExprCompare>();
        // Guards the read of the first comparator below.
        if (compare->comparators.empty()) return finish(Need::WhenMultiline);
        // The first comparator alone decides: in `a < b < c` the rule looks at `a` and `b`.
        return finish(multiline_string_rule(*e, *compare->left, compare->comparators[0], false, context));
      }
      case ExprTag::UnaryOp: {
        const auto* unary = e->as<ExprUnaryOp>();
        // Tested before the parenthesized operand: a comment between the operator and the
        // operand's parentheses calls for outer parentheses even though `-(a)` by itself answers
        // Never.
        if (under_await || operand_comments_outside_parentheses(*unary, context)) return finish(Need::Always);
        if (unary_operand_parenthesized(*unary, context)) return finish(Need::Never);
        // Reached for an unparenthesized operand only. A comment there can force a line break
        // after the operator, which Python accepts only inside brackets.
        if (has_comments(ref(*unary->operand), comments)) return finish(Need::Always);
        next = unary->operand;
        // The operand starts a chain of its own, so its fluency has to be asked afresh. The await
        // and yield cases clear the flag for the same reason.
        left_of_non_fluent_link = false;
        break;
      }
      case ExprTag::Dict:
      case ExprTag::Set:
      case ExprTag::ListComp:
      case ExprTag::SetComp:
      case ExprTag::DictComp:
      case ExprTag::List:
      case ExprTag::Tuple:
      // Holds for a tuple without source parentheses as well; this function does not ask for them.
      case ExprTag::IpyEscapeCommand: return finish(Need::Never);
      case ExprTag::Generator: return finish(under_await ? Need::Always : Need::Never);
      case ExprTag::Await: {
        const PythonExpr& value = *e->as<ExprAwait>()->value;
        // In `await await x` the outer await descends into the inner one, which then finds an
        // await as its parent and answers Always.
        if (under_await || is_annotation_of_parent(e->range(), p) ||
            comments_before_source_parentheses(value, self, context)) {
          return finish(Need::Always);
        }
        if (is_parenthesized_in_source(value, context)) return finish(Need::Never);
        next = &value;
        left_of_non_fluent_link = false;
        break;
      }
      case ExprTag::Yield:
      case ExprTag::YieldFrom: {
        const PythonExpr* value =
            e->tag() == ExprTag::Yield ? e->as<ExprYield>()->value : e->as<ExprYieldFrom>()->value;
        // A yield goes without parentheses only as the value of an assignment. The annotation test
        // is needed because an annotated assignment is also the parent of its annotation.
        if ((p.kind != K::StmtAssign && p.kind != K::StmtAugAssign && p.kind != K::StmtAnnAssign) ||
            is_annotation_of_parent(e->range(), p) ||
            (value != nullptr && comments_before_source_parentheses(*value, self, context))) {
          return finish(Need::Always);
        }
        // The null test must come first: a bare `yield` has no value to look at.
        if (value == nullptr || is_parenthesized_in_source(*value, context)) return finish(Need::Never);
        turn = Need::Never;
        next = value;
        left_of_non_fluent_link = false;
        break;
      }
      case ExprTag::Call: {
        const auto* call = e->as<ExprCall>();
        // The flag is tested first, so a link inside a chain already found not fluent skips the
        // layout computation.
        if (!left_of_non_fluent_link && call_chain_layout(*e, context).is_fluent()) {
          return finish(Need::WhenMultiline);
        }
        if (!comments.dangling(self).empty()) return finish(Need::Always);
        // `(a)(b)` can already break inside the parentheses around the callee, so no outer pair is
        // wanted.
        if (is_parenthesized_in_source(*call->func, context)) return finish(Need::Never);
        next = call->func;
        left_of_non_fluent_link = true;
        break;
      }
      case ExprTag::Attribute: {
        const auto* attribute = e->as<ExprAttribute>();
        if (!left_of_non_fluent_link && call_chain_layout(*e, context).is_fluent()) {
          return finish(Need::WhenMultiline);
        }
        if (!comments.dangling(self).empty()) return finish(Need::Always);
        if (attribute_value_parenthesized(*attribute->value, context)) {
          // An end-of-line comment after the value pushes the dot to the next line, and Python
          // accepts that only inside brackets. Without such a comment the value's own parentheses
          // are enough.
          return finish(any_end_of_line(comments.trailing(ref(*attribute->value))) ? Need::WhenMultiline
                                                                                    : Need::Never);
        }
        next = attribute->value;
        left_of_non_fluent_link = true;
        break;
      }
      case ExprTag::Subscript: {
        const auto* subscript = e->as<ExprSubscript>();
        if (!left_of_non_fluent_link && call_chain_layout(*e, context).is_fluent()) {
          return finish(Need::WhenMultiline);
        }
        if (is_parenthesized_in_source(*subscript->value, context)) return finish(Need::Never);
        // BestFit here means "no change", so it must not overwrite a Never set earlier by a yield.
        if (const Need turned = return_annotation_turn(*e, p, comments); turned != Need::BestFit) turn = turned;
        next = subscript->value;
        left_of_non_fluent_link = true;
        break;
      }
      case ExprTag::StringLiteral:
      case ExprTag::BytesLiteral:
      case ExprTag::FString:
      case ExprTag::TString: return finish(string_need(*e, context));
      case ExprTag::NumberLiteral:
      case ExprTag::BooleanLiteral:
      case ExprTag::NoneLiteral:
      case ExprTag::EllipsisLiteral:
      case ExprTag::Name: return finish(Need::BestFit);
      case ExprTag::Starred:
      case ExprTag::Slice: return finish(Need::WhenMultiline);
    }
    // Every case that leaves the switch by `break` must have set `next`, as the loop dereferences
    // it without a test. `self` was taken from the old `e`, so the parent is right whichever line
    // runs first.
    p = self;
    e = next;
  }
}

namespace {

// The state of the can-omit scan.
class OptionalParenthesesScan {
 public:
  explicit OptionalParenthesesScan(const PythonFormatContext& context) : context_(context) {}

  // Call once per object and before can_omit: the counters and first/last marks accumulate and are
  // not reset.
  void run(const PythonExpr& root);

  bool can_omit() const;

 private:
  // FirstWrittenParenthesized: a decimal number before a dot, which gets
  // parentheses when written.
  enum class Step : uint8_t { Visit, SetLast, AttributeDone, FirstIfNone, FirstWrittenParenthesized };
  // A deferred action on one node. Since the stack is last in, first out, an action that must
  // follow a node's children is pushed before them.
  struct Work {
    Step step;
    const PythonExpr* expr;
  };

  // Keeps the count of the loosest level met so far and drops counts of tighter ones. `a + b + c`
  // reaches Additive with 2, while `a * b + c` stays at Additive with 1 because the multiplication
  // binds tighter.
  void update(ChainPrecedence level, uint32_t count) {
    if (level > max_precedence_) {
      max_precedence_ = level;
      max_precedence_count_ = count;
    } else if (level == max_precedence_) {
      max_precedence_count_ += count;
    }
  }
  // Records that the expression opens with a keyword or operator, such as `not` or `await`. No
  // later operand can then become the first one, so its brackets do not count as leading.
  void first_token() {
    if (first_ == First::Nothing) first_ = First::Token;
  }
  void visit(const PythonExpr& expr) { stack_.push_back({Step::Visit, &expr}); }
  void visit_all(NodeList<PythonExpr> list) {
    // The test-and-decrement form runs the unsigned index down to 0 without wrapping and does
    // nothing for an empty list.
    for (size_t i = list.size(); i-- > 0;) visit(list[i]);
  }
  // Pushes the children of `x` (in reverse: the stack runs them in source
  // order) and applies what happens before them.
  void subexpression(const PythonExpr& x);
  bool splittable(const PythonExpr& x) const;

  const PythonFormatContext& context_;
  SmallVector<Work, 16> stack_;
  enum class First : uint8_t { Nothing, Token, Expression } first_ = First::Nothing;
  // Set together with First::Expression and null in the other two states, so test `first_` before
  // using it.
  const PythonExpr* first_expr_ = nullptr;
  bool first_written_parenthesized_ = false;
  // Overwritten by each visited node and set again by links once their inner value is done. It
  // stays null when the root has no visited children, as with a lone name or list.
  const PythonExpr* last_ = nullptr;
  uint32_t max_precedence_count_ = 0;
  // Set by any bracket met, even empty ones or a call's `()`. It says that brackets exist, not
  // that they can be split.
  bool any_parenthesized_ = false;
  ChainPrecedence max_precedence_ = ChainPrecedence::None;
};

void OptionalParenthesesScan::subexpression(const PythonExpr& x) {
  switch (x.tag()) {
    case ExprTag::Dict:
    case ExprTag::Set:
    case ExprTag::ListComp:
    case ExprTag::SetComp:
    case ExprTag::DictComp:
    // The contents are not entered, so the operators in `[a + b + c]` count for nothing.
    case ExprTag::List: any_parenthesized_ = true; return;
    case ExprTag::Tuple:
      if (x.as<ExprTuple>()->parenthesized) {
        any_parenthesized_ = true;
      } else {
        visit_all(x.as<ExprTuple>()->elts);
      }
      return;
    case ExprTag::Generator: {
      const auto* generator = x.as<ExprGenerator>();
      if (generator->parenthesized) {
        any_parenthesized_ = true;
        return;
      }
      for (size_t i = generator->generators.size(); i-- > 0;) {
        const Comprehension& clause = generator->generators[i];
        // Pushed in reverse, so a clause runs as target, iterable, conditions. The element is
        // pushed after all clauses and therefore runs before them.
        visit_all(clause.ifs);
        visit(clause.iter);
        visit(clause.target);
      }
      visit(*generator->elt);
      return;
    }
    case ExprTag::BoolOp: {
      const auto* node = x.as<ExprBoolOp>();
      // Joins n values with n - 1 operators: `a and b and c` adds 2. The empty test keeps the
      // unsigned subtraction from wrapping.
      update(ChainPrecedence::BooleanOperation,
             node->values.empty() ? 0 : static_cast<uint32_t>(node->values.size() - 1));
      visit_all(node->values);
      return;
    }
    case ExprTag::BinOp: {
      const auto* node = x.as<ExprBinOp>();
      update(operator_precedence(node->op), 1);
      visit(*node->right);
      visit(*node->left);
      return;
    }
    case ExprTag::If: {
      const auto* node = x.as<ExprIf>();
      // Counts `if` and `else` as two. As Conditional is the loosest level, nothing can replace
      // that count, and a conditional outside brackets always fails the limit in can_omit.
      update(ChainPrecedence::Conditional, 2);
      visit(*node->orelse);
      visit(*node->test);
      visit(*node->body);
      return;
    }
    case ExprTag::Compare: {
      const auto* node = x.as<ExprCompare>();
      // A chained comparison counts every operator: `a < b < c` adds 2.
      update(ChainPrecedence::Comparator, static_cast<uint32_t>(node->ops.size()));
      visit_all(node->comparators);
      visit(*node->left);
      return;
    }
    case ExprTag::UnaryOp: {
      const auto* node = x.as<ExprUnaryOp>();
      // Of the unary operators only `~` counts as a level; `-`, `+` and `not` merely mark the
      // first token.
      if (node->op == UnaryOperator::Invert) update(ChainPrecedence::BitwiseInversion, 1);
      first_token();
      visit(*node->operand);
      return;
    }
    case ExprTag::Named:
      visit(*x.as<ExprNamed>()->value);
      visit(*x.as<ExprNamed>()->target);
      return;
    case ExprTag::Lambda: {
      const auto* node = x.as<ExprLambda>();
      first_token();
      // The body is pushed first so that it runs last. Of the parameters only default values are
      // visited, since they are the expressions among them, and the three lists are pushed from
      // keyword-only to positional-only so that they run in source order.
      visit(*node->body);
      if (node->parameters != nullptr) {
        const Parameters& parameters = *node->parameters;
        for (const NodeList<ParameterWithDefault>* list :
             {&parameters.kwonlyargs, &parameters.args, &parameters.posonlyargs}) {
          for (size_t i = list->size(); i-- > 0;) {
            if ((*list)[i].default_ != nullptr) visit(*(*list)[i].default_);
          }
        }
      }
      return;
    }
    case ExprTag::Await:
      first_token();
      visit(*x.as<ExprAwait>()->value);
      return;
    case ExprTag::YieldFrom:
      first_token();
      visit(*x.as<ExprYieldFrom>()->value);
      return;
    case ExprTag::Starred:
      first_token();
      visit(*x.as<ExprStarred>()->value);
      return;
    case ExprTag::Yield:
      first_token();
      if (x.as<ExprYield>()->value != nullptr) visit(*x.as<ExprYield>()->value);
      return;
    case ExprTag::Call:
      any_parenthesized_ = true;
      // Visiting the callee moves `last_` to the callee's name. This step runs afterwards and
      // moves it back to the call, so `y + f(x)` ends in an expression with brackets.
      stack_.push_back({Step::SetLast, &x});
      visit(*x.as<ExprCall>()->func);
      return;
    case ExprTag::Subscript:
      any_parenthesized_ = true;
      stack_.push_back({Step::SetLast, &x});
      visit(*x.as<ExprSubscript>()->value);
      return;
    case ExprTag::Attribute: {
      stack_.push_back({Step::AttributeDone, &x});
      const PythonExpr& value = *x.as<ExprAttribute>()->value;
      // The literal bypasses Step::Visit, whose source-parentheses test would miss parentheses
      // that exist only in the output. The marks a visit would leave are set by hand instead.
      if (is_decimal_number_literal(value, context_.source)) {
        // Visited as the parenthesized value it is written as.
        last_ = &value;
        any_parenthesized_ = true;
        stack_.push_back({Step::FirstWrittenParenthesized, &value});
      } else {
        visit(value);
      }
      return;
    }
    default: return;
  }
}

void OptionalParenthesesScan::run(const PythonExpr& root) {
  // The root skips Step::Visit, so parentheses around the whole expression in the source are
  // ignored and do not stop the scan.
  subexpression(root);
  while (!stack_.empty()) {
    // Copied, not referenced: the pop and the pushes below would invalidate a reference into the
    // stack.
    const Work work = stack_.back();
    stack_.pop_back();
    context_.count_expression_step();
    const PythonExpr& x = *work.expr;
    switch (work.step) {
      case Step::Visit:
        last_ = &x;
        // Runs after the children, so the innermost leftmost operand wins. In `f(x) + y` the first
        // expression is the name `f`, not the call; in `[a] + y` it is the list.
        stack_.push_back({Step::FirstIfNone, &x});
        // Parenthesized operands are treated like brackets and not entered: `(a + b) * c` counts
        // one multiplication and no addition.
        if (is_parenthesized_in_source(x, context_)) {
          any_parenthesized_ = true;
        } else {
          subexpression(x);
        }
        break;
      case Step::SetLast: last_ = &x; break;
      case Step::AttributeDone: {
        const PythonExpr& value = *x.as<ExprAttribute>()->value;
        // A dot counts only after something bracketed: `a.b.c` adds 0, `f(x).b` adds 1, and
        // `f(x).g(y).h` adds 2.
        if (has_brackets(value, context_) || is_decimal_number_literal(value, context_.source)) {
          update(ChainPrecedence::Attribute, 1);
        }
        last_ = &x;
        break;
      }
      case Step::FirstIfNone:
      case Step::FirstWrittenParenthesized:
        if (first_ == First::Nothing) {
          first_ = First::Expression;
          first_expr_ = &x;
          first_written_parenthesized_ = work.step == Step::FirstWrittenParenthesized;
        }
        break;
    }
  }
}

bool OptionalParenthesesScan::splittable(const PythonExpr& x) const {
  // Comes before the other tests, so a subscript is refused even when parenthesized in the source.
  // `a + b[c]` therefore has no splittable end.
  if (x.tag() == ExprTag::Subscript) return false;
  return has_own_parentheses(x, context_.comments.map()) == OwnBrackets::NonEmpty ||
         is_parenthesized_in_source(x, context_);
}

// For `y + f(x)` there are brackets, one Additive operator, and a last expression with arguments,
// so the answer is true. For `f(x) + y` neither the name `f` nor `y` can split, so it is false. `a
// + b + [c]` already stops at the count of 2.
bool OptionalParenthesesScan::can_omit() const {
  if (!any_parenthesized_) return false;
  if (max_precedence_count_ >= 2) return false;
  // With no operator, or a single counted dot, nothing competes with the brackets as the place to
  // split.
  if (max_precedence_ == ChainPrecedence::None || max_precedence_ == ChainPrecedence::Attribute) return true;
  // `last_` can still be null here when an operator at the root has no operands to visit.
  if (last_ != nullptr && splittable(*last_)) return true;
  // A number written with added parentheses is accepted without asking splittable, which looks at
  // the source and would find none.
  return first_ == First::Expression && (first_written_parenthesized_ || splittable(*first_expr_));
}

}  // namespace

bool can_omit_optional_parentheses(const PythonExpr& expr, const PythonFormatContext& context) {
  OptionalParenthesesScan scan(context);
  scan.run(expr);
  return scan.can_omit();
}

}  // namespace vesk::python_formatter
