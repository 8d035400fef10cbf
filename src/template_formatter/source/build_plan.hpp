// `build_format_plan`: the comment inventory of a parsed template, one walk
// over the whole document, the check that every template comment was
// placed, and the plan's lists in their final order.
#pragma once

#include <string_view>

#include "template_formatter/format_error.hpp"
#include "template_formatter/source/format_plan.hpp"
#include "template_formatter/work_counter.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_formatter {

class ContentCache;

// How many tag layouts and line breaks a plan is expected to hold (those of
// the previous pass of a run: formatting keeps the tags, and a laid-out text
// keeps its breaks), so that its lists are made at their size at once
// rather than grown by doubling. A hint only: a plan holds what its text
// asks for.
struct PlanSizes {
  size_t tag_layouts = 0;
  size_t line_breaks = 0;
};

// `source` is the exact text `template_tree` was parsed from.
// `format_content` off leaves every Python value as written (the markup
// engine alone, for its tests). `content` holds the Python re-layouts of
// the run the plan belongs to; without one the plan keeps its own.
FormatResult<FormatPlan> build_format_plan(std::string_view source, const template_parser::Template& template_tree,
                                           WorkCounter* work = nullptr, bool format_content = true,
                                           ContentCache* content = nullptr, PlanSizes expected = {});

}  // namespace zarvo::template_formatter
