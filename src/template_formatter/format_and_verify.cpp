#include "template_formatter/format_and_verify.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "template_formatter/content/content_cache.hpp"
#include "template_formatter/format_until_stable.hpp"
#include "template_formatter/projection/project_source.hpp"
#include "template_formatter/source/build_plan.hpp"
#include "template_formatter/verify_checks.hpp"
#include "template_parser/builder/parse_template.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;

FormatResult<std::string> format_and_verify(std::string_view source, const VerifyFaults& faults,
                                            VerifyCounts* counts) {
  // The Python layouts of the call: each value is laid out (and its layout
  // proven) once per width and line ending.
  auto content = std::make_shared<ContentCache>();
  uint64_t changing_passes = 0;
  // The source's contract projection is made in the run's first pass, from
  // the parse its plan was built from, so that the run holds one parse at a
  // time; it is reported in its turn, after the run.
  PythonProjections python;
  std::optional<ProjectionResult> source_projection;
  const auto options = [&](bool first_run) {
    RunOptions run_options;
    run_options.content = content;
    if (first_run) {
      run_options.changing_passes = &changing_passes;
      run_options.read_input_parse = [&](std::string_view text, const tp::Template& tree) {
        source_projection.emplace(project_contract_source(text, tree, python));
      };
    }
    run_options.keep_parses = first_run;
    run_options.keep_spent_layouts = false;
    return run_options;
  };
  const auto count = [&] {
    if (counts != nullptr) *counts = VerifyCounts{changing_passes, content->computed()};
  };
  // 1. The run. Its last pass parsed and planned its text and found nothing
  // to change: that parse is the output's re-parse, that plan the output's
  // plan. The plans of passes that changed the text keep only what steps
  // 5-7 compare.
  TF_ASSIGN_OR_RETURN(StableText first, format_until_stable(source, options(true)));
  count();

  // 2. The reproduction. A run is a function of its text alone (no state
  // outlives a call, the shared Python layouts are a function of their
  // keys), so a second run over the same source takes the same passes to
  // the same text: the run's text is the reproduction's.
  if (faults.second_run) {
    std::string reproduced = first.text;
    faults.second_run(reproduced);
    if (reproduced != first.text) {
      return invariant_error("formatted template does not match the deterministic structural edit plan");
    }
  }
  std::string output = std::move(first.text);
  // A test fault may change the output: it is then a text of its own, which
  // is projected, parsed, planned and run over afresh.
  if (faults.after_reproduction) faults.after_reproduction(output);
  const bool output_is_run_text = !faults.after_reproduction;

  // Step 8's answer from the run's last plan (see there), taken now so that
  // the plan's layout records go before the output is projected.
  const FormatPlan& source_plan = first.plan;
  FormatPlan* last_plan = first.text_plan ? &*first.text_plan : &first.plan;
  const uint64_t output_limit = output_size_limit(output.size());
  const bool answered =
      output_is_run_text && !faults.output_plan &&
      ((first.last_pass_edits == 0 && output_limit >= first.size_limit) ||
       pass_changes_nothing(output, *last_plan, output_limit));
  keep_checked_records(*last_plan);

  // 3. The contract: the projections of the source and of the output, the
  // output's read through the run's parse of it.
  const bool same_parse = first.input_tree != nullptr && first.input_tree == first.text_tree;
  first.input_tree.reset();
  TF_RETURN_IF_ERROR(check_output_contract(std::move(*source_projection), output,
                                           output_is_run_text ? std::move(first.text_tree) : nullptr,
                                           output_is_run_text && same_parse, python));
  first.text_tree.reset();

  // 4. The output's plan: the plan of the run's last pass, built from the
  // same text and parse (the source's own plan when the first pass changed
  // nothing).
  std::optional<FormatPlan> planned;
  if (!output_is_run_text) {
    auto reparsed = tp::parse_template(output);
    if (!reparsed.ok()) {
      return wrapped_invariant_error("formatted template did not reparse: ", tp::error_display(reparsed.error()));
    }
    TF_ASSIGN_OR_RETURN(FormatPlan plan, build_format_plan(output, reparsed.value(), nullptr, true, content.get()));
    planned.emplace(std::move(plan));
  } else if (first.text_plan) {
    planned.emplace(std::move(*first.text_plan));
  } else if (faults.output_plan) {
    planned.emplace(first.plan);  // copied only for a test fault to change
  }
  if (planned && faults.output_plan) faults.output_plan(*planned);
  const FormatPlan& output_plan = planned ? *planned : source_plan;

  // 5-7. Comments, protected bytes and verbatim bodies.
  TF_RETURN_IF_ERROR(check_planned_bytes(source, source_plan, output, output_plan));

  // 8. The run over the output changes nothing. Its first pass parses and
  // plans the output as the run's last pass did; a pass that changes
  // nothing ends it. So the run's last pass answers for it when its growth
  // limit was no looser and it collected no edit, and otherwise its one
  // pass is taken again from the same plan under the run's own limit. Only
  // a pass that would change or refuse the text leads to the whole run.
  std::string again;
  if (answered) {
    again = output;
  } else {
    auto third = format_until_stable(output, options(false));
    count();
    if (!third.ok()) return wrapped_invariant_error("formatted template failed its second pass: ", third.error().message);
    again = std::move(third).value().text;
  }
  if (faults.output_run) faults.output_run(again);
  if (again != output) return invariant_error("formatted template was not byte-idempotent");
  return output;
}

}  // namespace zarvo::template_formatter
