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
  // 3-5. Indentation and the width left on the line. A position that is no
  // character boundary is refused only for an expression that is laid out.
  auto column = state.lines.column_at(s);
  auto suffix = column.ok() ? state.lines.expression_suffix_width(e) : column;
  if (!suffix.ok()) {
    if (check_python_expression(value)) return format_ok();
    return suffix.error();
  }
  const uint64_t indentation =
      parent && expression.token.start_index() == body_start ? parent->column : column.value();
  const uint64_t width = indentation + suffix.value() + 6 > 100 ? 0 : 94 - indentation - suffix.value();
  // 6-7. The formatted expression in template form.
  TF_ASSIGN_OR_RETURN(const ContentCache::Layout* formatted,
                      state.content.get(ContentCache::Path::Expression, value, width, state.newline,
                                        [&] { return relayout_accepted_expression(value, width, state.newline); }));
  if (!*formatted) return format_ok();
  const bool force_block = has_line_break(expression.token.content);
  return add_content_edit(state, SourceEdit{render_indented_text((*formatted)->text, indentation, state.newline,
                                                                 force_block, (*formatted)->string_lines),
                                            s, e});
}

FormatStatus add_content_edit(PlanState& state, SourceEdit edit) {
  const uint64_t replaced = edit.end - edit.start;
  if (edit.text.size() > replaced) {
    state.planned_size += edit.text.size() - replaced;
    if (state.planned_size > state.size_limit) return growth_error(state.size_limit);
  }
  state.plan.edits.push_back(std::move(edit));
  return format_ok();
}

}  // namespace zarvo::template_formatter
