#include "template_formatter/content/content_formatting.hpp"

namespace zarvo::template_formatter {

FormatStatus format_expression_content(const WalkContext&, const template_parser::Expr&,
                                       const std::optional<ParentTag>&, uint64_t, PlanState&) {
  return format_ok();
}

FormatStatus format_tag_content(const WalkContext&, const template_parser::HtmlStartTag&, uint64_t, PlanState&) {
  return format_ok();
}

}  // namespace zarvo::template_formatter
