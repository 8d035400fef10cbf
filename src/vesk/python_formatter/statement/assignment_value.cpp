// The assignment value layout; see assignment_value.hpp.
#include "python_formatter/statement/assignment_value.hpp"

#include <array>

#include "formatter/builders.hpp"
#include "formatter/element_will_break.hpp"
#include "formatter/remove_soft_lines_buffer.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/comments/trivia_scan.hpp"
#include "python_formatter/expression/chain_layout.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/expression/lambda.hpp"
#include "python_formatter/expression/maybe_parenthesize.hpp"
#include "python_formatter/expression/multiline_string.hpp"
#include "python_formatter/expression/nesting_room.hpp"
#include "python_formatter/expression/parentheses_need.hpp"
#include "python_formatter/other/type_params.hpp"
#include "python_formatter/string/concatenation.hpp"
#include "python_formatter/string/interpolated.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records

namespace {

// The comments that move into the value's layout: the value's trailing
// comments and the statement's end-of-line trailing comments.
struct InlineComments {
  CommentList expression;
  // Holds the comments up to the statement's first own-line comment; the later ones stay with the
  // statement.
  CommentList statement;
  bool empty() const { return expression.empty() && statement.empty(); }
  // Marks just the value's own comments. This happens before the value is laid out, so that its
  // formatting leaves them alone and WriteInlineComments can decide where they go. The statement's
  // comments belong to another node, so laying out the value does not touch them.
  void mark_formatted() const {
    for (const SourceComment& comment : expression) comment.mark_formatted();
  }
  // Clears both lists, because a variant that has already been written may have marked comments of
  // either kind.
  void mark_unformatted() const {
    for (const SourceComment& comment : expression) comment.mark_unformatted();
    for (const SourceComment& comment : statement) comment.mark_unformatted();
  }
};

// Writes the moved comments wherever a layout variant places them. Several variants of one choice
// contain this writer, so each run first clears the marks left by mark_formatted() or by an
// earlier variant; otherwise a later variant would find its comments already done. The
// InlineComments is borrowed and must outlive the write.
struct WriteInlineComments {
  const InlineComments* comments;
  FormatResult fmt(BufferRef& f) const {
    comments->mark_unformatted();
    if (FormatResult result = format_trailing_comments(f, comments->expression); !result) return result;
    return format_trailing_comments(f, comments->statement);
  }
};

// Gives nullopt when the comments cannot follow the value on its line: a leading comment stands
// before it, and an own-line trailing comment needs a line of its own. Callers then force
// parentheses around the value. An empty but present result means that nothing stands in the way
// and nothing has to move.
std::optional<InlineComments> collect_inline_comments(const LeadingDanglingTrailing& value, PythonNodeRef statement,
                                                      const CommentsMap& comments) {
  if (!value.leading.empty()) return std::nullopt;
  for (const SourceComment& comment : value.trailing) {
    if (comment.is_own_line()) return std::nullopt;
  }
  const CommentList trailing = comments.trailing(statement);
  // Takes the prefix before the first own-line comment. With `x = 1  # a` followed by an own-line
  // `# b` attached to the same statement, `# a` moves with the value and `# b` stays behind.
  return InlineComments{value.trailing, trailing.subspan(0, first_own_line_comment(trailing))};
}

// True for values with no place to break, for which added parentheses are the one way to gain
// room. Callers move the end-of-line comments along with such a value, so a kind added here must
// also work with ParenthesesMode::Never inside the best-fitting variants.
bool value_inlines_comments(const PythonExpr& value, const PythonFormatContext& context) {
  switch (value.tag()) {
    case ExprTag::Name:
    case ExprTag::NumberLiteral:
    case ExprTag::BooleanLiteral:
    case ExprTag::NoneLiteral: return true;
    case ExprTag::StringLiteral:
    // Concatenated strings are left to the joined string layouts, and a multiline string already
    // contains its own line breaks.
    case ExprTag::BytesLiteral: return !is_implicit_concatenation(value) && !is_multiline_string(value, context);
    case ExprTag::FString:
    case ExprTag::TString:
      // One interpolated part on one line (a line break inside a
      // replacement field counts as spanning lines).
      return !is_implicit_concatenation(value) && !is_multiline_string(value, context) &&
             !contains_line_break(context.source, value.range());
    default: return false;
  }
}

// Picks the splittable values that still take part in the best-fitting choice in
// format_target_and_value. Everything it rejects goes through format_plain_value, unless it is an
// inlining value or a string with a layout of its own.
bool value_prefers_best_fit(const PythonExpr& value, PythonNodeRef statement, const PythonFormatContext& context) {
  switch (value.tag()) {
    case ExprTag::Attribute:
    case ExprTag::Subscript: return needs_parentheses(value, statement, context) == ParenthesesNeed::BestFit;
    case ExprTag::Call: {
      const auto& call = *value.as<ExprCall>();
      // A fluent call chain breaks at its dots, which the variants built for a single trailing
      // bracket do not offer.
      if (call_chain_layout(value, context).state != ChainLayoutState::NonFluent) return false;
      // A comment held inside the call, such as one between empty parentheses, rules out laying
      // the call out as one unit.
      if (!context.comments->dangling(PythonNodeRef::from_expr(value)).empty()) return false;
      if (context.is_parenthesized_in_source(call.func->range())) return false;
      // The question is put to the callee with the call as its parent, so the answer depends on
      // what is being called and not on the arguments.
      return needs_parentheses(*call.func, PythonNodeRef::from_expr(value), context) == ParenthesesNeed::BestFit;
    }
    default: return false;
  }
}

// The fallback for values that need no comment handling here. Comments are left to the
// expression's own formatting, so a caller that has marked them formatted must unmark them first.
FormatResult format_plain_value(BufferRef& f, const PythonExpr& value, PythonNodeRef statement) {
  // A lambda's body may break inside the optional parentheses.
  if (const auto* lambda = value.as<ExprLambda>();
      lambda != nullptr && !comments_of(f).has_leading(PythonNodeRef::from_expr(value))) {
    const auto content = [lambda](BufferRef& g) { return format_lambda_node(g, *lambda, LambdaLayout::BodyFitsExpanded); };
    // Parentheses written in the source are taken as permission to break. Without them, and
    // without room at statement level, the lambda stays on one line and is not offered parentheses
    // to expand into.
    if (!is_parenthesized_in_source(value, context_of(f)) &&
        !has_room_at_statement_level(context_of(f), PythonNodeRef::from_expr(value))) {
      return write_on_one_line(f, content);
    }
    return format_parenthesize_if_expands(f, content, true);
  }
  return maybe_parenthesize_expression(f, value, statement, ParenthesizePolicy::IfBreaks);
}

// The one interpolated part of an f- or t-string value whose fields span
// lines in the source but that could stand on one line.
const PythonExpr* joinable_interpolated_string(const PythonExpr& value, const PythonFormatContext& context) {
  // Concatenated strings belong to joined_string(), and a multiline string cannot stand on one
  // line, so neither is joinable.
  if (is_implicit_concatenation(value) || is_multiline_string(value, context)) return nullptr;
  NodeList<InterpolatedStringElement> elements;
  if (const auto* fstring = value.as<ExprFString>()) {
    const auto* part = std::get_if<FString>(&std::get<FStringPart>(fstring->value.inner));
    // A single part may also be something other than an FString; it then has no replacement fields
    // to join.
    if (part == nullptr) return nullptr;
    elements = part->elements;
  } else if (const auto* tstring = value.as<ExprTString>()) {
    elements = std::get<TString>(tstring->value.inner).elements;
  } else {
    return nullptr;
  }
  // An interpolated string that is already laid out flat gives nullptr, since joining would change
  // nothing. The returned pointer is the value itself and is used as a yes or no answer.
  return interpolated_string_layout(elements, context.source) == InterpolatedStringLayout::Multiline ? &value
                                                                                                    : nullptr;
}

// Requires a value that joinable_interpolated_string() accepted, or at least one made of a single
// interpolated part. For a concatenated value std::get would throw, which is why joined strings
// take format_joined_string() instead.
FormatResult format_interpolated_value(BufferRef& f, const PythonExpr& value) {
  if (const auto* fstring = value.as<ExprFString>()) {
    return format_fstring_part(f, std::get<FString>(std::get<FStringPart>(fstring->value.inner)));
  }
  return format_tstring_part(f, std::get<TString>(value.as<ExprTString>()->value.inner));
}

bool is_interpolated_value(const PythonExpr& value) { return value.is<ExprFString>() || value.is<ExprTString>(); }

// The value on one line: the joined string or the interpolated part, an
// interpolated one with its soft line breaks dropped.
struct FlatStringValue {
  const PythonExpr* value;
  // Null for a joinable interpolated value, which is then written through
  // format_interpolated_value().
  const JoinedString* joined;
  FormatResult fmt(BufferRef& f) const {
    const auto write = [&](BufferRef& g) {
      return joined != nullptr ? format_joined_string(g, *joined) : format_interpolated_value(g, *value);
    };
    // A plain joined string goes straight to the output. An interpolated one is filtered, because
    // its replacement fields can contain soft line breaks that would let it expand in a layout
    // meant to be flat. Hard breaks can remain, and the callers look for them with
    // element_will_break().
    if (!is_interpolated_value(*value)) return write(f);
    RemoveSoftLinesBuffer flat(f);
    BufferRef g(flat);
    return write(g);
  }
};

// The parts one per line, under the layout's GroupId.
struct ExpandedStringValue {
  const PythonExpr* value;
  // Must be the id of the group that encloses the parts, because the parts are formatted at an
  // expression level tied to that group.
  GroupId id;
  FormatResult fmt(BufferRef& f) const {
    NodeLevelScope level(f, NodeLevel::expression(id));
    return format_implicit_string_parts(f, *value, ImplicitPartsLayout::Joinable);
  }
};

// Formats what stands before the operator. The checks run from the most specific to the most
// general: type parameters, targets with comments, targets that can split at brackets they already
// have, and last the targets that can break only with parentheses added around them.
FormatResult format_target_side(BufferRef& f, const TargetSide& target) {
  if (const auto* const* params = std::get_if<const TypeParams*>(&target)) return format_type_params(f, **params);
  const PythonExpr& expr = *std::get<const PythonExpr*>(target);
  const PythonFormatContext& context = context_of(f);
  const CommentsMap& comments = comments_of(f);
  const PythonNodeRef node = PythonNodeRef::from_expr(expr);
  // Comments may sit inside the written parentheses, so those parentheses are kept as they are.
  if (comments.has_leading(node) || comments.has_trailing(node)) {
    return format_expr_maybe_parenthesized(f, expr, ParenthesesMode::Preserve);
  }
  const OwnBrackets own = has_own_parentheses(expr, comments);
  // Such a target breaks inside its own brackets, so more parentheses would add nothing. For
  // `a.b[0] = x` the subscript is the place to split.
  if (expr.is<ExprTuple>() || own != OwnBrackets::None || target_splits_at_own_brackets(expr, context)) {
    return format_expr_maybe_parenthesized(f, expr, ParenthesesMode::Never);
  }
  const FormatExprWithMode content = format_expr_with_mode(expr, ParenthesesMode::Never);
  // The remaining targets have no brackets to split at. Depending on the expression, the
  // parentheses are either optional around a group that may break elsewhere or are added as soon
  // as the content expands.
  if (can_omit_optional_parentheses(expr, context)) return format_optional_parentheses_group(f, content);
  return format_parenthesize_if_expands(f, content, true);
}

// Lays out a value with no target beside it, as after `return`. It tries the string layouts first,
// then the best-fit parentheses for values that cannot split, and leaves everything else to
// format_plain_value.
FormatResult format_value_only(BufferRef& f, const AssignmentValue& request) {
  const PythonExpr& value = *request.value;
  const PythonFormatContext& context = context_of(f);
  const bool inlines = value_inlines_comments(value, context);
  const PythonExpr* joinable = joinable_interpolated_string(value, context);
  const std::optional<JoinedString> joined = joined_string(value, context);
  if (!inlines && !joined && joinable == nullptr) return format_plain_value(f, value, request.statement);
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(PythonNodeRef::from_expr(value));
  const std::optional<InlineComments> inline_comments = collect_inline_comments(own, request.statement, comments_of(f));
  // Comments that cannot share the value's line need the parentheses to hold them; without
  // parentheses a line break before or after the value would end the statement.
  if (!inline_comments) return format_expr_maybe_parenthesized(f, value, ParenthesesMode::Always);
  const GroupId id = new_group_id(f);
  const WriteInlineComments comments{&*inline_comments};
  if (joined || joinable != nullptr) {
    // The marks must be set before the flat form is first formatted, which happens in inspect()
    // for interpolated values and otherwise while the variants are written.
    inline_comments->mark_formatted();
    // Memoized so that the string is formatted once although it is inspected and then used in two
    // variants.
    const auto flat = memoized(FlatStringValue{&value, joined ? &*joined : nullptr});
    if (is_interpolated_value(value)) {
      const auto inspected = flat.inspect(f);
      if (!inspected.ok()) return inspected.error();
      // A hard break is still present although the soft ones were dropped, so no one-line form
      // exists. The marks are cleared again because the plain layout has to write the comments
      // itself.
      if (element_will_break(inspected.value())) {
        inline_comments->mark_unformatted();
        return format_plain_value(f, value, request.statement);
      }
    }
    const auto joined_flat = [&](BufferRef& g) { return g.write({flat, comments}); };
    const auto inner = [&](BufferRef& g) { return g.write({flat, comments}); };
    const auto parenthesized_inner = [&](BufferRef& g) {
      return g.write({static_text("("), soft_block_indent(inner), static_text(")")});
    };
    // The group is forced open, so this variant puts the string alone on an indented line with its
    // comments behind it, inside the parentheses.
    const auto joined_parenthesized = [&](BufferRef& g) { return g.write({group(parenthesized_inner, id, true)}); };
    const ExpandedStringValue expanded{&value, id};
    const auto parts_inner = [&](BufferRef& g) {
      // With one part per line there is no single line that the comments belong to, so they follow
      // the closing parenthesis.
      return g.write({static_text("("), block_indent(expanded), static_text(")"), comments});
    };
    const auto parts_on_own_lines = [&](BufferRef& g) { return g.write({group(parts_inner, id, true)}); };
    const auto interpolated_kept = [&](BufferRef& g) -> FormatResult {
      if (FormatResult result = format_interpolated_value(g, value); !result) return result;
      return g.write({comments});
    };
    // Ordered from flattest to most expanded: one line, the joined string in parentheses, then the
    // form as it was before joining. That last form is the separate parts for a concatenated
    // string and the unflattened fields for an interpolated one.
    const std::array<FormatArgument, 3> variants = {
        joined_flat, joined_parenthesized, joined ? FormatArgument(parts_on_own_lines) : FormatArgument(interpolated_kept)};
    // The later variants span several lines, so the fit is judged on every line and not just the
    // first.
    return f.write({best_fitting(variants, BestFittingMode::EveryLine)});
  }
  const bool has_comments = !inline_comments->empty();
  const auto content = [&](BufferRef& g) -> FormatResult {
    // Set inside the content so that the marks hold at the moment the value is written; either of
    // the two comment writers below clears them again.
    inline_comments->mark_formatted();
    if (FormatResult result = format_expr_maybe_parenthesized(g, value, ParenthesesMode::Never); !result) {
      return result;
    }
    // The comments have two possible places, and the state of one group decides between them:
    // inside the parentheses when the group breaks, here, or after the value when it fits, below.
    // So `return x  # note` keeps its form while it fits, and otherwise `x  # note` stands on a
    // line between the parentheses.
    if (has_comments) return g.write({if_group_breaks(comments)});
    return {};
  };
  if (FormatResult result = format_best_fit_parenthesize(f, content, id); !result) return result;
  // Written outside the group, so the id is needed to ask how that group was printed.
  if (has_comments) return f.write({if_group_fits_on_line(comments, id)});
  return {};
}

// The target form of a joined string or a joinable interpolated value.
template <class TargetPart, class Operator>
FormatResult format_target_and_string_value(BufferRef& f, const AssignmentValue& request, const TargetPart& target_part,
                                            const Operator& op, const WriteInlineComments& comments,
                                            const JoinedString* joined, bool target_breaks,
                                            const InlineComments& inline_comments) {
  const PythonExpr& value = *request.value;
  const auto value_part = memoized(FlatStringValue{&value, joined});
  // A joined plain string has no replacement fields that could break, so it is not inspected.
  if (joined == nullptr || is_interpolated_value(value)) {
    const auto inspected = value_part.inspect(f);
    if (!inspected.ok()) return inspected.error();
    if (element_will_break(inspected.value())) {
      // The plain layout below writes the comments through the value's own formatting, which needs
      // them unmarked. The target is formatted directly here because its memoized form belongs to
      // the variants.
      inline_comments.mark_unformatted();
      const auto target_side = [&request](BufferRef& g) { return format_target_side(g, *request.target); };
      if (FormatResult result = f.write({target_side, space(), op, space()}); !result) return result;
      return format_plain_value(f, value, request.statement);
    }
  }
  const GroupId id = new_group_id(f);
  // Memoized because the expanded parts appear in two variants, once beside an unsplit target and
  // once beside a split one.
  const auto expanded = memoized(ExpandedStringValue{&value, id});
  // The forced group opens the target at its brackets even where the target alone would fit.
  const auto split_target = [&](BufferRef& g) { return g.write({group(target_part, std::nullopt, true)}); };
  const auto inner = [&](BufferRef& g) { return g.write({value_part, comments}); };
  const auto parenthesized_inner = [&](BufferRef& g) {
    return g.write({static_text("("), group(soft_block_indent(inner), std::nullopt, true), static_text(")")});
  };
  // Carries the layout's id on the group around the parts, since ExpandedStringValue ties their
  // level to it. The comments follow the closing parenthesis, as in the form without a target.
  const auto multiline_inner = [&](BufferRef& g) {
    return g.write({static_text("("), group(soft_block_indent(expanded), id, true), static_text(")"), comments});
  };
  const auto interpolated = [&](BufferRef& g) { return format_interpolated_value(g, value); };
  // The last resort for the value: separate parts in parentheses for a joined string, or the
  // interpolated string with its soft breaks kept and no parentheses added.
  const auto third = [&](BufferRef& g) {
    return joined != nullptr ? multiline_inner(g) : interpolated(g);
  };
  const auto one_line = [&](BufferRef& g) { return g.write({target_part, space(), op, space(), value_part, comments}); };
  const auto value_parenthesized = [&](BufferRef& g) {
    return g.write({target_part, space(), op, space(), parenthesized_inner});
  };
  const auto value_multiline = [&](BufferRef& g) { return g.write({target_part, space(), op, space(), third}); };
  const auto target_split = [&](BufferRef& g) { return g.write({split_target, space(), op, space(), value_part, comments}); };
  const auto target_split_parenthesized = [&](BufferRef& g) {
    return g.write({split_target, space(), op, space(), parenthesized_inner});
  };
  const auto target_split_multiline = [&](BufferRef& g) { return g.write({split_target, space(), op, space(), third}); };
  // The order matters twice. Earlier variants are preferred, so splitting the value comes before
  // splitting the target, and the three that leave the target unsplit must fill the first three
  // places for the cut below.
  const std::array<FormatArgument, 6> variants = {one_line,     value_parenthesized,        value_multiline,
                                                  target_split, target_split_parenthesized, target_split_multiline};
  // A target that contains a forced break cannot stand on one line, so the variants that assume it
  // can are dropped and the last three remain.
  const std::span<const FormatArgument> chosen =
      target_breaks ? std::span<const FormatArgument>(variants).subspan(3) : std::span<const FormatArgument>(variants);
  return f.write({best_fitting(chosen, BestFittingMode::EveryLine)});
}

// Lays out the last target, the operator and the value together. Values without a special layout
// are written one after the other; for the rest, target and value are memoized and offered in
// several arrangements.
FormatResult format_target_and_value(BufferRef& f, const AssignmentValue& request) {
  const PythonExpr& value = *request.value;
  const TargetSide& target = *request.target;
  const PythonFormatContext& context = context_of(f);
  const CommentsMap& comments_map = comments_of(f);
  const auto op = [&request](BufferRef& g) { return format_assignment_operator(g, request.op); };
  const auto target_side = [&target](BufferRef& g) { return format_target_side(g, target); };
  const bool inlines = value_inlines_comments(value, context);
  const PythonExpr* joinable = joinable_interpolated_string(value, context);
  const std::optional<JoinedString> joined = joined_string(value, context);
  const bool string_layouts = joined || joinable != nullptr;
  if (!inlines && !string_layouts && !value_prefers_best_fit(value, request.statement, context)) {
    if (FormatResult result = f.write({target_side, space(), op, space()}); !result) return result;
    return format_plain_value(f, value, request.statement);
  }
  const LeadingDanglingTrailing own = comments_map.leading_dangling_trailing(PythonNodeRef::from_expr(value));
  std::optional<InlineComments> inline_comments;
  if (inlines || string_layouts) {
    inline_comments = collect_inline_comments(own, request.statement, comments_map);
  } else if (own.leading.empty() && !comments_map.has_trailing_own_line(PythonNodeRef::from_expr(value))) {
    // A call, attribute or subscript keeps its end-of-line comments in their usual place, so
    // nothing is collected and the comment writer in the variants has nothing to write. A leading
    // or own-line trailing comment leaves the optional empty and leads to forced parentheses.
    inline_comments = InlineComments{};
  }
  if (!inline_comments) {
    if (FormatResult result = f.write({target_side, space(), op, space()}); !result) return result;
    return format_expr_maybe_parenthesized(f, value, ParenthesesMode::Always);
  }
  // Must come before the value is first formatted, because the memoized result is reused in every
  // variant and would otherwise contain the comments as well.
  inline_comments->mark_formatted();
  const auto target_part = memoized(target_side);
  const WriteInlineComments comments{&*inline_comments};
  const auto inspected = target_part.inspect(f);
  if (!inspected.ok()) return inspected.error();
  // Inspecting formats the target once; the memoized result is then re-emitted by the variants.
  const bool target_breaks = element_will_break(inspected.value());
  if (string_layouts) {
    return format_target_and_string_value(f, request, target_part, op, comments, joined ? &*joined : nullptr,
                                          target_breaks, *inline_comments);
  }
  const auto value_part = memoized(format_expr_with_mode(value, ParenthesesMode::Never));
  // The target already takes several lines, so splitting it is settled and the value follows the
  // operator without a choice of layouts.
  if (target_breaks) {
    return f.write({target_part, space(), op, space(), value_part, comments});
  }
  const auto one_line = [&](BufferRef& g) { return g.write({target_part, space(), op, space(), value_part, comments}); };
  // No comment writer is needed, because this variant is used just for calls, attributes and
  // subscripts, whose collected comments are empty.
  const auto value_expanded = [&](BufferRef& g) {
    return g.write({target_part, space(), op, space(), group(value_part, std::nullopt, true)});
  };
  const auto parenthesized_content = [&](BufferRef& g) {
    // The comments go inside the parentheses, so they do not count against the line that holds the
    // target and the closing parenthesis stays free.
    const auto inner = [&](BufferRef& h) { return h.write({value_part, comments}); };
    return g.write({soft_block_indent(inner)});
  };
  const auto value_parenthesized = [&](BufferRef& g) {
    return g.write({target_part, space(), op, space(), static_text("("), group(parenthesized_content, std::nullopt, true),
                    static_text(")")});
  };
  const auto target_split = [&](BufferRef& g) {
    return g.write({group(target_part, std::nullopt, true), space(), op, space(), value_part, comments});
  };
  // These three kinds have a variant that opens the value at its own brackets, tried before
  // parentheses are put around the whole value.
  if (value.is<ExprCall>() || value.is<ExprAttribute>() || value.is<ExprSubscript>()) {
    const std::array<FormatArgument, 4> variants = {one_line, value_expanded, value_parenthesized, target_split};
    // An expanded value has more lines below the first, and those are laid out by its own groups,
    // so the fit is judged on the first line alone.
    return f.write({best_fitting(variants, BestFittingMode::FirstLineOnly)});
  }
  // The remaining values are names, literals and one-line strings. They cannot expand, so
  // parentheses follow directly after the one-line form.
  const std::array<FormatArgument, 3> variants = {one_line, value_parenthesized, target_split};
  return f.write({best_fitting(variants, BestFittingMode::FirstLineOnly)});
}

}  // namespace

