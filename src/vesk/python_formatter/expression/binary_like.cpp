// Operator chains; see binary_like.hpp.
//
// An operand's comments stand before its opening parenthesis, or after its
// closing one, when they lie outside the outermost pair of parentheses
// around it: one walk of the token list per operand finds that pair. Where
// the source doubles the parentheses, `(  # c⏎ (a))`, the comment between
// the pairs belongs inside the one pair written, as for every other
// parenthesized expression; before the outer "(" (or after the outer ")")
// it would stand outside brackets at a statement's level, and move again
// on a second pass.
#include "python_formatter/expression/binary_like.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "formatter/builders.hpp"
#include "python_ast/debug_text.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/expression/chain_layout.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/expression/multiline_string.hpp"
#include "python_formatter/node_ref.hpp"
#include "python_formatter/string/concatenation.hpp"
#include "python_formatter/expression/parentheses_need.hpp"
#include "python_formatter/small_vector.hpp"
#include "python_trivia/token_queries.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records
using zarvo::support::InternalFailure;

namespace {

using Kind = ChainOperand::Kind;
using SymbolKind = ChainOperatorSymbol::Kind;

// Indexed by the numeric value of Operator, which make_operator stores as a byte and
// ChainOperatorSymbol::text() reads back. The order here must therefore follow the enumerators,
// and the lookup has no bounds check.
constexpr std::array<std::string_view, 13> kBinaryTexts = {"+", "-", "*",  "@",  "/", "%", "**",
                                                           "<<", ">>", "|", "^", "&", "//"};
// Indexed the same way by CompareOperator. The two-word operators are single entries, so `is not`
// and `not in` are written as one text with one blank inside.
constexpr std::array<std::string_view, 10> kCompareTexts = {"==", "!=", "<",      "<=", ">",
                                                            ">=", "is", "is not", "in", "not in"};

// Erases the enum to a byte; `kind` is what later tells text() and precedence() which enum to cast
// the byte back to, so the two must come from the same node. Only binary operators pass
// `trailing`; comparison and boolean operators carry an empty list.
ChainOperator make_operator(SymbolKind kind, uint8_t value, CommentList trailing = {}) {
  return ChainOperator{ChainOperatorSymbol{kind, value}, trailing};
}

// Appends to `out` rather than returning a string, because the debug functions below build one
// message piece by piece. An empty list gives `[]`.
void debug_comments(CommentList comments, std::string& out) {
  out += '[';
  bool first = true;
  for (const SourceComment& comment : comments) {
    if (!first) out += ", ";
    first = false;
    out += "SourceComment { slice: " + comment.slice.to_debug_string() +
           ", formatted: " + (comment.formatted ? "true" : "false") +
           ", line_position: " + std::string(comment_line_position_name(comment.line_position)) + " }";
  }
  out += ']';
}

[[noreturn]] void expected_an_operand() {
  throw InternalFailure("internal error: entered unreachable code: Expected an operand");
}

// Operands stand at even positions of a chain and operators at odd ones. A wrong index or a broken
// alternation ends in an InternalFailure that shows the item found, instead of an out-of-range
// read. Callers rely on this for empty slices too: `size() - 1` wraps to a huge index and is
// caught by the first check.
const ChainOperand& operand_at(ChainSlice slice, size_t index) {
  if (index >= slice.size()) expected_an_operand();
  if (const auto* op = std::get_if<ChainOperator>(&slice[index])) {
    throw InternalFailure("Expected operand but found operator " + debug_chain_operator(*op) + ".");
  }
  return std::get<ChainOperand>(slice[index]);
}

// The counterpart of operand_at for odd positions, with the same failure behaviour.
const ChainOperator& operator_at(ChainSlice slice, size_t index) {
  if (index >= slice.size()) throw InternalFailure("internal error: entered unreachable code: Expected an operator");
  if (const auto* operand = std::get_if<ChainOperand>(&slice[index])) {
    throw InternalFailure("Expected operator but found operand " + debug_chain_operand(*operand) + ".");
  }
  return std::get<ChainOperator>(slice[index]);
}

void check_odd_position(size_t index) {
  if (index % 2 != 1) throw InternalFailure("Operator indices must be odd positions");
}

// The items of one operator node, appended to `out` in order.
template <class Items>
void node_items(const PythonExpr& node, CommentList leading, CommentList trailing, const CommentsMap& comments,
                Items& out) {
  // Kinds are relative to this one node, not to the finished chain. `leading` goes to the first
  // operand and `trailing` to the last; the ones between get empty lists. For example `a < b < c`
  // appends Left a, `<`, Middle b, `<`, Right c.
  switch (node.tag()) {
    case ExprTag::BinOp: {
      const auto* binary = node.as<ExprBinOp>();
      out.emplace_back(ChainOperand{Kind::Left, binary->left, leading});
      // The dangling comments of a binary node become the trailing comments of its operator, so
      // they are written right after the operator text and force a line break before the right
      // operand.
      out.emplace_back(make_operator(SymbolKind::Binary, static_cast<uint8_t>(binary->op), comments.dangling(ref(node))));
      out.emplace_back(ChainOperand{Kind::Right, binary->right, trailing});
      return;
    }
    case ExprTag::Compare: {
      const auto* compare = node.as<ExprCompare>();
      // The loop below indexes `comparators` with positions of `ops`, so unequal lengths must stop
      // here.
      if (compare->ops.size() != compare->comparators.size()) {
        throw InternalFailure("Compare expression with an unbalanced number of comparators and operations.");
      }
      out.emplace_back(ChainOperand{Kind::Left, compare->left, leading});
      const size_t n = compare->ops.size();
      for (size_t i = 0; i < n; ++i) {
        out.emplace_back(make_operator(SymbolKind::Comparator, static_cast<uint8_t>(compare->ops[i])));
        if (i + 1 < n) {
          out.emplace_back(ChainOperand{Kind::Middle, &compare->comparators[i], {}});
        } else {
          out.emplace_back(ChainOperand{Kind::Right, &compare->comparators[i], trailing});
        }
      }
      return;
    }
    // Reached for any tag not handled above, so callers must pass nothing but operator nodes;
    // flatten_into tests is_operator_node before it expands an operand, and its root has to
    // satisfy the same condition.
    default: {
      const auto* boolean = node.as<ExprBoolOp>();
      const size_t n = boolean->values.size();
      for (size_t i = 0; i < n; ++i) {
        if (i > 0) out.emplace_back(make_operator(SymbolKind::Bool, static_cast<uint8_t>(boolean->op)));
        if (i == 0) {
          out.emplace_back(ChainOperand{Kind::Left, &boolean->values[i], leading});
        } else if (i + 1 < n) {
          out.emplace_back(ChainOperand{Kind::Middle, &boolean->values[i], {}});
        } else {
          out.emplace_back(ChainOperand{Kind::Right, &boolean->values[i], trailing});
        }
      }
      return;
    }
  }
}

// Must accept the same tags that node_items can split: adding a kind here without a case there
// would send it to the BoolOp branch.
bool is_operator_node(const PythonExpr& expr) {
  return expr.tag() == ExprTag::BinOp || expr.tag() == ExprTag::Compare || expr.tag() == ExprTag::BoolOp;
}

// The outermost pair of parentheses around an operand that has source
// parentheses (none when the token list shows none).
std::optional<TextRange> operand_parentheses(const PythonFormatContext& context, const PythonExpr& expr) {
  return python_trivia::parenthesized_range(expr.range(), PythonNodeRef::none(), context.tokens);
}

// One past the last leading comment not yet formatted that stands before
// the operand's opening parenthesis; 0 when there is none.
size_t comments_before_parenthesis(const PythonExpr& expr, CommentList leading, std::optional<TextRange> parentheses) {
  // Keeps the last match instead of stopping at the first, so the result is a prefix length for
  // `leading.first(count)`. With three comments of which the second is the last to end before the
  // "(", the result is 2 and the third stays inside the parentheses.
  size_t count = 0;
  for (size_t i = 0; i < leading.size(); ++i) {
    (void)TextRange(leading[i].slice.end(), expr.range().start());
    if (parentheses && !leading[i].formatted && leading[i].slice.end() <= parentheses->start()) count = i + 1;
  }
  return count;
}

// The first trailing comment not yet formatted that stands after the
// operand's closing parenthesis; the count when there is none.
size_t first_comment_after_parenthesis(const PythonExpr& expr, CommentList trailing,
                                       std::optional<TextRange> parentheses) {
  for (const SourceComment& comment : trailing) (void)TextRange(expr.range().end(), comment.slice.start());
  if (!parentheses) return trailing.size();
  // The first match suffices here, since the caller takes everything from that index to the end.
  // Returning the size makes that tail empty.
  for (size_t i = 0; i < trailing.size(); ++i) {
    if (!trailing[i].formatted && trailing[i].slice.start() >= parentheses->end()) return i;
  }
  return trailing.size();
}

// Tells the layouts whether a comment will be written between an operator and this operand, in
// which case the operand has to start on a new line. A Left operand answers from the comments
// handed down from its operator node, the others from the expression's own leading comments;
// behind source parentheses only those before the "(" count.
bool has_leading_comments_outside_parentheses(const PythonFormatContext& context, const ChainOperand& operand) {
  if (operand.kind == Kind::Left) return !operand.comments.empty();
  const PythonExpr& expr = *operand.expression;
  const CommentList leading = context.comments->leading(ref(expr));
  if (!is_parenthesized_in_source(expr, context)) return !leading.empty();
  if (leading.empty()) return false;
  return comments_before_parenthesis(expr, leading, operand_parentheses(context, expr)) > 0;
}

// Without source parentheses the expression is formatted directly and none are added. With them,
// its comments are split into those before the "(", those inside, and those after the ")"; the
// outer two groups are written here, around the parenthesized expression.
FormatResult format_chain_operand(BufferRef& f, const ChainOperand& operand) {
  const PythonFormatContext& context = context_of(f);
  context.count_expression_step();
  const PythonExpr& expr = *operand.expression;
  if (!is_parenthesized_in_source(expr, context)) {
    return format_expr_maybe_parenthesized(f, expr, ParenthesesMode::Never);
  }
  const LeadingDanglingTrailing own = context.comments->leading_dangling_trailing(ref(expr));
  std::optional<TextRange> parentheses;
  // The search reads the token list, so it is skipped when there is no comment to place.
  if (!own.leading.empty() || !own.trailing.empty()) parentheses = operand_parentheses(context, expr);
  const size_t before = comments_before_parenthesis(expr, own.leading, parentheses);
  const CommentList after = own.trailing.subspan(first_comment_after_parenthesis(expr, own.trailing, parentheses));
  // Marked as formatted for the time being, so that formatting the expression does not write these
  // comments inside the parentheses. The mark is taken back below, just before they are written
  // after the ")".
  for (const SourceComment& comment : after) comment.mark_formatted();
  if (FormatResult result = format_leading_comments(f, own.leading.first(before)); !result) return result;
  if (FormatResult result = format_expr_maybe_parenthesized(f, expr, ParenthesesMode::Always); !result) return result;
  for (const SourceComment& comment : after) comment.mark_unformatted();
  return format_trailing_comments(f, after);
}

// Adds no line break after the comments. Each caller checks `op.trailing_comments` itself and
// follows with a hard line, because a Python comment runs to the end of its line.
FormatResult format_chain_operator(BufferRef& f, const ChainOperator& op) {
  if (FormatResult result = f.write({static_text(op.symbol.text())}); !result) return result;
  return format_trailing_comments(f, op.trailing_comments);
}

// A blank printed only where the line breaks before the operator: it
// follows the innermost group, as the soft line before the operator does.
// Following the optional parentheses' group would write `a** a` where
// those break while the run's own group stays flat.
FormatResult expanded_only_space(BufferRef& f) {
  // Writes nothing when neither brackets nor a group of optional parentheses enclose the
  // expression, so `a**b` stays closed up there.
  const NodeLevel level = context_of(f).node_level;
  if (level.tag == NodeLevelTag::ParenthesizedExpression || level.expression_group()) {
    return f.write({if_group_breaks(space())});
  }
  return {};
}

// The end-of-line comments that the attribute, call and subscript chain
// ending a run of operands prints at its end: those trailing a value
// inside the chain (`a and b  # c⏎.d`), or after the closing parenthesis
// of a value in parentheses that no dot follows (a dot there keeps its
// line break). The chain is the run's last operand, reached through `not`
// and further operator chains. Written after the run's group they stand
// where a second pass finds them, trailing the outermost node that ends
// with the chain, so they break no line the second pass would join.
std::vector<const SourceComment*> comments_moved_to_end(const PythonExpr& last, const PythonFormatContext& context) {
  std::vector<const SourceComment*> moved;
  const PythonExpr* x = &last;
  // Descends to the rightmost operand, for example from `a and not b.c` through the `and` and the
  // `not` to `b.c`. A parenthesized node stops the descent, because its closing parenthesis, not
  // the chain, ends the run.
  while (!is_parenthesized_in_source(*x, context)) {
    context.count_expression_step();
    if (const auto* unary = x->as<ExprUnaryOp>(); unary != nullptr && unary->op == UnaryOperator::Not) {
      x = unary->operand;
    } else if (const auto* boolean = x->as<ExprBoolOp>()) {
      x = &boolean->values.back();
    } else if (const auto* compare = x->as<ExprCompare>()) {
      x = &compare->comparators.back();
    } else if (const auto* binary = x->as<ExprBinOp>()) {
      x = binary->right;
    } else {
      break;
    }
  }
  // Walks the links from the outermost inwards, looking at the comments that trail the value of
  // each link.
  while (is_chain_link(*x) && !is_parenthesized_in_source(*x, context)) {
    context.count_expression_step();
    const PythonExpr* inner = nullptr;
    if (const auto* attribute = x->as<ExprAttribute>()) {
      inner = attribute->value;
    } else if (const auto* call = x->as<ExprCall>()) {
      inner = call->func;
    } else {
      inner = x->as<ExprSubscript>()->value;
    }
    const CommentList trailing = context.comments->trailing(ref(*inner));
    const bool parenthesized = is_parenthesized_in_source(*inner, context);
    // Comments count from here on: from the end of the value, or from its closing parenthesis, so
    // that comments inside the parentheses stay where they are.
    TextSize after = inner->range().end();
    if (parenthesized && !trailing.empty()) {
      if (const std::optional<TextRange> parentheses = operand_parentheses(context, *inner)) after = parentheses->end();
    }
    if (parenthesized && x->tag() == ExprTag::Attribute) {
      for (const SourceComment& comment : trailing) {
        // Gives up on the whole chain, including comments already collected from outer links,
        // since the line break before this dot is kept.
        if (comment.is_end_of_line() && comment.slice.start() >= after) return {};
      }
    }
    // Going backwards collects just the unbroken tail of end-of-line comments; the first comment
    // of another kind, or one before `after`, ends the search.
    for (auto it = trailing.rbegin(); it != trailing.rend() && it->is_end_of_line() && it->slice.start() >= after;
         ++it) {
      // Runs nest and can share their last operand, so an outer call may already have claimed a
      // comment by marking it. Skipping it here means that the outermost run writes it, once.
      if (!it->formatted) moved.push_back(&*it);
    }
    if (parenthesized) break;
    x = inner;
  }
  // Links were visited from the outside in and each list from the back, so one reversal restores
  // source order. With c1 after `a` and c2 after `.b` in a chain `a.b.c`, the list is c2, c1
  // before this and c1, c2 after it.
  std::reverse(moved.begin(), moved.end());
  return moved;
}

// Writes `content`, the run that `last` ends, with the comments that its
// last chain prints at its end written after it.
template <typename Content>
FormatResult write_with_comments_moved_to_end(BufferRef& f, const PythonExpr& last, Content content) {
  const std::vector<const SourceComment*> moved = comments_moved_to_end(last, context_of(f));
  if (moved.empty()) return content(f);
  // The marks must be set before `content` runs: they keep the chain from writing the comments in
  // its middle, and they tell nested runs that the comments are taken.
  for (const SourceComment* comment : moved) comment->mark_formatted();
  if (FormatResult result = content(f); !result) return result;
  for (const SourceComment* comment : moved) {
    // Unmarked one at a time, directly before the comment is written, because it has to be pending
    // again at that point.
    comment->mark_unformatted();
    if (FormatResult result = format_trailing_comments(f, CommentList(comment, 1)); !result) return result;
  }
  return {};
}

// A single operand needs no group. A longer run gets a group of its own, so it can stay on one
// line while the looser chain around it breaks, and goes back through format_chain_slice, where
// its own loosest operator splits it further.
FormatResult write_run(BufferRef& f, ChainSlice run) {
  if (run.size() == 1) return format_chain_operand(f, operand_at(run, 0));
  const auto content = [run](BufferRef& g) { return format_chain_slice(g, run); };
  return write_with_comments_moved_to_end(f, *operand_at(run, run.size() - 1).expression,
                                          [&content](BufferRef& g) { return in_parentheses_only_group(g, content); });
}

// A Left operand's `comments` belong to the operator node it begins, so format_chain_operand,
// which reads the comments of the expression, does not write them. Callers write them before
// write_run, outside the run's group.
FormatResult write_leading_of_run(BufferRef& f, ChainSlice run) {
  const ChainOperand& first = operand_at(run, 0);
  if (first.kind != Kind::Left) return {};
  return format_leading_comments(f, first.comments);
}

FormatResult write_trailing_of_run(BufferRef& f, ChainSlice run) {
  const ChainOperand& last = operand_at(run, run.size() - 1);
  if (last.kind != Kind::Right) return {};
  return format_trailing_comments(f, last.comments);
}

// A concatenation in source parentheses is treated as an ordinary operand, so it does not split
// the chain into the string layout.
bool is_string_operand(const PythonFormatContext& context, const ChainOperand& operand) {
  const PythonExpr& expr = *operand.expression;
  return is_implicit_concatenation(expr) && !is_parenthesized_in_source(expr, context);
}

// An implicitly concatenated string operand: its own comments around its
// parts, which belong directly to the enclosing group.
FormatResult write_string(BufferRef& f, const PythonExpr& string) {
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(ref(string));
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  if (FormatResult result = format_implicit_concatenated_string_expanded(f, string); !result) return result;
  return format_trailing_comments(f, own.trailing);
}

// The layout of a Binary or Compare chain with string operands at
// `strings` (ascending positions).
FormatResult write_with_strings(BufferRef& f, ChainSlice items, const std::vector<size_t>& strings) {
  const PythonFormatContext& context = context_of(f);
  // `strings` must not be empty. This outer group spans the whole chain; the strings sit directly
  // in it, while the operands and operators between them go into inner groups. On entry to each
  // turn with p > 0 an inner group is open, started either on the next line or after the previous
  // string.
  in_parentheses_only_group_start(f);
  if (strings.front() != 0) in_parentheses_only_group_start(f);
  std::optional<size_t> last;
  for (const size_t p : strings) {
    const ChainOperand& string = operand_at(items, p);
    if (p > 0) {
      // Two strings separated by one operator: the previous turn has already written that
      // operator, so the inner group only needs closing.
      if (last && *last == p - 1) {
        in_parentheses_only_group_end(f);
      } else {
        const size_t start = last ? *last + 1 : 0;
        // The operands between the previous operator and the one before this string. For `a + "x"
        // "y" + b` the string is at 2, `start` is 0 and the length is 2 - 1 - 0 = 1, which is just
        // `a`.
        const ChainSlice before = items.subspan(start, p - 1 - start);
        if (FormatResult result = write_leading_of_run(f, before); !result) return result;
        if (FormatResult result = format_chain_slice(f, before); !result) return result;
        if (FormatResult result = write_trailing_of_run(f, before); !result) return result;
        if (FormatResult result = in_parentheses_only_soft_line(f, true); !result) return result;
        const ChainOperator& op = operator_at(items, p - 1);
        if (FormatResult result = format_chain_operator(f, op); !result) return result;
        in_parentheses_only_group_end(f);
        const bool hard = has_leading_comments_outside_parentheses(context, string) || !op.trailing_comments.empty();
        f.write_element(hard ? FormatElement::line(LineMode::Hard) : FormatElement::space());
      }
      if (string.kind == Kind::Left) {
        if (FormatResult result = format_leading_comments(f, string.comments); !result) return result;
      }
      if (FormatResult result = write_string(f, *string.expression); !result) return result;
      if (string.kind == Kind::Right) {
        if (FormatResult result = format_trailing_comments(f, string.comments); !result) return result;
      }
      f.write_element(FormatElement::line_suffix_boundary());
    } else if (FormatResult result = write_string(f, *string.expression); !result) {
      return result;
    }
    if (p + 1 == items.size()) {
      // The inner group was closed before the string, so only the outer one is left to end.
      in_parentheses_only_group_end(f);
      return {};
    }
    const ChainOperator& op = operator_at(items, p + 1);
    const ChainOperand& right = operand_at(items, p + 2);
    in_parentheses_only_group_start(f);
    const bool outside = has_leading_comments_outside_parentheses(context, right);
    if (outside) {
      // With comments ahead of the right operand, the operator stays on the string's line instead
      // of moving to a new one.
      f.write_element(FormatElement::space());
    } else if (FormatResult result = in_parentheses_only_soft_line(f, true); !result) {
      return result;
    }
    if (FormatResult result = format_chain_operator(f, op); !result) return result;
    const bool hard = (outside && !is_parenthesized_in_source(*right.expression, context)) ||
                      !op.trailing_comments.empty();
    f.write_element(hard ? FormatElement::line(LineMode::Hard) : FormatElement::space());
    last = p + 1;
  }
  // `last` is set here, because the loop returns early when the final string ends the chain. The
  // remaining operands go into the inner group opened after that string, and the two ends below
  // close the inner and the outer group.
  if (FormatResult result = format_chain_slice(f, items.subspan(*last + 1)); !result) return result;
  in_parentheses_only_group_end(f);
  in_parentheses_only_group_end(f);
  return {};
}

// Flattens with an explicit stack instead of recursion, so a long left-nested chain such as `a + a
// + a + ...` does not deepen the call stack. `a + b * c` becomes a, `+`, b, `*`, c; precedence is
// applied later, by format_chain_slice. Parenthesized operator nodes stay whole.
template <class Items>
void flatten_into(const PythonExpr& expr, const PythonFormatContext& context, Items& out) {
  const CommentsMap& comments = context.comments.map();
  // Items still to place, last first; an operand may still be an operator
  // node to flatten in its place.
  SmallVector<ChainItem, 8> pending;
  // The comments of the root itself are not part of the chain, hence the empty lists. As a result
  // the first and the last operand of the whole chain carry none.
  node_items(expr, {}, {}, comments, pending);
  pending.reverse_from(0);
  while (!pending.empty()) {
    // A copy, not a reference: `operand` points into it, and node_items below appends to
    // `pending`.
    const ChainItem item = pending.back();
    pending.pop_back();
    context.count_expression_step();
    const auto* operand = std::get_if<ChainOperand>(&item);
    if (operand == nullptr || !is_operator_node(*operand->expression) ||
        is_parenthesized_in_source(*operand->expression, context)) {
      out.push_back(item);
      continue;
    }
    const PythonExpr& node = *operand->expression;
    // On its outer side a nested node passes on the comments it was handed, on its inner side it
    // contributes its own. In `a + b * c`, b receives the leading comments of `b * c`, and c those
    // handed to the right operand of `+`.
    const CommentList leading = operand->kind == Kind::Left ? operand->comments : comments.leading(ref(node));
    const CommentList trailing = operand->kind == Kind::Right ? operand->comments : comments.trailing(ref(node));
    const size_t first = pending.size();
    node_items(node, leading, trailing, comments, pending);
    // Reverses just the new items, so the first of them is popped next and the older ones below
    // keep their order.
    pending.reverse_from(first);
  }
}

}  // namespace

