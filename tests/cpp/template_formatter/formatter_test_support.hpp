// Helpers of the template formatter tests: one run as text, and plans.
#pragma once

#include <string>
#include <string_view>

#include "plan_text.hpp"
#include "template_formatter/format_until_stable.hpp"
#include "template_formatter/source/build_plan.hpp"
#include "template_parser/builder/parse_template.hpp"

namespace zarvo::template_formatter::testing {

// The run's text, or "error: " and the error's kind, code, range and text.
inline std::string run(std::string_view text) {
  auto result = format_until_stable(text);
  if (!result.ok()) return "error: " + error_text(result.error());
  return result.value().text;
}

inline FormatResult<FormatPlan> plan_of(std::string_view text) {
  auto parsed = template_parser::parse_template(text);
  if (!parsed.ok()) return syntax_error_from_parse(parsed.error());
  return build_format_plan(text, parsed.value());
}

// The plan listing, or the error text.
inline std::string plan_listing(std::string_view text) {
  auto plan = plan_of(text);
  if (!plan.ok()) return "error: " + error_text(plan.error());
  return plan_text(text, plan.value());
}

}  // namespace zarvo::template_formatter::testing
