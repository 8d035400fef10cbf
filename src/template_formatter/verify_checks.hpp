// The checks of a verified call that compare a source with its output: the
// contract projections of both texts, and the markup comments, protected
// bytes and verbatim bodies of their plans. `format_and_verify` and its
// step-by-step reference (format_and_verify_reference.hpp) both run them.
#pragma once

#include <memory>
#include <string_view>

#include "template_formatter/format_error.hpp"
#include "template_formatter/projection/project_source.hpp"
#include "template_formatter/source/format_plan.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_formatter {

// The projections of `source` and `output` must be equal. A tree, when
// given, is the parse of its text from which a plan of that text was built
// (its tokens' spans are checked already); otherwise the text is parsed
// here.
FormatStatus check_contract(std::string_view source, const template_parser::Template* source_tree,
                            std::string_view output, const template_parser::Template* output_tree);

// The same check in two steps, so that a call holds one parse at a time:
// the source's projection, made while its parse is at hand (the parse of a
// plan, as above), then the output's against it. `output_tree`, when given,
// goes once the output is projected; `same_parse`: it is the very parse the
// source was projected from (the output is the source), so the output is
// not projected again. `python` serves both steps.
ProjectionResult project_contract_source(std::string_view source, const template_parser::Template& source_tree,
                                         PythonProjections& python);
FormatStatus check_output_contract(ProjectionResult source_projection, std::string_view output,
                                   std::shared_ptr<const template_parser::Template> output_tree, bool same_parse,
                                   PythonProjections& python);

// The plan of `source` and the plan of `output` must hold the same markup
// comments (as lists sorted by kind and text), the same protected bytes in
// order and the same verbatim bodies in order.
FormatStatus check_planned_bytes(std::string_view source, const FormatPlan& source_plan, std::string_view output,
                                 const FormatPlan& output_plan);

}  // namespace zarvo::template_formatter