std::string_view ChainOperatorSymbol::text() const {
  switch (kind) {
    case SymbolKind::Binary: return kBinaryTexts[value];
    case SymbolKind::Comparator: return kCompareTexts[value];
    case SymbolKind::Bool: return static_cast<BoolOperator>(value) == BoolOperator::And ? "and" : "or";
  }
  return "";
}

// A larger value means a looser operator. The three kinds share one scale, since
// lowest_chain_precedence compares them with each other.
uint8_t ChainOperatorSymbol::precedence() const {
  switch (kind) {
    case SymbolKind::Binary: return static_cast<uint8_t>(operator_precedence(static_cast<Operator>(value)));
    case SymbolKind::Comparator: return static_cast<uint8_t>(ChainPrecedence::Comparator);
    case SymbolKind::Bool: return static_cast<uint8_t>(ChainPrecedence::BooleanOperation);
  }
  return 0;
}

// The names are indexed by Kind, so their order must follow that enum. A Middle operand prints no
// comment list, as node_items gives it none.
std::string debug_chain_operand(const ChainOperand& operand) {
  static constexpr std::array<std::string_view, 3> kNames = {"Left", "Middle", "Right"};
  std::string out(kNames[static_cast<size_t>(operand.kind)]);
  out += " { expression: ";
  if (operand.expression != nullptr) {
    debug_expr(*operand.expression, out);
  } else {
    out += "None";
  }
  if (operand.kind == Kind::Left) {
    out += ", leading_comments: ";
    debug_comments(operand.comments, out);
  } else if (operand.kind == Kind::Right) {
    out += ", trailing_comments: ";
    debug_comments(operand.comments, out);
  }
  out += " }";
  return out;
}

