#include "template_formatter/content/content_formatting.hpp"

#include "template_formatter/content/content_cache.hpp"
#include "template_formatter/newline/newline.hpp"
#include "template_formatter/source_edits.hpp"

namespace zarvo::template_formatter {

FormatStatus format_expression_content(const WalkContext& context, const template_parser::Expr& expression,
                                       const std::optional<ParentTag>& parent, uint64_t body_start,
                                       PlanState& state) {
  const uint64_t s = expression.token.start_index() + context.base;
  const uint64_t e = expression.token.end_index() + context.base;
  // 1-2. Protected, or carrying a formatter pragma: as written.
  if (state.ranges.overlaps(s, e)) return format_ok();
  const std::string_view value = expression.value.content;
  // A position that is no character boundary is refused only for an
  // expression that is laid out.
  const std::string_view text = context.outer_source;
  if (!on_char_boundary(text, s) || !on_char_boundary(text, e)) {
    if (check_python_expression(value)) return format_ok();
    if (!on_char_boundary(text, s)) return source_error({s, s}, "layout position is not valid UTF-8 source");
    return source_error({e, e}, "expression suffix is not valid UTF-8 source");
  }
  // 3-7 wait for the plan's lines (`lay_out_lines`): the expression is laid
  // out where this pass puts it.
  // The value as the root document holds it (a nested template's tree
  // goes with its walk).
  const uint64_t value_start = expression.value.start_index() + context.base;
  PendingExpression pending{s, e, context.outer_source.substr(value_start, value.size()),
                            has_line_break(expression.token.content), {}};
  if (parent && expression.token.start_index() == body_start) {
    pending.anchor = body_start_anchor(*parent);
  }
  state.expressions.push_back(pending);
  return format_ok();
}

FormatStatus count_content_growth(PlanState& state, const SourceEdit& edit) {
  const uint64_t replaced = edit.end - edit.start;
  if (edit.text.size() > replaced) {
    state.planned_size += edit.text.size() - replaced;
    if (state.planned_size > state.size_limit) return growth_error(state.size_limit);
  }
  return format_ok();
}

FormatStatus add_content_edit(PlanState& state, SourceEdit edit) {
  TF_RETURN_IF_ERROR(count_content_growth(state, edit));
  state.plan.edits.push_back(std::move(edit));
  return format_ok();
}

}  // namespace zarvo::template_formatter