FormatResult format_assignment_operator(BufferRef& f, AssignmentOperator op) {
  if (op == AssignmentOperator::Assign) return f.write({static_text("=")});
  // Indexed by the numeric value of the augmented operator, so the order must match that enum: 2
  // gives `*=` and 12 gives `//=`. Assign is 13, one past the end, and has to return before the
  // lookup.
  static constexpr std::array<std::string_view, 13> kTexts = {"+",  "-",  "*", "@", "/", "%",  "**",
                                                              "<<", ">>", "|", "^", "&", "//"};
  const auto index = static_cast<size_t>(op);
  // at() throws for a value outside the table instead of reading past it.
  return f.write({static_text(kTexts.at(index)), static_text("=")});
}

bool target_splits_at_own_brackets(const PythonExpr& expr, const PythonFormatContext& context) {
  const CommentsMap& comments = context.comments.map();
  for (const PythonExpr* current = &expr;;) {
    // Counts each link, so long attribute chains show up in the measured work.
    context.count_expression_step();
    if (current->is<ExprSubscript>()) return true;
    if (const auto* call = current->as<ExprCall>()) {
      // The arguments decide alone and the callee is not searched: `f(x)` splits, while `f()` and
      // `x[0]()` do not.
      return !call->arguments.args.empty() || !call->arguments.keywords.empty();
    }
    const auto* attribute = current->as<ExprAttribute>();
    // The walk ends at the first link that is not an attribute. For `a.b.c` it passes both
    // attributes, reaches the name `a` and returns false.
    if (attribute == nullptr) return false;
    const PythonExpr& inner = *attribute->value;
    if (has_own_parentheses(inner, comments) != OwnBrackets::None ||
        context.is_parenthesized_in_source(inner.range())) {
      return true;
    }
    current = &inner;
  }
}