std::string debug_chain_operator(const ChainOperator& op) {
  std::string out = "Operator { symbol: ";
  switch (op.symbol.kind) {
    case SymbolKind::Binary: out += "Binary(" + std::string(variant_name(static_cast<Operator>(op.symbol.value))); break;
    case SymbolKind::Comparator:
      out += "Comparator(" + std::string(variant_name(static_cast<CompareOperator>(op.symbol.value)));
      break;
    case SymbolKind::Bool: out += "Bool(" + std::string(variant_name(static_cast<BoolOperator>(op.symbol.value))); break;
  }
  out += "), trailing_comments: ";
  debug_comments(op.trailing_comments, out);
  out += " }";
  return out;
}

// Appends to `out` without clearing it.
void flatten_chain(const PythonExpr& expr, const PythonFormatContext& context, std::vector<ChainItem>& out) {
  flatten_into(expr, context, out);
}

// The loosest operator has the largest value, hence the maximum. The result is 0 for a slice
// without operators, and an operator at an even position fails.
uint8_t lowest_chain_precedence(ChainSlice slice) {
  uint8_t lowest = 0;
  for (size_t i = 0; i < slice.size(); ++i) {
    const auto* op = std::get_if<ChainOperator>(&slice[i]);
    if (op == nullptr) continue;
    check_odd_position(i);
    lowest = std::max(lowest, op->symbol.precedence());
  }
  return lowest;
}

// Follows attribute values and unary operands down to the innermost expression. `a.b`, `-x` and
// `1` are accepted; `f(x)`, `a[0]` and `not x` are not, so a power with one of those keeps the
// blanks around `**`.
bool is_plain_power_operand(const PythonExpr& expr) {
  const PythonExpr* x = &expr;
  while (true) {
    switch (x->tag()) {
      case ExprTag::NumberLiteral:
      case ExprTag::BooleanLiteral:
      case ExprTag::NoneLiteral:
      case ExprTag::Name: return true;
      case ExprTag::Attribute: x = x->as<ExprAttribute>()->value; break;
      case ExprTag::UnaryOp: {
        const auto* unary = x->as<ExprUnaryOp>();
        if (unary->op == UnaryOperator::Not) return false;
        x = unary->operand;
        break;
      }
      default: return false;
    }
  }
}

// Splits the slice at each operator of the loosest precedence and writes the pieces between them
// as runs. For `a + b * c + d` it splits at 1 and 5: `a`, then `b * c` as a run with its own
// group, then `d`. Each recursion receives a slice with tighter operators only, so it ends at
// single operands.
FormatResult format_chain_slice(BufferRef& f, ChainSlice slice) {
  if (slice.size() <= 1) return format_chain_operand(f, operand_at(slice, 0));
  const PythonFormatContext& context = context_of(f);
  const uint8_t loosest = lowest_chain_precedence(slice);
  std::optional<size_t> last;
  for (size_t i = 0; i < slice.size(); ++i) {
    const auto* op = std::get_if<ChainOperator>(&slice[i]);
    if (op == nullptr || op->symbol.precedence() != loosest) continue;
    const size_t start = last ? *last + 1 : 0;
    const ChainSlice left = slice.subspan(start, i - start);
    const ChainSlice right = slice.subspan(i + 1);
    // Only the two operands next to the operator decide whether a power is written closed up, not
    // the whole runs.
    const ChainOperand& left_end = operand_at(left, left.size() - 1);
    const ChainOperand& right_start = operand_at(right, 0);
    const bool power = op->symbol.kind == SymbolKind::Binary && static_cast<Operator>(op->symbol.value) == Operator::Pow &&
                       is_plain_power_operand(*left_end.expression) && is_plain_power_operand(*right_start.expression) &&
                       !is_parenthesized_in_source(*left_end.expression, context) &&
                       !is_parenthesized_in_source(*right_start.expression, context);
    if (FormatResult result = write_leading_of_run(f, left); !result) return result;
    if (FormatResult result = write_run(f, left); !result) return result;
    if (FormatResult result = write_trailing_of_run(f, left); !result) return result;
    if (FormatResult result = in_parentheses_only_soft_line(f, !power); !result) return result;
    if (FormatResult result = format_chain_operator(f, *op); !result) return result;
    // Either comment would end the line, so the right operand must start on a new one.
    if (!op->trailing_comments.empty() || has_leading_comments_outside_parentheses(context, right_start)) {
      f.write_element(FormatElement::line(LineMode::Hard));
    } else if (power) {
      if (FormatResult result = expanded_only_space(f); !result) return result;
    } else {
      f.write_element(FormatElement::space());
    }
    last = i;
  }
  // Some operator matches `loosest` whenever the slice has one, so this is reached just for
  // adjacent operands, and operator_at then throws.
  if (!last) (void)operator_at(slice, 1);  // a run of operands without operators
  const ChainSlice rest = slice.subspan(last ? *last + 1 : 0);
  if (FormatResult result = write_leading_of_run(f, rest); !result) return result;
  // Trailing comments of this last run are left to the caller, which writes them after the group
  // around the slice; at the top level there are none.
  return write_run(f, rest);
}