// Either answers at the current node or steps to its single child. Kinds that are not listed, such
// as names and numbers, have no place to break and give false.
bool annotation_is_splittable(const PythonExpr& expr, const PythonFormatContext& context) {
  for (const PythonExpr* current = &expr;;) {
    context.count_expression_step();
    const PythonExpr* next = nullptr;
    switch (current->tag()) {
      case ExprTag::BoolOp:
      case ExprTag::BinOp:
      case ExprTag::If:
      case ExprTag::ListComp:
      case ExprTag::SetComp:
      case ExprTag::DictComp:
      case ExprTag::Generator:
      case ExprTag::Await:
      case ExprTag::YieldFrom:
      case ExprTag::Compare:
      case ExprTag::Subscript: return true;
      // Empty brackets offer no element to break before, so `{}`, `[]` and `()` do not count as
      // splittable.
      case ExprTag::Dict: return !current->as<ExprDict>()->items.empty();
      case ExprTag::Set: return !current->as<ExprSet>()->elts.empty();
      case ExprTag::List: return !current->as<ExprList>()->elts.empty();
      case ExprTag::Tuple: return !current->as<ExprTuple>()->elts.empty();
      case ExprTag::UnaryOp: next = current->as<ExprUnaryOp>()->operand; break;
      case ExprTag::Attribute: next = current->as<ExprAttribute>()->value; break;
      case ExprTag::Starred: next = current->as<ExprStarred>()->value; break;
      case ExprTag::Lambda: next = current->as<ExprLambda>()->body; break;
      // A bare `yield` has nothing behind it that could move to another line.
      case ExprTag::Yield: return current->as<ExprYield>()->value != nullptr;
      case ExprTag::Call: {
        const auto& call = *current->as<ExprCall>();
        // Besides arguments, a callee in parentheses counts, since the line can break inside
        // those.
        return !call.arguments.args.empty() || !call.arguments.keywords.empty() ||
               context.is_parenthesized_in_source(call.func->range());
      }
      case ExprTag::StringLiteral:
      case ExprTag::BytesLiteral:
      case ExprTag::FString:
      case ExprTag::TString: return is_implicit_concatenation(*current);
      default: return false;
    }
    // The cases that reach this point have all set next. A child in parentheses is itself a place
    // to break, so `(a).b` gives true. A unary operand is exempt and is judged by its content, so
    // `-(a)` goes on to `a` and gives false.
    if (current->tag() != ExprTag::UnaryOp && context.is_parenthesized_in_source(next->range())) return true;
    current = next;
  }
}

FormatResult format_assignment_value(BufferRef& f, const AssignmentValue& request) {
  if (!request.target) return format_value_only(f, request);
  return format_target_and_value(f, request);
}

}  // namespace vesk::python_formatter