namespace {

FormatResult format_binary_like_items(BufferRef& f, const PythonExpr& expr, SmallVector<ChainItem, 8>& items) {
  const PythonFormatContext& context = context_of(f);
  const ChainSlice all(items);
  const auto whole = [all](BufferRef& g) { return format_chain_slice(g, all); };
  // Boolean chains do not use the string layout, even when an operand is a concatenated string.
  if (expr.tag() == ExprTag::BoolOp) return in_parentheses_only_group(f, whole);
  std::vector<size_t> strings;
  // Steps over the operators. The positions come out ascending, as write_with_strings requires.
  for (size_t i = 0; i < items.size(); i += 2) {
    if (const auto* operand = std::get_if<ChainOperand>(&items[i]); operand != nullptr && is_string_operand(context, *operand)) {
      strings.push_back(i);
    }
  }
  if (strings.empty()) return in_parentheses_only_group(f, whole);
  return write_with_strings(f, all, strings);
}

}  // namespace

FormatResult format_binary_like(BufferRef& f, const PythonExpr& expr) {
  const PythonFormatContext& context = context_of(f);
  SmallVector<ChainItem, 8> items;
  flatten_into(expr, context, items);
  // Claims the comments at the end of the chain before any group opens, so they are written after
  // the outermost one. The slices used inside refer to `items`, which must stay alive and
  // unchanged until this call returns.
  return write_with_comments_moved_to_end(f, *std::get<ChainOperand>(items[items.size() - 1]).expression,
                                          [&](BufferRef& g) { return format_binary_like_items(g, expr, items); });
}

}  // namespace vesk::python_formatter
